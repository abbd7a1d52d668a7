#pragma once
// Opens screens by address. An address with the scheme "module" names a
// module in its host; the module's factory, looked up in a fixed registry
// given at creation (never a class named by the address), builds the
// screen, and the path ("/push", "/present", "/replace") says how to show
// it. Any other address is handed to the system to open.
//
// Screens, the window and navigation controllers belong to the UI layer:
// the router reaches them through VSARouterHost, which that layer
// implements. Main thread only.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Core/Json.h"
#include "Core/NSObject.h"
#include "Vessa/Router/VSARouterURL.h"

// Options are handed unchanged to the factory.
using VSARouterOptions = JsonValue;
// A screen: the UI layer's view controller.
using VSARouterScreen = Ref<NSObject>;

// A navigation controller, as the router uses it.
class VSANavigationStack {
  public:
    virtual ~VSANavigationStack() = default;
    virtual void pushViewController(const VSARouterScreen& screen, bool animated) = 0;
    // The screen taken off the top, or nullptr.
    virtual VSARouterScreen popViewControllerAnimated(bool animated) = 0;
    virtual std::vector<VSARouterScreen> viewControllers() const = 0;
    virtual void setViewControllers(std::vector<VSARouterScreen> screens, bool animated) = 0;
};

// The application's side: its window's navigation, root screen and the
// system's open-address operation.
class VSARouterHost {
  public:
    virtual ~VSARouterHost() = default;
    // The topmost navigation controller of the app window, or nullptr.
    virtual std::shared_ptr<VSANavigationStack> findTopmostNavigationController() = 0;
    // The root screen of the app delegate's window, or nullptr.
    virtual VSARouterScreen rootViewController() = 0;
    // Presents `screen` from `presenter`, with no completion.
    virtual void present(const VSARouterScreen& presenter, const VSARouterScreen& screen,
                         bool animated) = 0;
    // Hands the address to the system (the matching app opens it).
    virtual void openURL(const VSARouterURL& url) = 0;
};

class VSARouter : public NSObject {
    PF_CLASS(VSARouter, NSObject)

  public:
    // A module's factory: builds its screen for the options, or nullptr.
    using Factory = std::function<VSARouterScreen(const VSARouterOptions& options)>;
    using Registry = std::map<std::string, Factory>;  // module name -> factory

    VSARouter() = default;
    VSARouter& initWithRegistry(Registry registry, std::shared_ptr<VSARouterHost> host);

    void openURL(const std::string& address, const VSARouterOptions& options = JsonValue::object());
    // The screen built by the address's factory, or nullptr.
    VSARouterScreen viewControllerForURL(const std::string& address,
                                         const VSARouterOptions& options = JsonValue::object());

    void push(const VSARouterScreen& screen, bool animated);
    // Pushes, then removes every earlier screen of exactly the same class.
    void replace(const VSARouterScreen& screen, bool animated);
    void present(const VSARouterScreen& screen, bool animated);
    // Pops the top screen; reports when it is not `screen`.
    void pop(const VSARouterScreen& screen, bool animated);
    // Leaves every screen where it is.
    void dismiss(const VSARouterScreen& screen, bool animated);
    // The host's topmost navigation controller; reports when there is none.
    std::shared_ptr<VSANavigationStack> findTopmostNavigationController();

  private:
    Registry registry_;
    std::shared_ptr<VSARouterHost> host_;
};
