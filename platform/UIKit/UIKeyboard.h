#pragma once
// The simulated keyboard. It follows the first responder: a responder that
// takes typing (UIKeyInput) or brings its own inputView shows it, and when
// no such responder is first any more it hides. Showing, hiding and every
// change of height are announced with the platform's notifications, the
// Will… ones at once and the Did… ones when the slide would have ended, on
// the platform clock.
//
// The keyboard lives in a window of its own above the app's windows, sized
// to the keyboard's frame: the input accessory view on top, below it the
// responder's inputView or the standard key panel. A custom input view is
// therefore a live view, drawn and touchable like any other. Pictures of
// the key window draw the keyboard window over it.
#include <optional>

#include "Core/NSObject.h"
#include "CoreGraphics/CGGeometry.h"

class NSTimer;
class UIResponder;
class UIView;
class UIWindow;

inline constexpr const char* UIKeyboardWillShowNotification = "UIKeyboardWillShowNotification";
inline constexpr const char* UIKeyboardDidShowNotification = "UIKeyboardDidShowNotification";
inline constexpr const char* UIKeyboardWillHideNotification = "UIKeyboardWillHideNotification";
inline constexpr const char* UIKeyboardDidHideNotification = "UIKeyboardDidHideNotification";
inline constexpr const char* UIKeyboardWillChangeFrameNotification =
    "UIKeyboardWillChangeFrameNotification";
inline constexpr const char* UIKeyboardDidChangeFrameNotification =
    "UIKeyboardDidChangeFrameNotification";

// userInfo keys: the frames are screen rectangles stored by
// NSValueWithCGRect (read them with NSValueCGRectValue).
inline constexpr const char* UIKeyboardFrameBeginUserInfoKey = "UIKeyboardFrameBeginUserInfoKey";
inline constexpr const char* UIKeyboardFrameEndUserInfoKey = "UIKeyboardFrameEndUserInfoKey";
inline constexpr const char* UIKeyboardAnimationDurationUserInfoKey =
    "UIKeyboardAnimationDurationUserInfoKey";
inline constexpr const char* UIKeyboardAnimationCurveUserInfoKey =
    "UIKeyboardAnimationCurveUserInfoKey";

namespace platform {

class Keyboard {
  public:
    // The runtime's keyboard.
    static Keyboard& current();

    Keyboard() = default;
    Keyboard(const Keyboard&) = delete;
    Keyboard& operator=(const Keyboard&) = delete;

    bool isVisible() const { return visible_; }
    // On the screen while visible; below the screen's bottom edge once
    // hidden (with the height it last had).
    CGRect frame() const;
    // The responder's own input view while it is shown, else nullptr.
    Ref<UIView> inputView() const { return inputView_.lock(); }
    // The window the keyboard is drawn in, once it has been shown.
    Ref<UIWindow> window() const { return window_.lock(); }

    // The standard keyboard's height without an accessory; by default the
    // screen preset's. A set value holds until it is set back to empty.
    CGFloat presetHeight() const;
    void setPresetHeight(std::optional<CGFloat> height);

    // The first responder changed: shows, hides or resizes the keyboard.
    // Announces a resize only when the height changed.
    void firstResponderDidChange();
    // The first responder swapped its input views: announces the frame
    // again even when the height stayed.
    void reloadInputViews();

    // Drops the pending Did… notifications (the runtime is ending).
    void stopWork();

  private:
    void update(bool announceAlways);
    void show(const Ref<UIResponder>& responder, bool announceAlways);
    void hide();
    // Puts the responder's views into the keyboard window at `frame`.
    void host(const Ref<UIView>& input, const Ref<UIView>& accessory, CGRect frame);
    void announce(const char* will, const char* did, CGRect begin, CGRect end);

    bool visible_ = false;
    std::optional<CGRect> frame_;
    std::optional<CGFloat> presetHeight_;
    Weak<UIView> inputView_;
    Weak<UIView> accessoryView_;
    Weak<UIWindow> window_;
    Ref<UIView> panel_;
    Ref<NSTimer> pendingDid_;
};

}  // namespace platform
