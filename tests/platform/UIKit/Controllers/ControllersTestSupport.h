#pragma once
// Fixtures of the view controller tests: controllers and a navigation
// delegate that write what they hear into one shared list, so a test
// compares whole sequences; a shown window on the virtual clock; a finger
// that waits by advancing that clock; and the renderer's resources for the
// picture checks.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Automation/Automation.h"
#include "Testing/Harness.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UITabBarController.h"
#include "UIKit/UIView.h"
#include "UIKit/UIWindow.h"
#include "platform/Render/RenderTestSupport.h"

namespace vctest {

using Log = std::shared_ptr<std::vector<std::string>>;
using Events = std::vector<std::string>;

// Logs "<name>.<callback>" for its life cycle.
class LoggingController : public UIViewController {
    PF_CLASS(LoggingController, UIViewController)
  public:
    Log log;
    std::string name;

    void viewDidLoad() override {
        UIViewController::viewDidLoad();
        add("viewDidLoad");
    }
    void viewWillAppear(bool animated) override {
        UIViewController::viewWillAppear(animated);
        add("willAppear");
    }
    void viewDidAppear(bool animated) override {
        UIViewController::viewDidAppear(animated);
        add("didAppear");
    }
    void viewWillDisappear(bool animated) override {
        UIViewController::viewWillDisappear(animated);
        add("willDisappear");
    }
    void viewDidDisappear(bool animated) override {
        UIViewController::viewDidDisappear(animated);
        add("didDisappear");
    }

  private:
    void add(const char* what) {
        if (log) log->push_back(name + "." + what);
    }
};

// Logs "delegate.willShow(<name>)" and "delegate.didShow(<name>)".
class LoggingNavigationDelegate : public NSObject, public UINavigationControllerDelegate {
    PF_CLASS(LoggingNavigationDelegate, NSObject)
  public:
    Log log;
    void willShowViewController(UINavigationController&, const Ref<UIViewController>& vc,
                                bool) override {
        log->push_back("delegate.willShow(" + nameOf(vc) + ")");
    }
    void didShowViewController(UINavigationController&, const Ref<UIViewController>& vc,
                               bool) override {
        log->push_back("delegate.didShow(" + nameOf(vc) + ")");
    }
    static std::string nameOf(const Ref<UIViewController>& vc) {
        auto logging = std::dynamic_pointer_cast<LoggingController>(vc);
        return logging ? logging->name : std::string("?");
    }
};

class ControllersTest : public rendertest::RenderTest {
  public:
    static Ref<UIWindow> makeWindow() {
        auto w = alloc<UIWindow>();
        w->init();
        w->makeKeyAndVisible();
        return w;
    }

    Ref<LoggingController> controller(const std::string& name) {
        auto vc = alloc<LoggingController>();
        vc->init();
        vc->log = log;
        vc->name = name;
        vc->setTitle(name);
        return vc;
    }
    Ref<UINavigationController> navigation(const Ref<UIViewController>& root) {
        auto nav = alloc<UINavigationController>();
        nav->initWithRootViewController(root);
        return nav;
    }
    // Puts `root` in the window, lets everything settle, and forgets what
    // was logged so far.
    void show(const Ref<UIViewController>& root) {
        window->setRootViewController(root);
        settle();
        log->clear();
    }
    void settle(double seconds = 1) {
        platform::testing::advance(seconds);
        window->layoutIfNeeded();
    }
    Events events() const { return *log; }
    // The centre of `view` in window coordinates.
    CGPoint centerOf(const Ref<UIView>& view) const {
        const CGRect r = view->convertRectToView(view->bounds(), nullptr);
        return CGPointMake(CGRectGetMidX(r), CGRectGetMidY(r));
    }

    Log log = std::make_shared<std::vector<std::string>>();
    Ref<UIWindow> window = makeWindow();
    platform::Automation finger{window, [](double s) { platform::testing::advance(s); }};
};

}  // namespace vctest
