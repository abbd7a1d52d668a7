#pragma once
// Fixture of the banner, presentation, alert and error-overlay tests: a
// shown screen in a key window on the virtual clock at a chosen screen
// preset, a finger, and views found the way a person would (by text).
#include <string>

#include "Automation/Query.h"
#include "UIKit/UIScreen.h"
#include "platform/UIKit/Controllers/ControllersTestSupport.h"

namespace presentwidgets {

class WidgetsTest : public vctest::ControllersTest {
  public:
    void SetUp() override { useScreen(platform::Screen375x667); }
    // Switches the screen and lays the window and a fresh screen out on it.
    void useScreen(const platform::ScreenPreset& preset) {
        platform::testing::setScreen(preset);
        window->setFrame(UIScreen::mainScreen()->bounds());
        screen = controller("screen");
        screen->view()->setBackgroundColor(UIColor(0.93, 0.95, 0.98, 1));
        show(screen);
    }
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
    bool snapshot(const std::string& file) {
        window->layoutIfNeeded();
        return window->snapshotPNG(rendertest::outputPath(file));
    }
    // A view's frame in window coordinates.
    static CGRect inWindow(const Ref<UIView>& view) {
        return view->convertRectToView(view->bounds(), nullptr);
    }

    Ref<vctest::LoggingController> screen;
};

}  // namespace presentwidgets
