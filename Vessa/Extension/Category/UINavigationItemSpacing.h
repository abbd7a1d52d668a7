#pragma once
// Every item put on either side of any navigation item is preceded by a
// fixed space of −11 points, which pulls custom bar items 11 points closer
// to the screen edge than the bar's own margin. It works through the
// navigation item's process-wide setter filter, so screens do nothing.
#include <string>

#include "Core/NSObject.h"

class UIBarButtonItem;
class UINavigationItem;

namespace vsa {

// The width of the leading spacer.
inline constexpr double kBarItemSpacerWidth = -11;

// Registers the installation as a load hook ("bar-item spacer", run with
// the other class-load work by UIApplicationMain or platform::runLoadHooks).
// The app's start calls it; calling it again registers nothing more.
void installBarItemSpacing();
// Installs the setter filter now (what the load hook runs). Idempotent.
void installBarItemSpacingFilter();

// True unless `version` orders numerically before "7" ("10.3" passes).
bool isIOS7(const std::string& version);
// The same test on the device's system version.
bool isIOS7();
// A new fixed space of kBarItemSpacerWidth points, no target or action.
Ref<UIBarButtonItem> barItemSpacer();

}  // namespace vsa
