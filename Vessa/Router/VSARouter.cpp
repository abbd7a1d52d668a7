/*
 * Turns an address into a screen and shows it, or passes the address to the host when its scheme
 * is not "module". openURL parses the address, has the registered factory build the screen, then
 * picks push, present or replace by the path. The showing methods ask the host for the navigation
 * stack or root screen at each call, so the router stores no navigation state. initWithRegistry
 * has to come first: until then the registry is empty and there is no host.
 */
#include "Vessa/Router/VSARouter.h"

#include <algorithm>

#include "Core/NSAssertionHandler.h"
#include "Kits/Logging/LogFacade.h"

namespace {
constexpr const char* kModuleScheme = "module";

std::string describe(const VSARouterScreen& screen) {
    return screen ? screen->description() : "(null)";
}
}  // namespace

VSARouter& VSARouter::initWithRegistry(Registry registry, std::shared_ptr<VSARouterHost> host) {
    registry_ = std::move(registry);
    host_ = std::move(host);
    return *this;
}

VSARouterScreen VSARouter::viewControllerForURL(const std::string& address,
                                                const VSARouterOptions& options) {
    auto url = VSARouterURL::parse(address);
    if (!url || url->scheme != kModuleScheme) return nullptr;
    const std::string className = url->host + "Factory";
    auto it = registry_.find(url->host);
    if (it == registry_.end()) {
        LOG_WARNING("类: %s不存在", className.c_str());
        return nullptr;
    }
    // A name can be registered with an empty function, and calling that would throw
    // std::bad_function_call.
    if (!it->second) {
        LOG_WARNING(
            "%s 未实现 +(UIViewController*)viewControllerWithOptions:(VSARouterOptions*)options "
            "方法",
            className.c_str());
        return nullptr;
    }
    return it->second(options);
}

void VSARouter::openURL(const std::string& address, const VSARouterOptions& options) {
    auto url = VSARouterURL::parse(address);
    if (!url) return;  // not an address: nothing to open
    if (url->scheme != kModuleScheme) {
        if (host_) host_->openURL(*url);
        return;
    }
    VSARouterScreen screen = viewControllerForURL(address, options);
    // Paths are compared whole: "/push" qualifies, while "/push/" falls through to the warning.
    if (url->path == "/push" || url->path == "/present" || url->path == "/replace") {
        // Without a screen there is nothing to show (the factory has logged why).
        if (!screen) return;
        if (url->path == "/push")
            push(screen, true);
        else if (url->path == "/present")
            present(screen, true);
        else
            replace(screen, true);
        return;
    }
    LOG_WARNING("unsupport action: %s", url->path.c_str());
}

std::shared_ptr<VSANavigationStack> VSARouter::findTopmostNavigationController() {
    auto navi = host_ ? host_->findTopmostNavigationController() : nullptr;
    // After the report the null is still returned, so push, replace and pop each test the result.
    if (!navi) {
        LOG_ERROR("%s must not be nil.", "navi");
        NSAssert(false, "%s must not be nil.", "navi");
    }
    return navi;
}

void VSARouter::push(const VSARouterScreen& screen, bool animated) {
    if (!screen) return;
    if (auto navi = findTopmostNavigationController()) navi->pushViewController(screen, animated);
}

void VSARouter::replace(const VSARouterScreen& screen, bool animated) {
    if (!screen) return;
    auto navi = findTopmostNavigationController();
    if (!navi) return;
    // Pushing first puts the new screen into the list read back next. With [list1, detail, list2]
    // on the stack, replacing with list3 gives [list1, detail, list2, list3], then [detail,
    // list3].
    navi->pushViewController(screen, animated);
    auto screens = navi->viewControllers();
    const ClassInfo& cls = screen->objcClass();
    // Classes are compared by the address of their ClassInfo, so an instance of a subclass stays.
    // Testing s against screen spares the one just pushed.
    std::erase_if(screens, [&](const VSARouterScreen& s) {
        return s && s != screen && &s->objcClass() == &cls;
    });
    navi->setViewControllers(std::move(screens), false);
}

void VSARouter::present(const VSARouterScreen& screen, bool animated) {
    if (!screen) return;
    // A root that is not null also proves host_ is set, which the final call relies on.
    VSARouterScreen root = host_ ? host_->rootViewController() : nullptr;
    if (!root) {
        LOG_ERROR("rootViewController is nil");
        return;
    }
    host_->present(root, screen, animated);
}

void VSARouter::pop(const VSARouterScreen& screen, bool animated) {
    auto navi = findTopmostNavigationController();
    if (!navi) return;
    VSARouterScreen popped = navi->popViewControllerAnimated(animated);
    // The comparison follows the pop, so on a mismatch the popped screen is already off the stack
    // and is not put back.
    if (!popped || popped != screen) {
        const std::string a = describe(popped), b = describe(screen);
        LOG_ERROR("%s must euqal to %s.", a.c_str(), b.c_str());
        NSAssert(false, "%s must euqal to %s.", a.c_str(), b.c_str());
    }
}

void VSARouter::dismiss(const VSARouterScreen&, bool) {}
