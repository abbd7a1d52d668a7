#pragma once
// Tolerant goldens of the money screens: the whole window at scale 1,
// held against a picture under tests/golden/money/. Unlike
// PC_EXPECT_GOLDEN this never skips the rest of the test: a rewritten
// golden or missing fonts only leave a note, so the checks that follow
// the picture still run.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "Render/Renderer.h"
#include "Testing/Golden/GoldenImage.h"
#include "UIKit/UIWindow.h"

namespace moneygolden {

inline void expectWindow(const Ref<UIWindow>& window, const std::string& name) {
    window->layoutIfNeeded();
    RenderOptions options;
    options.scale = 1;
    auto surface = Renderer::renderWindow(window, options);
    ASSERT_TRUE(surface) << name;
    const auto result = platform::testing::compareWithGolden(
        surface.get(), platform::testing::goldenPath("money/" + name));
    using Outcome = platform::testing::GoldenResult::Outcome;
    if (result.outcome == Outcome::Updated || result.outcome == Outcome::Skipped) {
        ::testing::Test::RecordProperty("golden_" + name, result.message);
        std::printf("[ golden ] %s: %s\n", name.c_str(), result.message.c_str());
        return;
    }
    EXPECT_EQ(result.outcome, Outcome::Matched) << name << ": " << result.message;
}

}  // namespace moneygolden
