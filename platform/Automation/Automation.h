#pragma once
// Touch injection: what a finger does, as events through
// UIApplication::sendEvent, stamped with the platform clock. Tests and the
// window back-end drive the UI with it. Pauses (the second tap of a double
// tap, a long press, the steps of a drag) go through the `wait` function the
// caller supplies, so a test moves its virtual clock and runs the timers due
// meanwhile; without one, pauses take no time.
#include <cstdint>
#include <functional>
#include <vector>

#include "CoreGraphics/CGGeometry.h"
#include "Core/NSObject.h"

class UITouch;
class UIWindow;

namespace platform {

class Automation {
  public:
    using Wait = std::function<void(double seconds)>;

    explicit Automation(Ref<UIWindow> window, Wait wait = nullptr);

    // One finger, in window coordinates. touchDown starts a touch (a touch
    // still down is lifted first); touchMove and touchUp move and lift it.
    void touchDown(CGPoint point);
    void touchMove(CGPoint point);
    void touchUp(CGPoint point);
    void touchUp();
    // The touch is taken away (an incoming call): its recognisers and view
    // see touchesCancelled.
    void touchCancel();

    // Down and up at `point`.
    void tap(CGPoint point);
    // Two taps `interval` apart (up to down).
    void doubleTap(CGPoint point, double interval = 0.1);
    // Down, hold for `seconds`, up.
    void longPress(CGPoint point, double seconds);
    // Down at the first point, moves through the others one `step` apart,
    // up at the last point without pausing.
    void drag(const std::vector<CGPoint>& points, double step);

    // The touch down now, or nullptr.
    const Ref<UITouch>& currentTouch() const { return touch_; }

  private:
    void send();
    void pause(double seconds);

    Ref<UIWindow> window_;
    Wait wait_;
    Ref<UITouch> touch_;
    CGPoint lastUp_{};
    double lastUpTime_ = -1;
    int64_t lastTapCount_ = 0;
};

// The window a touch starting at `point` of `key` (in key's coordinates)
// lands in: a window above key's level whose content is hit there (the
// keyboard's, with a text field's input view) takes it before `key`, which
// takes the rest. `inWindow` gets the point in the chosen window. The
// application's windows front to back: higher level first, the later made
// among equals.
Ref<UIWindow> windowForTouch(const Ref<UIWindow>& key, CGPoint point, CGPoint* inWindow);

}  // namespace platform
