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

// Touch thresholds of the system's recognisers and controls: how far a
// finger may wander and still tap, how long the second tap of a double tap
// may lag, when a press becomes long, how far a pan must travel, and how
// much recent movement a pan's velocity reflects.
inline constexpr CGFloat kTapAllowableMovement = 10;
inline constexpr double kDoubleTapInterval = 0.3;
inline constexpr double kLongPressMinimumDuration = 0.5;
inline constexpr CGFloat kLongPressAllowableMovement = 10;
inline constexpr CGFloat kPanRecognitionDistance = 10;
inline constexpr double kPanVelocityWindow = 0.1;

// The keyboard slides in and out in a quarter second along the curve the
// system reports as 7; screens animate their own bars with both values.
inline constexpr double kKeyboardAnimationDuration = 0.25;
inline constexpr int kKeyboardAnimationCurve = 7;
// The keyboard's window floats above every window the app makes, alerts
// included, as the system's does.
inline constexpr CGFloat kKeyboardWindowLevel = 10000000;
// The standard keyboard's light-appearance panel and key colours.
inline UIColor keyboardPanelColor() {
    return UIColor(209.0 / 255.0, 213.0 / 255.0, 219.0 / 255.0, 1);
}
inline UIColor keyboardKeyColor() {
    return UIColor(1, 1, 1, 1);
}

// Text inputs: the caret is a 2-point bar in the tint colour; an empty
// field shows its placeholder in the system's light grey; a rounded-rect
// field keeps its text 7 points from its sides inside a 5-point corner and
// a hairline grey border; line and bezel borders keep 2 points.
inline constexpr CGFloat kCaretWidth = 2;
inline UIColor placeholderColor() {
    return UIColor(199.0 / 255.0, 199.0 / 255.0, 205.0 / 255.0, 1);
}
inline constexpr CGFloat kRoundedRectTextInset = 7;
inline constexpr CGFloat kRoundedRectCornerRadius = 5;
inline constexpr CGFloat kLineBorderTextInset = 2;
inline UIColor roundedRectBorderColor() {
    return UIColor(204.0 / 255.0, 204.0 / 255.0, 204.0 / 255.0, 1);
}
// A secure field draws one of these per character.
inline constexpr const char* kSecureTextDot = "\u2022";
// A text view keeps its text 8 points from its top and bottom and pads each
// line 5 points on either side, so the caret never touches the edge.
inline constexpr CGFloat kTextViewInsetTopBottom = 8;
inline constexpr CGFloat kTextViewLineFragmentPadding = 5;

}  // namespace platform::uikit

namespace platform::uikit {

// A flow layout nobody configured places 50 × 50 items 10 points apart.
inline constexpr CGFloat kFlowLayoutItemSide = 50;
inline constexpr CGFloat kFlowLayoutSpacing = 10;

}  // namespace platform::uikit
