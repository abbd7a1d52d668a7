#pragma once
// Touches on views and points, as a finger would make them: real UITouch
// sequences through UIApplication::sendEvent (see Automation.h), so
// recognisers, controls and scroll views react exactly as to a person. A
// view is touched at its centre; points are in the coordinates of the key
// window (else the first window), and reach whatever is hit there, also in
// a window above it (the keyboard's, showing a text input's input view).
// Pauses run on the clock (ClockPump.h).
#include "CoreGraphics/CGGeometry.h"
#include "Core/NSObject.h"

class UIView;

namespace automation {

// Each returns false, touching nothing, for a null view, a view in no
// window, or when the application has no window.
bool tap(const Ref<UIView>& view);
bool tap(CGPoint point);
bool doubleTap(const Ref<UIView>& view);
bool doubleTap(CGPoint point);
bool longPress(const Ref<UIView>& view, double seconds = 0.6);
bool longPress(CGPoint point, double seconds = 0.6);
// Down at `from`, moves evenly spaced in place and time to `to` over
// `seconds`, up at `to`: a swipe, a drag or a scroll. The finger reports
// once per 60 Hz frame, as the screen samples it, and at least `steps`
// times, so a quick flick still travels through points between its ends.
bool swipe(CGPoint from, CGPoint to, double seconds = 0.25, int steps = 10);

}  // namespace automation
