#pragma once
// What a person does at the desktop window, turned into what a finger and
// the keyboard do on the phone screen. Pointer positions come in window
// pixels and are divided by the zoom into points of the key window. Touches,
// typing and the clipboard paste go through the automation path, so
// controls, recognisers and text inputs see exactly what a test's finger
// and keyboard would make.
#include <memory>
#include <string>
#include <vector>

#include "CoreGraphics/CGGeometry.h"
#include "Core/NSObject.h"

class UIScrollView;
class UIWindow;

namespace platform {
class Automation;
}

namespace platform::display {

class DisplayInput {
  public:
    // `zoom` window pixels per point; values below 0.1 count as 1.
    DisplayInput(Ref<UIWindow> window, double zoom);
    ~DisplayInput();

    // The key window point under window pixel (`x`, `y`).
    CGPoint pointAt(double x, double y) const;

    // The primary button: down starts a touch, motion moves it while the
    // button is held, up lifts it. Motion with no button down does nothing.
    // The touch goes to the front window that takes it there (the
    // keyboard's, over the key window), in that window's coordinates.
    void buttonDown(double x, double y);
    void motion(double x, double y);
    void buttonUp(double x, double y);
    bool touching() const { return touching_; }

    // A wheel turn of `dx`, `dy` notches (positive: right and away from
    // the person, as the desktop reports them) at window pixel (`x`, `y`):
    // a short drag on the scroll view under the pointer, one step a frame
    // (see step). A turn during a drag carries the drag on further. Nothing
    // happens without a scroll view there, while the button is down, or for
    // a zero turn. Whether a drag was started or carried on.
    bool wheel(double x, double y, double dx, double dy);
    // Moves a wheel drag one step, lifting the finger at its end; the window
    // calls it once a frame, so no loop is turned inside a turn (where a
    // control-socket command could start halfway through the drag).
    // Whether a drag is still under way.
    bool step();
    bool wheeling() const { return wheelNext_ < wheelPath_.size(); }

    // Committed text, Backspace, Return and a paste of the desktop
    // clipboard's text, each to the first responder. False when it takes no
    // typed text (or, for paste, when the clipboard holds no text).
    bool text(const std::string& utf8);
    bool backspace();
    bool enter();
    bool paste(const std::string& clipboard);

    // Whether the first responder takes typed text (the window asks the
    // desktop for text input only then).
    static bool wantsText();

    // The scroll view that would take a drag starting at `point` of the
    // key window: the innermost scroll view under it that can scroll.
    Ref<UIScrollView> scrollViewAt(CGPoint point) const;

    // Points a wheel notch drags the content, in this many frames.
    static constexpr double kWheelStep = 40;
    static constexpr int kWheelSteps = 6;

    // The window a touch starting at `point` of the key window goes to, and
    // that point in it.
    Ref<UIWindow> windowAt(CGPoint point, CGPoint* inWindow) const;

  private:
    platform::Automation& fingerOf(const Ref<UIWindow>& window);

    Ref<UIWindow> window_;
    double zoom_;
    std::unique_ptr<platform::Automation> finger_;
    // The finger of another window (the keyboard's), made on its first touch.
    Weak<UIWindow> otherWindow_;
    std::unique_ptr<platform::Automation> otherFinger_;
    // Where the touch under way goes: its finger and how far that window's
    // origin lies from the key window's.
    platform::Automation* touchFinger_ = nullptr;
    CGPoint touchOffset_{};
    bool touching_ = false;
    // The points a wheel drag has still to pass, from wheelNext_ on.
    std::vector<CGPoint> wheelPath_;
    size_t wheelNext_ = 0;
    CGPoint wheelAt_{};
    void endWheel();
};

}  // namespace platform::display
