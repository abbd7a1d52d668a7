#pragma once
// Fixtures for touch tests: a window on the virtual clock, a finger that
// waits by advancing that clock, views and recognisers that log what they
// hear into one shared list, so a test can compare whole sequences.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Automation/Automation.h"
#include "Core/Clock.h"
#include "Core/NSAssertionHandler.h"
#include "UIKit/UIApplication.h"
#include "Testing/Harness.h"
#include "UIKit/UIGestureRecognizer.h"
#include "UIKit/UITouch.h"
#include "UIKit/UIView.h"
#include "UIKit/UIWindow.h"

namespace touchtest {

using Log = std::shared_ptr<std::vector<std::string>>;

inline Log makeLog() {
    return std::make_shared<std::vector<std::string>>();
}

// Logs "<id>.began" … for every touch it gets.
class LoggingView : public UIView {
    PF_CLASS(LoggingView, UIView)
  public:
    Log log;
    void touchesBegan(const std::vector<Ref<UITouch>>&, UIEvent*) override { add("began"); }
    void touchesMoved(const std::vector<Ref<UITouch>>&, UIEvent*) override { add("moved"); }
    void touchesEnded(const std::vector<Ref<UITouch>>&, UIEvent*) override { add("ended"); }
    void touchesCancelled(const std::vector<Ref<UITouch>>&, UIEvent*) override { add("cancelled"); }

  private:
    void add(const char* what) {
        if (log) log->push_back(accessibilityIdentifier() + "." + what);
    }
};

inline const char* stateName(UIGestureRecognizerState s) {
    switch (s) {
        case UIGestureRecognizerState::Possible:
            return "possible";
        case UIGestureRecognizerState::Began:
            return "began";
        case UIGestureRecognizerState::Changed:
            return "changed";
        case UIGestureRecognizerState::Ended:
            return "ended";
        case UIGestureRecognizerState::Cancelled:
            return "cancelled";
        case UIGestureRecognizerState::Failed:
            return "failed";
    }
    return "?";
}

// An action target: logs "<name>:<state>" at each action, with the virtual
// time of the call when asked.
class ActionLog : public NSObject {
    PF_CLASS(ActionLog, NSObject)
  public:
    Log log;
    std::string name;
    std::vector<double> times;
    void fired(UIGestureRecognizer* r) {
        log->push_back(name + ":" + stateName(r->state()));
        times.push_back(static_cast<double>(platform::clock().monotonicNs()) / 1e9);
    }
};

inline double nowSeconds() {
    return static_cast<double>(platform::clock().monotonicNs()) / 1e9;
}

class TouchTest : public ::testing::Test {
  protected:
    static Ref<UIWindow> makeWindow() {
        auto w = alloc<UIWindow>();
        w->initWithFrame(CGRectMake(0, 0, 320, 480));
        w->makeKeyAndVisible();
        return w;
    }
    // A recogniser of class R on `view` whose actions log as "<name>:<state>".
    template <class R>
    Ref<R> attach(const Ref<UIView>& view, const std::string& name) {
        auto target = alloc<ActionLog>();
        target->log = log;
        target->name = name;
        // Recognisers hold their targets weakly.
        targets.push_back(target);
        auto r = alloc<R>();
        r->initWithTarget(target, &ActionLog::fired);
        view->addGestureRecognizer(r);
        return r;
    }
    // When the actions of the recogniser named `name` ran.
    const std::vector<double>& actionTimes(const std::string& name) const {
        for (const auto& t : targets)
            if (t->name == name) return t->times;
        static const std::vector<double> none;
        return none;
    }
    template <class T = LoggingView>
    Ref<T> addView(const Ref<UIView>& parent, CGRect frame, const std::string& name) {
        auto v = alloc<T>();
        v->initWithFrame(frame);
        v->setAccessibilityIdentifier(name);
        if constexpr (std::is_base_of_v<LoggingView, T>) v->log = log;
        parent->addSubview(v);
        return v;
    }

    platform::testing::Harness harness;
    Log log = makeLog();
    Ref<UIWindow> window = makeWindow();
    std::vector<Ref<ActionLog>> targets;
    platform::Automation finger{window, [](double s) { platform::testing::advance(s); }};
};

}  // namespace touchtest
