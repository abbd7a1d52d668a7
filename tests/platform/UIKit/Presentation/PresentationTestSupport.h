#pragma once
// Fixtures of the presentation tests: the logging controllers of the
// controller tests, a window with a presenter "A" at its root, and
// completions that log "completion" into the same list.
#include <functional>

#include "UIKit/UIPresentationController.h"
#include "platform/UIKit/Controllers/ControllersTestSupport.h"

namespace presenttest {

using vctest::Events;
using vctest::Log;
using vctest::LoggingController;

class PresentationTest : public vctest::ControllersTest {
  public:
    void SetUp() override {
        vctest::ControllersTest::SetUp();
        presenter = controller("A");
        show(presenter);
    }
    std::function<void()> logCompletion(const std::string& what = "completion") {
        return [log = log, what] { log->push_back(what); };
    }
    // The window's direct subviews.
    std::vector<Ref<UIView>> windowSubviews() const { return window->subviews(); }
    bool inWindow(const Ref<UIView>& view) const { return view && view->window() == window; }

    Ref<LoggingController> presenter;
};

}  // namespace presenttest
