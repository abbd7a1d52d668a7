#pragma once
// The router's view of the app: the app delegate's window, its root screen
// and the navigation controller on top, found in the window's views.
// The app hands one to the router it makes:
//   router->initWithRegistry(registry, std::make_shared<VSARouterUIHost>());
// Main thread only.
#include <memory>

#include "Vessa/Router/VSARouter.h"

class ClassInfo;
class UIView;
class UIWindow;
class UINavigationController;

class VSARouterUIHost : public VSARouterHost {
  public:
    // The first view of class `cls` (or a subclass) in `root`'s tree, taking
    // the list's last entry first, so the front-most subview of each view
    // examined is examined first; nullptr without a root.
    static Ref<UIView> BFSSearchView(const ClassInfo& cls, const Ref<UIView>& root);
    // The navigation controller owning the navigation transition view found
    // in `view`; nullptr when there is none.
    static Ref<UINavigationController> findTopmostNavigationController(const Ref<UIView>& view);
    // The app delegate's window, or nullptr.
    static Ref<UIWindow> appWindow();

    std::shared_ptr<VSANavigationStack> findTopmostNavigationController() override;
    VSARouterScreen rootViewController() override;
    void present(const VSARouterScreen& presenter, const VSARouterScreen& screen,
                 bool animated) override;
    void openURL(const VSARouterURL& url) override;
};
