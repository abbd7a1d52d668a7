#pragma once
// What happens when a view, table-view or view-controller mutator is called
// off the main thread (PF_REQUIRE_MAIN): an error entry, a failed debug
// assertion naming the operation, and the operation is not performed (the
// mutator drops it; nothing is queued for later).
namespace vsa {

// The error and assertion text of an off-main "setNeedsDisplay".
inline constexpr const char* kNotOnMainThreadText = "当前线程不在主线程";

// The error and assertion text for `operation`: kNotOnMainThreadText for
// the view's "UIView.setNeedsDisplay" (or the bare "setNeedsDisplay"), the
// empty text for every other mutator.
const char* offMainThreadText(const char* operation);

// The violation handler the base library installs.
void reportOffMainThreadCall(const char* operation);

}  // namespace vsa
