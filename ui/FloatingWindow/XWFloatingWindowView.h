#pragma once
// The floating bubble that keeps one page (the applet page) a tap away.
// One bubble and one cancel corner per process, both in the key window;
// every entry point is a class method acting on that bubble.
//   - Page on screen (look YES): the bubble shows the own avatar and the
//     chats' unread badge; a tap pops the page into the bubble.
//   - Page away (look NO): the plain bubble; a tap pushes the page back
//     out of it, and a pan on the page can pop it again.
//   - Dragged, the bubble stays wholly on screen and snaps, on release, to
//     the side the finger is nearer, 15 points (scaled) in and kept 80
//     (100 on the 1125×2436 screen mode) from the top and bottom. While the
//     removal switch is on, the cancel corner slides in during a drag and a
//     drop inside its zone removes the bubble.
// The bubble is the page's navigation controller's delegate and hands out
// the page's push and pop transitions. Main thread only.
#include <optional>
#include <string>

#include "UIKit/UINavigationController.h"
#include "UIKit/UIView.h"

class XWFloatingWindowContentView;
class XWInteractiveTransition;
class ZVNumberLabel;
class ZVUserHeaderView;

inline constexpr const char* kXWFloatingPageImage = "icon_webShow_im";
inline constexpr const char* kXWFloatingAwayImage = "icon_bt_default";
// The avatar's letters when no own profile is cached.
inline constexpr const char* kXWFloatingPlaceholderName = "用户";
// The class of the page the bubble keeps; the layout fix-up after a tap
// leaves it alone. Matched by name: the page lives in a higher layer.
inline constexpr const char* kXWFloatingPageClassName = "ZVAppletsWebVc";

class XWFloatingWindowView : public UIView, public UINavigationControllerDelegate {
    PF_CLASS(XWFloatingWindowView, UIView)
  public:
    // ---- Entry points ----
    static void showWithViewController(const Ref<UIViewController>& viewController);
    static void showxw_floatingWindowView();
    static void showxw_floatingWindowViewhidden(bool hidden);
    static void remove();
    static bool isShowingWithViewController(const Ref<UIViewController>& viewController);
    static void notAllowedToHide(bool allowed);

    // The process's bubble and cancel corner, or nullptr before the first
    // attach; the removal switch.
    static Ref<XWFloatingWindowView> sharedBubble();
    static Ref<XWFloatingWindowContentView> sharedCorner();
    static bool removalAllowed();
    // The cancel zone's radius, measured from the screen's bottom-right
    // corner: 160 − 58/2 design points (the bubble's fixed design size).
    static CGFloat cancelRadius();

    // ---- The bubble ----
    void initWithFrame(CGRect frame) override;
    void setupUIWith(const std::string& imageName);
    void showWebColorType(bool pageOnScreen);
    Ref<UINavigationController> navigationViewControllerss() const;
    void toContainerVC();
    void toChengViewFrame();
    void removeFloatingWindow();

    void touchesBegan(const std::vector<Ref<UITouch>>& touches, UIEvent* event) override;
    void touchesMoved(const std::vector<Ref<UITouch>>& touches, UIEvent* event) override;
    void touchesEnded(const std::vector<Ref<UITouch>>& touches, UIEvent* event) override;
    void touchesCancelled(const std::vector<Ref<UITouch>>& touches, UIEvent* event) override;

    Ref<UIViewControllerAnimatedTransitioning> animationControllerForOperation(
        UINavigationController& navigationController, UINavigationControllerOperation operation,
        const Ref<UIViewController>& fromViewController,
        const Ref<UIViewController>& toViewController) override;
    Ref<UIViewControllerInteractiveTransitioning> interactionControllerForAnimationController(
        UINavigationController& navigationController,
        const Ref<UIViewControllerAnimatedTransitioning>& animationController) override;

    // ---- State ----
    CGSize screenSize() const { return screenSize_; }
    bool isShowing() const { return isShowing_; }
    bool isSelfView() const { return isSelfView_; }
    bool isShake() const { return isShake_; }
    const Ref<UIViewController>& containerVC() const { return containerVC_; }
    const Ref<XWInteractiveTransition>& weakInteractiveTransition() const {
        return interactiveTransition_;
    }
    const Ref<ZVNumberLabel>& nuberLa() const { return nuberLa_; }
    const Ref<ZVUserHeaderView>& nameLable() const { return nameLable_; }

  private:
    void makeSubviews();
    // Sets `interactive` as the kept pop, taking the replaced one's pan off
    // the page.
    void keepInteractiveTransition(Ref<XWInteractiveTransition> interactive);
    // Makes the bubble the delegate of `nav`, remembering it so removal can
    // clear it.
    void becomeDelegateOf(const Ref<UINavigationController>& nav);
    // Clears the delegate of every navigation controller the bubble
    // serves.
    void resignDelegates();
    // Distance of the bubble's centre from the screen's bottom-right corner.
    CGFloat distanceToCorner() const;
    void parkCorner();

    CGSize screenSize_{};
    CGPoint lastPointInSuperView_{};
    CGPoint lastPointInSelf_{};
    Ref<XWInteractiveTransition> interactiveTransition_;
    bool isShowing_ = false;
    Ref<UIViewController> containerVC_;
    bool isShake_ = false;
    bool isSelfView_ = false;
    Ref<ZVNumberLabel> nuberLa_;
    Ref<ZVUserHeaderView> nameLable_;
    std::vector<Weak<UINavigationController>> delegatedNavs_;
};
