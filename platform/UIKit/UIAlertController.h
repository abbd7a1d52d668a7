#pragma once
// An alert or action sheet: a title, a message, optional text fields and a
// row or column of actions, shown modally over the presenter on a dimmed
// backdrop — a centred card 270 wide (alert) or a sheet at the bottom
// (action sheet). A tap on an enabled action dismisses the alert and, once
// the dismissal has ended, runs the action's handler; so a handler that
// presents something next finds the presenter free.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "UIKit/UIPresentationController.h"
#include "UIKit/UIViewController.h"

class UIButton;
class UILabel;
class UITextField;

enum class UIAlertControllerStyle : int64_t { ActionSheet = 0, Alert = 1 };
enum class UIAlertActionStyle : int64_t { Default = 0, Cancel = 1, Destructive = 2 };

class UIAlertAction : public NSObject {
    PF_CLASS(UIAlertAction, NSObject)
  public:
    using Handler = std::function<void(const Ref<UIAlertAction>& action)>;
    static Ref<UIAlertAction> actionWithTitle(std::string title, UIAlertActionStyle style,
                                              Handler handler = nullptr);

    const std::string& title() const { return title_; }
    UIAlertActionStyle style() const { return style_; }
    const Handler& handler() const { return handler_; }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled);

  private:
    friend class UIAlertController;
    std::string title_;
    UIAlertActionStyle style_ = UIAlertActionStyle::Default;
    Handler handler_;
    bool enabled_ = true;
    // The alert's button, to follow `enabled`.
    Weak<UIButton> button_;
};

class UIAlertController : public UIViewController, public UIViewControllerTransitioningDelegate {
    PF_CLASS(UIAlertController, UIViewController)
  public:
    static constexpr CGFloat kAlertWidth = 270;

    // An empty title or message is left out.
    static Ref<UIAlertController> alertControllerWithTitle(std::string title, std::string message,
                                                           UIAlertControllerStyle style);
    // What alertControllerWithTitle does to a new alert; subclasses made
    // with alloc<T>() start here.
    void initWithTitle(std::string title, std::string message, UIAlertControllerStyle style);

    const std::string& message() const { return message_; }
    void setMessage(std::string message);
    UIAlertControllerStyle preferredStyle() const { return style_; }

    void addAction(const Ref<UIAlertAction>& action);
    const std::vector<Ref<UIAlertAction>>& actions() const { return actions_; }
    // Alerts only; the handler configures the new field before it shows.
    void addTextFieldWithConfigurationHandler(
        std::function<void(const Ref<UITextField>& textField)> configure = nullptr);
    const std::vector<Ref<UITextField>>& textFields() const { return textFields_; }

    // The button that shows `action`, once the view is loaded.
    Ref<UIButton> buttonForAction(const Ref<UIAlertAction>& action) const;
    // The card's size for a container of `containerSize`.
    CGSize preferredCardSize(CGSize containerSize);

    void loadView() override;
    void viewDidLayoutSubviews() override;

    Ref<UIPresentationController> presentationControllerForPresentedViewController(
        const Ref<UIViewController>& presented, const Ref<UIViewController>& presenting,
        const Ref<UIViewController>& source) override;
    Ref<UIViewControllerAnimatedTransitioning> animationControllerForPresentedController(
        const Ref<UIViewController>& presented, const Ref<UIViewController>& presenting,
        const Ref<UIViewController>& source) override;
    Ref<UIViewControllerAnimatedTransitioning> animationControllerForDismissedController(
        const Ref<UIViewController>& dismissed) override;

  private:
    void actionButtonTapped(UIButton* button);
    // Places labels, fields and buttons in the card of `width`; answers the
    // height they need.
    CGFloat layoutCard(CGFloat width, bool apply);
    // The actions in the order they show: on a column, Cancel goes last.
    std::vector<Ref<UIAlertAction>> displayOrder() const;
    bool actionsSideBySide() const;

    std::string message_;
    UIAlertControllerStyle style_ = UIAlertControllerStyle::Alert;
    std::vector<Ref<UIAlertAction>> actions_;
    std::vector<Ref<UITextField>> textFields_;
    Ref<UILabel> titleLabel_;
    Ref<UILabel> messageLabel_;
    std::vector<Ref<UIButton>> buttons_;
    std::vector<Ref<UIView>> separators_;
};

// Presents an alert: a dimming view over the container and the card in the
// middle (alert) or at the bottom (action sheet). An alert is centred in the
// part of the container the keyboard leaves free, and moves with the
// keyboard while it is shown, so its buttons are never under the keys.
class UIAlertPresentationController : public UIPresentationController {
    PF_CLASS(UIAlertPresentationController, UIPresentationController)
  public:
    CGRect frameOfPresentedViewInContainerView() const override;
    void presentationTransitionWillBegin() override;
    void dismissalTransitionWillBegin() override;
    void dismissalTransitionDidEnd(bool completed) override;
    const Ref<UIView>& dimmingView() const { return dimmingView_; }

  private:
    // The keyboard came, went or changed its height: the card follows.
    void keyboardDidMove();

    Ref<UIView> dimmingView_;
};
