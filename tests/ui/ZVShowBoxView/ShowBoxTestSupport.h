#pragma once
// Fixture of the prompt-box tests: a shown screen in the first window, a
// finger, and the box's parts found the way a person would (by text).
#include <optional>
#include <string>
#include <vector>

#include "Automation/Query.h"
#include "Automation/Typing.h"
#include "platform/UIKit/Controllers/ControllersTestSupport.h"
#include "ui/ZVShowBoxView/ZVShowBoxView.h"

namespace showboxtest {

class ShowBoxTest : public vctest::ControllersTest {
  public:
    void SetUp() override {
        vctest::ControllersTest::SetUp();
        screen = controller("screen");
        show(screen);
    }
    // The box's card: its one direct subview.
    static Ref<UIView> card(const Ref<ZVShowBoxView>& box) { return box->subviews().at(0); }
    // The visible view showing `text`, or nullptr.
    static Ref<UIView> shown(const std::string& text) {
        automation::Query q;
        q.text = text;
        return automation::find(q);
    }
    void tapText(const std::string& text) {
        auto v = shown(text);
        ASSERT_TRUE(v) << "nothing visible shows " << text;
        finger.tap(automation::centreInWindow(v));
    }
    // Adds the box to the first window and records what its closures hear.
    void present(const Ref<ZVShowBoxView>& box) {
        window->addSubview(box);
        box->setBlock([this](const std::string& s) { heard.push_back("block " + s); });
        box->setTextFilelBlock([this](const std::string& s) { heard.push_back("text " + s); });
    }

    Ref<vctest::LoggingController> screen;
    std::vector<std::string> heard;
};

}  // namespace showboxtest
