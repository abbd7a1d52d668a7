#pragma once
// Keeps the text input being edited clear of the keyboard. When a text
// field or text view becomes first responder and the keyboard's end frame
// would cover it plus `keyboardDistanceFromTextField`, the top screen's
// view moves up by the overlap, with the keyboard's own duration, and goes
// back when the keyboard hides. It looks only after the screen has done its
// own keyboard handling (one main-queue turn after the announcement), so a
// screen that moves its input itself is left alone. With
// `shouldResignOnTouchOutside`, a tap in the window outside any text input
// ends editing; the tap never cancels the touch for the views under it.
// No toolbar is drawn: the toolbar settings are kept for callers that read
// them back.
#include <optional>
#include <set>
#include <string>

#include "Foundation/NSNotificationCenter.h"
#include "UIKit/Text/UIFont.h"
#include "UIKit/UITapGestureRecognizer.h"
#include "UIKit/UIView.h"
#include "UIKit/UIWindow.h"

enum class KeyboardToolbarManageBehaviour { BySubviews = 0, ByTag = 1, ByPosition = 2 };

class KeyboardManager : public NSObject {
    PF_CLASS(KeyboardManager, NSObject)
  public:
    // The runtime's manager.
    static Ref<KeyboardManager> shared();

    bool enable() const { return enable_; }
    void setEnable(bool enable);
    bool shouldResignOnTouchOutside() const { return resignOnTouchOutside_; }
    void setShouldResignOnTouchOutside(bool resign) { resignOnTouchOutside_ = resign; }
    CGFloat keyboardDistanceFromTextField() const { return distance_; }
    void setKeyboardDistanceFromTextField(CGFloat distance) { distance_ = distance; }

    bool shouldToolbarUsesTextFieldTintColor = false;
    KeyboardToolbarManageBehaviour toolbarManageBehaviour =
        KeyboardToolbarManageBehaviour::BySubviews;
    bool enableAutoToolbar = true;
    bool shouldShowToolbarPlaceholder = true;
    std::optional<UIFont> placeholderFont;

    // Screens (by class name) whose inputs the manager never moves for.
    std::set<std::string> disabledDistanceHandlingClasses;

    // The view moved up and by how much, while the keyboard covers an
    // input; nullptr and 0 otherwise.
    Ref<UIView> movedView() const { return movedView_.lock(); }
    CGFloat movedBy() const { return movedBy_; }

    KeyboardManager();

    // Target of the window tap recogniser.
    void windowTapped(UITapGestureRecognizer* recognizer);

  private:
    void start();
    void stop();
    void keyboardWillShow(const NSNotification& note);
    void keyboardWillHide(const NSNotification& note);
    void adjust(CGRect keyboardEnd, double duration);
    void restore(double duration);
    void installTap(const Ref<UIWindow>& window);
    void removeTap();

    bool enable_ = false;
    bool resignOnTouchOutside_ = false;
    CGFloat distance_ = 10;
    NotificationToken showToken_;
    NotificationToken hideToken_;
    Weak<UIView> movedView_;
    CGFloat movedBy_ = 0;
    Ref<UITapGestureRecognizer> tap_;
    Weak<UIWindow> tapWindow_;
    // Counts announcements so a deferred adjustment that a hide overtook
    // does nothing.
    uint64_t generation_ = 0;
};
