#pragma once
// Fixture of the popup tests: a screen inside a navigation controller in a
// shown key window at 375 × 667 (20-point status bar, 44-point bar), a
// finger, parts found the way a person would (by text), and a recorder of
// the warnings the popups log.
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Automation/Query.h"
#include "Kits/Logging/LogFacade.h"
#include "platform/UIKit/Controllers/ControllersTestSupport.h"

namespace popuptest {

// Keeps every logged line's text.
class LogRecorder : public kits::Logger {
  public:
    void logMessage(const kits::LogMessage& message) override {
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.push_back(message.text);
    }
    std::vector<std::string> lines() {
        kits::LogFacade::shared().flush();
        std::lock_guard<std::mutex> lock(mutex_);
        return lines_;
    }

  private:
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

class PopupTest : public vctest::ControllersTest {
  public:
    void SetUp() override {
        vctest::ControllersTest::SetUp();
        screen = controller("screen");
        nav = navigation(screen);
        show(nav);
        kits::LogFacade::shared().addLogger(recorder);
    }
    void TearDown() override {
        kits::LogFacade::shared().removeLogger(recorder);
        vctest::ControllersTest::TearDown();
    }
    // The view showing `text` (visible only, unless said), or nullptr.
    static Ref<UIView> shown(const std::string& text, bool visibleOnly = true) {
        automation::Query q;
        q.text = text;
        q.visibleOnly = visibleOnly;
        return automation::find(q);
    }
    void tapAt(CGPoint point) { finger.tap(point); }
    void tapText(const std::string& text, bool visibleOnly = true) {
        auto v = shown(text, visibleOnly);
        ASSERT_TRUE(v) << "nothing shows " << text;
        finger.tap(automation::centreInWindow(v));
    }

    Ref<vctest::LoggingController> screen;
    Ref<UINavigationController> nav;
    std::shared_ptr<LogRecorder> recorder = std::make_shared<LogRecorder>();
};

inline void expectRect(CGRect actual, CGRect expected, double tolerance = 1e-6) {
    EXPECT_NEAR(actual.origin.x, expected.origin.x, tolerance);
    EXPECT_NEAR(actual.origin.y, expected.origin.y, tolerance);
    EXPECT_NEAR(actual.size.width, expected.size.width, tolerance);
    EXPECT_NEAR(actual.size.height, expected.size.height, tolerance);
}

}  // namespace popuptest
