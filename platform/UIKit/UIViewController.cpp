/*
 * Runs a view controller's life: it makes the root view on demand, keeps view and controller
 * linked to each other, holds child controllers and steps through the appearance states.
 * Constructing a controller installs two hooks, through which a view's layout pass and a window's
 * change of root reach the controllers. Appearance goes down the tree in two halves: the begin
 * half loads the view, calls the will-method and passes on to the children, and the end half does
 * the same with the did-methods. An end without an open begin does nothing, so callers pair the
 * two.
 */
#include "UIKit/UIViewController.h"

#include <algorithm>
#include <mutex>

#include "Core/MainThreadChecker.h"
#include "Foundation/NSLog.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UINib.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UITabBarController.h"
#include "UIKit/UITabBarItem.h"
#include "UIKit/UIView.h"
#include "UIKit/UIWindow.h"

#define PF_VC_MUTATOR(op) \
    if (PF_REQUIRE_MAIN(op)) return

// Reaches the controller's private layout callbacks from the view's layout
// pass and swaps window roots.
class UIViewControllerLayoutBridge {
  public:
    // The owner of a view is stored as a plain responder, so the cast picks out controllers and
    // leaves any other responder alone.
    static void layout(UIResponder& responder, bool before) {
        auto* controller = dynamic_cast<UIViewController*>(&responder);
        if (!controller) return;
        if (before)
            controller->viewWillLayoutSubviews();
        else
            controller->viewDidLayoutSubviews();
    }

    // Old root: willDisappear; new root: load, willAppear; then, in the
    // same turn, old: didDisappear and new: didAppear. The old root's view
    // leaves the window, so its tree goes with the controller when nothing
    // else holds it.
    static void replaceRoot(UIWindow& window, const Ref<UIViewController>& oldRoot,
                            const Ref<UIViewController>& newRoot) {
        if (oldRoot) oldRoot->beginAppearanceTransition(false, false);
        if (newRoot) {
            // Loads the view if needed, so viewDidLoad runs before the window's size is set below.
            const Ref<UIView> view = newRoot->view();
            view->setFrame(window.bounds());
            view->setAutoresizingMask(UIViewAutoresizingFlexibleWidth |
                                      UIViewAutoresizingFlexibleHeight);
            // Comes before addSubview, so viewWillAppear runs while the view is not yet added to
            // the window.
            newRoot->beginAppearanceTransition(true, false);
            window.addSubview(view);
        }
        if (oldRoot) {
            // Uses viewIfLoaded so that a root without a view doesn't load one just to remove it.
            // The view stays where it is if it now sits under another superview or if the new root
            // shows the same one.
            if (const auto& old = oldRoot->viewIfLoaded();
                old && old->superview().get() == &window && (!newRoot || old != newRoot->view_))
                old->removeFromSuperview();
            oldRoot->endAppearanceTransition();
        }
        if (newRoot) newRoot->endAppearanceTransition();
    }
};

namespace {
// Each controller's constructor calls this; the flag lets only the first call register the hooks.
void installHooks() {
    static std::once_flag once;
    std::call_once(once, [] {
        platform::detail::setControllerLayoutHook(&UIViewControllerLayoutBridge::layout);
        platform::detail::setRootViewControllerHook(&UIViewControllerLayoutBridge::replaceRoot);
    });
}
}  // namespace

UIViewController::UIViewController() {
    // Any window whose root is set has made a controller first.
    installHooks();
}

UIViewController::~UIViewController() {
    // The view may outlive its controller (a superview still holds it); it
    // must not answer with a dead controller. The weak link already expired,
    // so only the children's back links are left to clear.
    for (const auto& child : children_) child->parent_.reset();
}

// Needs a Ref that already owns this object, so it can't be used in the constructor or the
// destructor.
Ref<UIViewController> UIViewController::self() {
    return std::static_pointer_cast<UIViewController>(shared_from_this());
}

void UIViewController::initWithNibName(const std::string& nibName, const Ref<NSObject>&) {
    PF_VC_MUTATOR("UIViewController.initWithNibName");
    // Stored before init(), so an override of init can already read nibName(). The nib itself is
    // not looked up until loadView.
    nibName_ = nibName;
    init();
}

// ---- View ----

Ref<UIView> UIViewController::view() {
    // A loadView override must call setView before it calls view(): while view_ is null, this
    // starts loadView again.
    if (!view_) loadViewIfNeeded();
    return view_;
}

void UIViewController::loadViewIfNeeded() {
    PF_VC_MUTATOR("UIViewController.loadViewIfNeeded");
    if (view_) return;
    loadView();
    if (!view_) {
        // An override that forgot the view still gets one, as on the device.
        NSLog("%s: loadView made no view; using a plain one", description().c_str());
        auto plain = alloc<UIView>();
        plain->initWithFrame(UIScreen::mainScreen()->bounds());
        setView(plain);
    }
    // view_ is set by now, so view() inside viewDidLoad returns at once. After setView(nullptr)
    // the next access loads again, and viewDidLoad runs again with it.
    viewDidLoad();
}

void UIViewController::loadView() {
    if (!nibName_.empty()) {
        if (auto nib = UINib::nibWithNibName(nibName_)) {
            const auto objects = nib->instantiateWithOwner(self());
            // Connecting the nib to its owner may already have set the view, and that choice wins
            // over the first top-level view.
            if (!view_) {
                for (const auto& object : objects)
                    if (auto v = std::dynamic_pointer_cast<UIView>(object)) {
                        setView(v);
                        break;
                    }
            }
            // Returns even when the nib held no view; loadViewIfNeeded then supplies the plain
            // one.
            return;
        }
        NSLog("%s: no nib named \"%s\"", description().c_str(), nibName_.c_str());
    }
    auto plain = alloc<UIView>();
    plain->initWithFrame(UIScreen::mainScreen()->bounds());
    setView(plain);
}

void UIViewController::setView(const Ref<UIView>& view) {
    PF_VC_MUTATOR("UIViewController.setView");
    if (view == view_) return;
    // Clears the old view's link only if it still names this controller, so a link that names
    // another one is left intact.
    if (view_ && platform::detail::owningController(*view_).get() == this)
        platform::detail::setOwningController(*view_, Weak<UIResponder>());
    view_ = view;
    if (view_) {
        // A view belongs to one controller: it leaves the one it had.
        if (auto previous = std::dynamic_pointer_cast<UIViewController>(
                platform::detail::owningController(*view_));
            previous && previous.get() != this)
            previous->view_ = nullptr;
        // The link is weak: the controller holds its view strongly, and a strong link back would
        // keep both alive for ever.
        platform::detail::setOwningController(*view_, Weak<UIResponder>(self()));
    }
}

// ---- Identity and items ----

void UIViewController::setTitle(std::string title) {
    PF_VC_MUTATOR("UIViewController.setTitle");
    title_ = std::move(title);
    // Both accessors make their item if there is none, so setting a title also creates the items.
    // tabBarItem() is virtual, so the title goes to whichever item an override answers.
    navigationItem()->setTitle(title_);
    tabBarItem()->setTitle(title_);
}

Ref<UINavigationItem> UIViewController::navigationItem() {
    if (!navigationItem_) {
        navigationItem_ = alloc<UINavigationItem>();
        navigationItem_->initWithTitle(title_);
    }
    return navigationItem_;
}

Ref<UITabBarItem> UIViewController::tabBarItem() {
    if (!tabBarItem_) {
        tabBarItem_ = alloc<UITabBarItem>();
        tabBarItem_->setTitle(title_);
    }
    return tabBarItem_;
}

void UIViewController::setTabBarItem(const Ref<UITabBarItem>& item) {
    PF_VC_MUTATOR("UIViewController.setTabBarItem");
    // With nullptr, the next tabBarItem() call makes a new item from the current title.
    tabBarItem_ = item;
    if (auto tabs = tabBarController()) tabs->tabBarItemsChanged();
}

Ref<UINavigationController> UIViewController::navigationController() const {
    // Starts at the parent, so a navigation controller asking for its own gets an enclosing one or
    // nullptr, never itself.
    for (auto p = parent_.lock(); p; p = p->parent_.lock())
        if (auto nav = std::dynamic_pointer_cast<UINavigationController>(p)) return nav;
    return nullptr;
}

Ref<UITabBarController> UIViewController::tabBarController() const {
    // Climbs past other kinds of container, so a screen inside a navigation controller inside a
    // tab still finds the tab bar controller.
    for (auto p = parent_.lock(); p; p = p->parent_.lock())
        if (auto tabs = std::dynamic_pointer_cast<UITabBarController>(p)) return tabs;
    return nullptr;
}

// ---- Containment ----

void UIViewController::addChildViewController(const Ref<UIViewController>& child) {
    PF_VC_MUTATOR("UIViewController.addChildViewController");
    if (!child || child.get() == this) return;
    if (child->parent_.lock().get() == this) return;
    // On a move from A to B the child hears didMove(nullptr) first, then willMove(B).
    if (child->parent_.lock()) child->removeFromParentViewController();
    child->willMoveToParentViewController(self());
    children_.push_back(child);
    // Set after willMoveToParentViewController, during which parentViewController() is still null.
    child->parent_ = self();
}

void UIViewController::removeFromParentViewController() {
    PF_VC_MUTATOR("UIViewController.removeFromParentViewController");
    auto parent = parent_.lock();
    if (!parent) return;
    // The parent's list may hold the last reference; without this one the erase could destroy the
    // controller in the middle of the method.
    const Ref<UIViewController> keep = self();
    std::erase(parent->children_, keep);
    parent_.reset();
    didMoveToParentViewController(nullptr);
}

// ---- Appearance ----

void UIViewController::beginAppearanceTransition(bool isAppearing, bool animated) {
    PF_VC_MUTATOR("UIViewController.beginAppearanceTransition");
    // The callbacks below may drop the last outside reference to this controller.
    const Ref<UIViewController> keep = self();
    if (isAppearing) {
        // Only a repeat is dropped. A controller that is still Disappearing may turn back to
        // Appearing, and then hears viewWillAppear without a viewDidDisappear in between.
        if (appearance_ == Appearance::Appearing || appearance_ == Appearance::Appeared) return;
        loadViewIfNeeded();
        // The state changes before the callback, so a nested call in the same direction from
        // viewWillAppear returns at once.
        appearance_ = Appearance::Appearing;
        appearanceAnimated_ = animated;
        viewWillAppear(animated);
    } else {
        if (appearance_ == Appearance::Disappearing || appearance_ == Appearance::Disappeared)
            return;
        appearance_ = Appearance::Disappearing;
        appearanceAnimated_ = animated;
        viewWillDisappear(animated);
    }
    prepareChildrenForAppearance(isAppearing);
    // The children are asked for after prepareChildrenForAppearance, so one put in place there is
    // included. Each child checks its own state and drops a repeat.
    if (shouldAutomaticallyForwardAppearanceMethods())
        for (const auto& child : childrenForAppearance())
            child->beginAppearanceTransition(isAppearing, animated);
}

void UIViewController::endAppearanceTransition() {
    PF_VC_MUTATOR("UIViewController.endAppearanceTransition");
    const Ref<UIViewController> keep = self();
    // The value kept by the begin half, so the will-method and the did-method get the same
    // `animated`.
    const bool animated = appearanceAnimated_;
    if (appearance_ == Appearance::Appearing) {
        appearance_ = Appearance::Appeared;
        viewDidAppear(animated);
    } else if (appearance_ == Appearance::Disappearing) {
        appearance_ = Appearance::Disappeared;
        viewDidDisappear(animated);
    } else {
        // No half is open: nothing is called here, and the children are not reached either.
        return;
    }
    if (shouldAutomaticallyForwardAppearanceMethods())
        for (const auto& child : childrenForAppearance()) child->endAppearanceTransition();
}

bool UIViewController::isAppearingOrAppeared() const {
    return appearance_ == Appearance::Appearing || appearance_ == Appearance::Appeared;
}

// ---- Bars, layout, status bar ----

void UIViewController::setHidesBottomBarWhenPushed(bool hides) {
    PF_VC_MUTATOR("UIViewController.setHidesBottomBarWhenPushed");
    hidesBottomBarWhenPushed_ = hides;
}

void UIViewController::setEdgesForExtendedLayout(UIRectEdge edges) {
    PF_VC_MUTATOR("UIViewController.setEdgesForExtendedLayout");
    edgesForExtendedLayout_ = edges;
}

void UIViewController::setExtendedLayoutIncludesOpaqueBars(bool includes) {
    PF_VC_MUTATOR("UIViewController.setExtendedLayoutIncludesOpaqueBars");
    extendedLayoutIncludesOpaqueBars_ = includes;
    // The nearest navigation controller hears of the change at once; with none above, the flag is
    // just stored.
    if (auto nav = navigationController()) nav->contentLayoutChanged();
}

void UIViewController::setAutomaticallyAdjustsScrollViewInsets(bool adjusts) {
    PF_VC_MUTATOR("UIViewController.setAutomaticallyAdjustsScrollViewInsets");
    automaticallyAdjustsInsets_ = adjusts;
}

void UIViewController::setNeedsStatusBarAppearanceUpdate() {
    PF_VC_MUTATOR("UIViewController.setNeedsStatusBarAppearanceUpdate");
    // Reads the preferred style once, now. An override whose answer changes later needs another
    // call to take effect.
    UIApplication::sharedApplication()->setStatusBarStyle(preferredStatusBarStyle());
}

void UIViewController::setOverrideUserInterfaceStyle(UIUserInterfaceStyle style) {
    PF_VC_MUTATOR("UIViewController.setOverrideUserInterfaceStyle");
    interfaceStyle_ = style;
}

Ref<UIResponder> UIViewController::nextResponder() const {
    if (auto parent = parent_.lock()) return parent;
    // Reads view_ rather than view(), so walking the responder chain never loads a view.
    if (view_) return view_->superview();
    return nullptr;
}

std::string UIViewController::description() const {
    char buf[64];
    // The buffer holds just the pointer text; the class name is joined as a string, so a long name
    // isn't cut.
    std::snprintf(buf, sizeof buf, "%p", static_cast<const void*>(this));
    return "<" + std::string(objcClass().name()) + ": " + buf + ">";
}
