#pragma once
// Fixture pieces of the button tests: one-colour images, buttons made in
// one call, and rectangles compared on a pixel grid.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "UIKit/Image/UIImage.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIScreen.h"
#include "platform/Render/RenderTestSupport.h"

namespace buttontest {

using rendertest::RGBA;

inline constexpr auto N = UIControlState::Normal;
inline constexpr auto H = UIControlState::Highlighted;
inline constexpr auto D = UIControlState::Disabled;
inline constexpr auto S = UIControlState::Selected;

// A `width` × `height` pixel image of one colour at `scale`.
inline UIImageRef solid(size_t width, size_t height, RGBA colour, CGFloat scale = 1) {
    return UIImage::imageWithCGImage(rendertest::imageOf(std::vector<std::vector<RGBA>>(
                                         height, std::vector<RGBA>(width, colour))),
                                     scale);
}

inline Ref<UIButton> makeButton(UIButtonType type, CGRect frame) {
    auto b = UIButton::buttonWithType(type);
    b->setFrame(frame);
    return b;
}

inline std::string show(CGRect r) {
    return "(" + std::to_string(r.origin.x) + ", " + std::to_string(r.origin.y) + ", " +
           std::to_string(r.size.width) + ", " + std::to_string(r.size.height) + ")";
}

// Equal within `tolerance` on each of origin and size.
inline ::testing::AssertionResult sameRect(CGRect actual, CGRect expected, CGFloat tolerance) {
    const bool ok = std::abs(actual.origin.x - expected.origin.x) <= tolerance &&
                    std::abs(actual.origin.y - expected.origin.y) <= tolerance &&
                    std::abs(actual.size.width - expected.size.width) <= tolerance &&
                    std::abs(actual.size.height - expected.size.height) <= tolerance;
    if (ok) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << show(actual) << " is not " << show(expected);
}

}  // namespace buttontest
