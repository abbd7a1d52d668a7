#pragma once
// Options of UIView's block animations (UIView::animateWithDuration).
#include <cstdint>

enum UIViewAnimationOptions : uint64_t {
    // Sub-views whose bounds change in the block are laid out inside it, so
    // their new frames animate too.
    UIViewAnimationOptionLayoutSubviews = 1u << 0,
    // Views being animated still take touches.
    UIViewAnimationOptionAllowUserInteraction = 1u << 1,
    // Start from what is on screen (the presentation value) rather than
    // from the old model value.
    UIViewAnimationOptionBeginFromCurrentState = 1u << 2,
    // The curve, two bits.
    UIViewAnimationOptionCurveEaseInOut = 0u << 16,
    UIViewAnimationOptionCurveEaseIn = 1u << 16,
    UIViewAnimationOptionCurveEaseOut = 2u << 16,
    UIViewAnimationOptionCurveLinear = 3u << 16,
    UIViewAnimationOptionTransitionNone = 0u << 20,
};
constexpr UIViewAnimationOptions operator|(UIViewAnimationOptions a, UIViewAnimationOptions b) {
    return static_cast<UIViewAnimationOptions>(static_cast<uint64_t>(a) | static_cast<uint64_t>(b));
}
