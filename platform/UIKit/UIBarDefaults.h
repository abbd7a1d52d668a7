#pragma once
// Sizes of the system's bars that screens rely on without naming them (a
// content frame 64 points down, items 11 points from the edge once the
// spacing extension pulls them in by 11 from the system margin).
#include "CoreGraphics/CGGeometry.h"
#include "UIKit/Graphics/UIColor.h"

namespace platform::uikit {

// The navigation bar's height below the status bar.
inline constexpr CGFloat kNavigationBarHeight = 44;
// The tab bar's height above the bottom safe-area inset.
inline constexpr CGFloat kTabBarHeight = 49;
// From the screen edge to the first bar item, and between items.
inline constexpr CGFloat kBarItemEdgeMargin = 16;
inline constexpr CGFloat kBarItemSpacing = 8;
// Bar items' title font size; the title's is bold at the same size.
inline constexpr CGFloat kBarItemFontSize = 17;
inline constexpr CGFloat kBarTitleFontSize = 17;
// A push or pop slides for this long.
inline constexpr double kNavigationTransitionDuration = 0.35;
// A bar without a bar tint, and how much of the colour a translucent bar
// keeps (the rest shows what lies beneath).
inline UIColor defaultBarColor() {
    return UIColor(0.97, 0.97, 0.97, 1);
}
inline constexpr CGFloat kTranslucentBarAlpha = 0.85;
// A badge: red, white text, at least as wide as it is high.
inline UIColor badgeColor() {
    return UIColor(1, 59.0 / 255.0, 48.0 / 255.0, 1);
}
inline constexpr CGFloat kBadgeHeight = 18;
inline constexpr CGFloat kBadgeFontSize = 13;
// Tab items' title font and their unselected colour.
inline constexpr CGFloat kTabItemFontSize = 10;
inline UIColor tabItemUnselectedColor() {
    return UIColor(0.6, 0.6, 0.6, 1);
}

}  // namespace platform::uikit
