#pragma once
// Platform defaults the system's code relies on without naming them, kept in
// one place so each has a reason beside it.
#include "UIKit/Graphics/UIColor.h"

namespace platform::uikit {

// The tint a view uses when neither it nor an ancestor sets one: the
// light-appearance system blue that buttons and bar items show.
inline UIColor defaultTintColor() {
    return UIColor(0, 122.0 / 255.0, 1, 1);
}

// Views fainter than this are invisible to touches.
inline constexpr CGFloat kHitTestMinimumAlpha = 0.01;

}  // namespace platform::uikit
