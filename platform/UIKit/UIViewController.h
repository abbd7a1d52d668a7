#pragma once
// A view controller: owns one root view, made lazily on first access
// (loadView, then viewDidLoad), and hears when that view appears and
// disappears. Containers (navigation and tab bar controllers) hold their
// children strongly and forward appearance to the child that shows; a
// child knows its parent weakly. The destructor plays dealloc: a popped or
// replaced controller that nothing else holds goes at once.
//
// Appearance runs in two halves: beginAppearanceTransition calls
// viewWillAppear / viewWillDisappear, endAppearanceTransition the matching
// did-method; a half that would repeat the state the controller is already
// in is dropped, so a controller never hears "will appear" twice in a row.
// Every mutator belongs to the main thread.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "UIKit/UIApplication.h"
#include "UIKit/UIResponder.h"
#include "UIKit/UIViewControllerTransitioning.h"

class UIView;
class UINavigationItem;
class UITabBarItem;
class UINavigationController;
class UITabBarController;

// Which edges a controller's view extends under bars; combinable with |.
enum UIRectEdge : uint64_t {
    UIRectEdgeNone = 0,
    UIRectEdgeTop = 1u << 0,
    UIRectEdgeLeft = 1u << 1,
    UIRectEdgeBottom = 1u << 2,
    UIRectEdgeRight = 1u << 3,
    UIRectEdgeAll = 0xF,
};

// Only portrait is honoured; the other values exist for callers that name
// them.
enum UIInterfaceOrientationMask : uint64_t {
    UIInterfaceOrientationMaskPortrait = 1u << 1,
    UIInterfaceOrientationMaskLandscapeLeft = 1u << 4,
    UIInterfaceOrientationMaskLandscapeRight = 1u << 3,
    UIInterfaceOrientationMaskPortraitUpsideDown = 1u << 2,
    UIInterfaceOrientationMaskAll = 0x1E,
};

enum class UIUserInterfaceStyle : int64_t { Unspecified = 0, Light = 1, Dark = 2 };

class UIViewController : public UIResponder {
    PF_CLASS(UIViewController, UIResponder)
  public:
    UIViewController();
    ~UIViewController() override;

    virtual void init() {}
    // With a name, loadView builds the view from the nib registered under
    // it (the nib sets the owner's view, or its first top-level view is
    // taken); the bundle is not consulted.
    virtual void initWithNibName(const std::string& nibName, const Ref<NSObject>& bundle = nullptr);
    const std::string& nibName() const { return nibName_; }

    // ---- View ----
    // Loads the view on first access: loadView, then viewDidLoad.
    Ref<UIView> view();
    // Replaces the view without loading; nullptr drops it (it loads again on
    // the next access).
    void setView(const Ref<UIView>& view);
    bool isViewLoaded() const { return view_ != nullptr; }
    const Ref<UIView>& viewIfLoaded() const { return view_; }
    // Makes the view: from the nib when there is a name, else a plain view
    // of the screen's bounds. Overrides set the view themselves.
    virtual void loadView();
    // The view loads if it has not yet.
    void loadViewIfNeeded();

    // ---- Life cycle (overridable; call the base first) ----
    virtual void viewDidLoad() {}
    virtual void viewWillAppear(bool animated) {}
    virtual void viewDidAppear(bool animated) {}
    virtual void viewWillDisappear(bool animated) {}
    virtual void viewDidDisappear(bool animated) {}
    virtual void viewWillLayoutSubviews() {}
    virtual void viewDidLayoutSubviews() {}

    // ---- Identity and items ----
    const std::string& title() const { return title_; }
    // Also the title of the navigation item and of the tab bar item.
    virtual void setTitle(std::string title);
    // Made on first access.
    Ref<UINavigationItem> navigationItem();
    // A navigation controller without an item of its own answers its
    // root's, so a tab shows what its first screen set.
    virtual Ref<UITabBarItem> tabBarItem();
    void setTabBarItem(const Ref<UITabBarItem>& item);
    // The nearest navigation or tab bar controller among the ancestors.
    Ref<UINavigationController> navigationController() const;
    Ref<UITabBarController> tabBarController() const;

    // ---- Containment ----
    Ref<UIViewController> parentViewController() const { return parent_.lock(); }
    const std::vector<Ref<UIViewController>>& childViewControllers() const { return children_; }
    // Takes `child` from a former parent and tells it willMove(this); the
    // container adds its view and then calls didMoveToParentViewController.
    virtual void addChildViewController(const Ref<UIViewController>& child);
    // Leaves the parent and tells didMove(nullptr); the container calls
    // willMoveToParentViewController(nullptr) first.
    virtual void removeFromParentViewController();
    virtual void willMoveToParentViewController(const Ref<UIViewController>& parent) {}
    virtual void didMoveToParentViewController(const Ref<UIViewController>& parent) {}
    // Whether appearance reaches the children the container shows.
    virtual bool shouldAutomaticallyForwardAppearanceMethods() const { return true; }

    // ---- Appearance (containers drive their children with these) ----
    void beginAppearanceTransition(bool isAppearing, bool animated);
    void endAppearanceTransition();
    // Between beginAppearanceTransition(true) and the next
    // beginAppearanceTransition(false).
    bool isAppearingOrAppeared() const;
    bool isMovingToParentViewController() const { return movingTo_; }
    bool isMovingFromParentViewController() const { return movingFrom_; }

    // ---- Bars and layout ----
    bool hidesBottomBarWhenPushed() const { return hidesBottomBarWhenPushed_; }
    void setHidesBottomBarWhenPushed(bool hides);
    UIRectEdge edgesForExtendedLayout() const { return edgesForExtendedLayout_; }
    void setEdgesForExtendedLayout(UIRectEdge edges);
    bool extendedLayoutIncludesOpaqueBars() const { return extendedLayoutIncludesOpaqueBars_; }
    void setExtendedLayoutIncludesOpaqueBars(bool includes);
    bool automaticallyAdjustsScrollViewInsets() const { return automaticallyAdjustsInsets_; }
    void setAutomaticallyAdjustsScrollViewInsets(bool adjusts);

    // ---- Status bar and orientation ----
    virtual UIStatusBarStyle preferredStatusBarStyle() const { return UIStatusBarStyle::Default; }
    // The application's status bar takes this controller's preferred style.
    void setNeedsStatusBarAppearanceUpdate();
    virtual bool prefersStatusBarHidden() const { return false; }
    virtual bool shouldAutorotate() const { return true; }
    virtual UIInterfaceOrientationMask supportedInterfaceOrientations() const {
        return UIInterfaceOrientationMaskPortrait;
    }
    // Recorded; the stand-in draws one appearance.
    UIUserInterfaceStyle overrideUserInterfaceStyle() const { return interfaceStyle_; }
    void setOverrideUserInterfaceStyle(UIUserInterfaceStyle style);

    // ---- Presentation ----
    // Shows `controller` modally over this one (over the top of the chain
    // already presented from the window's root). The presented controller
    // is held until its dismissal ends. `completion` runs when it shows.
    void presentViewController(const Ref<UIViewController>& controller, bool animated,
                               std::function<void()> completion = nullptr);
    // On the presenter: dismisses what it presented; on the presented
    // controller: asks its presenter to. `completion` runs last.
    void dismissViewControllerAnimated(bool animated, std::function<void()> completion = nullptr);
    const Ref<UIViewController>& presentedViewController() const { return presented_; }
    Ref<UIViewController> presentingViewController() const { return presenting_.lock(); }
    bool isBeingPresented() const { return beingPresented_; }
    bool isBeingDismissed() const { return beingDismissed_; }
    UIModalPresentationStyle modalPresentationStyle() const { return presentationStyle_; }
    void setModalPresentationStyle(UIModalPresentationStyle style);
    const Weak<UIViewControllerTransitioningDelegate>& transitioningDelegate() const {
        return transitioningDelegate_;
    }
    void setTransitioningDelegate(const Weak<UIViewControllerTransitioningDelegate>& delegate);
    // The stage of the running presentation, nullptr when not presented.
    const Ref<UIPresentationController>& presentationController() const {
        return presentationController_;
    }

    // The parent, else the root view's superview.
    Ref<UIResponder> nextResponder() const override;
    std::string description() const override;

  protected:
    // What appearance reaches in a container: the child that shows now.
    virtual std::vector<Ref<UIViewController>> childrenForAppearance() const { return {}; }
    // Runs inside beginAppearanceTransition, after this controller's own
    // will-method and before its children hear theirs: a container puts
    // the child that is to show in place here.
    virtual void prepareChildrenForAppearance(bool isAppearing) {}
    bool hasOwnTabBarItem() const { return tabBarItem_ != nullptr; }
    // Puts the children in `order`, which holds the same controllers.
    void setChildOrder(std::vector<Ref<UIViewController>> order) { children_ = std::move(order); }
    // Containers set these around a push or pop of `child`.
    static void setMovingFlags(UIViewController& child, bool to, bool from) {
        child.movingTo_ = to;
        child.movingFrom_ = from;
    }

  private:
    friend class UIViewControllerLayoutBridge;
    friend class UIPresentationDriver;
    enum class Appearance { Disappeared, Appearing, Appeared, Disappearing };

    Ref<UIViewController> self();

    std::string nibName_;
    Ref<UIView> view_;
    std::string title_;
    Ref<UINavigationItem> navigationItem_;
    Ref<UITabBarItem> tabBarItem_;
    Weak<UIViewController> parent_;
    std::vector<Ref<UIViewController>> children_;
    Appearance appearance_ = Appearance::Disappeared;
    bool appearanceAnimated_ = false;
    bool movingTo_ = false;
    bool movingFrom_ = false;
    bool hidesBottomBarWhenPushed_ = false;
    UIRectEdge edgesForExtendedLayout_ = UIRectEdgeAll;
    bool extendedLayoutIncludesOpaqueBars_ = false;
    bool automaticallyAdjustsInsets_ = true;
    UIUserInterfaceStyle interfaceStyle_ = UIUserInterfaceStyle::Unspecified;
    Ref<UIViewController> presented_;
    Weak<UIViewController> presenting_;
    Ref<UIPresentationController> presentationController_;
    bool beingPresented_ = false;
    bool beingDismissed_ = false;
    UIModalPresentationStyle presentationStyle_ = UIModalPresentationStyle::FullScreen;
    Weak<UIViewControllerTransitioningDelegate> transitioningDelegate_;
};
