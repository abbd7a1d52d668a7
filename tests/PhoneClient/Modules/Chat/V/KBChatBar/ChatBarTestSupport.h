#pragma once
// Fixture of the input bar, panel, emoji and parser tests: a key window on
// the virtual clock at a chosen screen (375 × 667 unless a test picks
// another), the repository's resources (emoji table, pictures, fonts), and
// small images made in one call.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Automation/Query.h"
#include "Automation/Waiting.h"
#include "CoreGraphics/CGImage.h"
#include "Render/RenderHooks.h"
#include "UIKit/Image/UIImage.h"
#include "UIKit/Image/UIImageCatalogue.h"
#include "UIKit/UIScreen.h"
#include "platform/UIKit/Controllers/ControllersTestSupport.h"

namespace chatbartest {

class ChatBarTest : public vctest::ControllersTest {
  public:
    void SetUp() override {
        platform::render::install();
        useScreen(platform::Screen375x667);
    }
    void TearDown() override {
        // Every picture a view asked for exists.
        EXPECT_EQ(platform::testing::imageNamedMisses(), std::vector<std::string>{});
    }
    void useScreen(const platform::ScreenPreset& preset) {
        platform::testing::setScreen(preset);
        window->setFrame(UIScreen::mainScreen()->bounds());
        screen = controller("screen");
        screen->view()->setBackgroundColor(UIColor(0.93, 0.95, 0.98, 1));
        show(screen);
    }
    // The screen as a person sees it, the keyboard and panels included.
    bool snapshot(const std::string& file) {
        window->layoutIfNeeded();
        return automation::screenshot(rendertest::outputPath(file));
    }
    static CGRect inWindow(const Ref<UIView>& view) {
        return view->convertRectToView(view->bounds(), nullptr);
    }

    Ref<vctest::LoggingController> screen;
};

// A plain image of one colour, `frames` frames long when above 1.
inline UIImageRef solidImage(int width, int height, size_t frames = 1) {
    std::vector<UIImageRef> images;
    for (size_t i = 0; i < frames; ++i) {
        std::vector<uint32_t> argb(static_cast<size_t>(width * height), 0xff00c0f0u + uint32_t(i));
        images.push_back(UIImage::imageWithCGImage(CGImage::create(
            width, height, std::move(argb), platform::detail::PixelLayout::ARGB32)));
    }
    if (frames == 1) return images.front();
    return UIImage::animatedImageWithImages(images, 0.1 * double(frames));
}

}  // namespace chatbartest
