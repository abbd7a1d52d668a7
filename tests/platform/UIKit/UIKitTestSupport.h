#pragma once
// Fixtures shared by the UIKit tests: a harness per test, views made in one
// call, a view that logs its hooks, and running code off the main thread.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Core/NSAssertionHandler.h"
#include "Testing/Harness.h"
#include "UIKit/UIView.h"
#include "UIKit/UIWindow.h"

namespace uikittest {

using Log = std::shared_ptr<std::vector<std::string>>;

template <class T = UIView>
Ref<T> makeView(CGRect frame, std::string name = {}) {
    auto v = alloc<T>();
    v->initWithFrame(frame);
    if (!name.empty()) v->setAccessibilityIdentifier(std::move(name));
    return v;
}

inline std::string nameOf(const Ref<UIView>& v) {
    return v ? v->accessibilityIdentifier() : std::string("nil");
}

// Records every tree hook as "<view>.<hook>(<argument>)"; views are named by
// their accessibility identifier.
class HookView : public UIView {
    PF_CLASS(HookView, UIView)
  public:
    Log log = std::make_shared<std::vector<std::string>>();

    void willMoveToSuperview(const Ref<UIView>& s) override {
        add("willMoveToSuperview(" + nameOf(s) + ")");
    }
    void didMoveToSuperview() override { add("didMoveToSuperview"); }
    void willMoveToWindow(const Ref<UIWindow>& w) override {
        add("willMoveToWindow(" + nameOf(w) + ")");
    }
    void didMoveToWindow() override { add("didMoveToWindow"); }
    void didAddSubview(const Ref<UIView>& s) override { add("didAddSubview(" + nameOf(s) + ")"); }
    void willRemoveSubview(const Ref<UIView>& s) override {
        add("willRemoveSubview(" + nameOf(s) + ")");
    }
    void layoutSubviews() override { add("layoutSubviews"); }

  private:
    void add(const std::string& what) { log->push_back(accessibilityIdentifier() + "." + what); }
};

class UIKitTest : public ::testing::Test {
  protected:
    // Runs `fn` on a second thread and waits for it.
    template <class Fn>
    static void offMain(Fn fn) {
        std::thread t(fn);
        t.join();
    }
    // The assertion failures recorded so far, cleared so the harness does
    // not report them.
    static std::vector<std::string> takeFailures() {
        std::vector<std::string> out;
        for (const auto& f : NSAssertionHandler::current().recordedFailures())
            out.push_back(f.description);
        NSAssertionHandler::current().clearRecorded();
        return out;
    }
    static Ref<UIWindow> makeWindow(CGRect frame, std::string name = "W") {
        return makeView<UIWindow>(frame, std::move(name));
    }

    platform::testing::Harness harness;
};

}  // namespace uikittest
