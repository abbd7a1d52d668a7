/*
 * Lets the router drive UIKit without knowing its types. Lookups start from the app delegate's
 * window: a search of its view tree finds the navigation transition view, whose owning controller
 * is wrapped in a NavigationStack for the router. Screens cross the boundary as VSARouterScreen
 * and are cast back to UIViewController; one that fails the cast is skipped without an error.
 */
#include "ui/Hooks/VSARouterUIHost.h"

#include <vector>

#include "Foundation/NSURL.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UIWindow.h"
#include "ui/Category/UIViewTree.h"

namespace {

// A navigation controller as the router drives it.
class NavigationStack : public VSANavigationStack {
  public:
    // Holds the controller strongly, so it stays alive as long as the router keeps the wrapper.
    explicit NavigationStack(Ref<UINavigationController> navigation)
        : navigation_(std::move(navigation)) {}

    void pushViewController(const VSARouterScreen& screen, bool animated) override {
        if (auto vc = std::dynamic_pointer_cast<UIViewController>(screen))
            navigation_->pushViewController(vc, animated);
    }
    VSARouterScreen popViewControllerAnimated(bool animated) override {
        return navigation_->popViewControllerAnimated(animated);
    }
    std::vector<VSARouterScreen> viewControllers() const override {
        const auto& controllers = navigation_->viewControllers();
        return {controllers.begin(), controllers.end()};
    }
    void setViewControllers(std::vector<VSARouterScreen> screens, bool animated) override {
        std::vector<Ref<UIViewController>> controllers;
        // Screens that are not view controllers are left out, so three screens with one foreign
        // among them set a stack of two.
        for (const auto& screen : screens)
            if (auto vc = std::dynamic_pointer_cast<UIViewController>(screen))
                controllers.push_back(vc);
        navigation_->setViewControllers(std::move(controllers), animated);
    }

  private:
    Ref<UINavigationController> navigation_;
};

}  // namespace

Ref<UIView> VSARouterUIHost::BFSSearchView(const ClassInfo& cls, const Ref<UIView>& root) {
    if (!root) return nullptr;
    std::vector<Ref<UIView>> pending;
    pending.reserve(16);
    pending.push_back(root);
    while (!pending.empty()) {
        // Taking from the back makes the list a stack and the search depth first: for a root with
        // subviews A and B, B and its whole subtree are examined before A. A match therefore need
        // not be the one nearest the root.
        Ref<UIView> view = std::move(pending.back());
        pending.pop_back();
        if (view->isKindOfClass(cls)) return view;
        for (const auto& subview : view->subviews()) pending.push_back(subview);
    }
    return nullptr;
}

Ref<UINavigationController> VSARouterUIHost::findTopmostNavigationController(
    const Ref<UIView>& view) {
    // The class is looked up by name at run time; if none is registered under it, there is nothing
    // to search for.
    const ClassInfo* transition = NSClassFromString("UINavigationTransitionView");
    if (!transition) return nullptr;
    // The cast gives null when the view's controller is not a navigation controller.
    return std::dynamic_pointer_cast<UINavigationController>(
        viewController(BFSSearchView(*transition, view)));
}

Ref<UIWindow> VSARouterUIHost::appWindow() {
    auto app = UIApplication::existingApplication();
    auto delegate = app ? app->delegate() : nullptr;
    return delegate ? delegate->window() : nullptr;
}

std::shared_ptr<VSANavigationStack> VSARouterUIHost::findTopmostNavigationController() {
    auto navigation = findTopmostNavigationController(appWindow());
    if (!navigation) return nullptr;
    // A new wrapper is made per call, so two results for the same controller are different
    // pointers.
    return std::make_shared<NavigationStack>(navigation);
}

VSARouterScreen VSARouterUIHost::rootViewController() {
    auto window = appWindow();
    return window ? window->rootViewController() : nullptr;
}

void VSARouterUIHost::present(const VSARouterScreen& presenter, const VSARouterScreen& screen,
                              bool animated) {
    auto from = std::dynamic_pointer_cast<UIViewController>(presenter);
    auto vc = std::dynamic_pointer_cast<UIViewController>(screen);
    if (from && vc) from->presentViewController(vc, animated, nullptr);
}

void VSARouterUIHost::openURL(const VSARouterURL& url) {
    auto app = UIApplication::existingApplication();
    auto nsurl = NSURL::URLWithString(url.absoluteString);
    // A string that yields no NSURL is dropped silently, as is a call before the application
    // exists.
    if (app && nsurl) app->openURL(*nsurl);
}
