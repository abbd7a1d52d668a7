/*
 * Shrinks a rectangle by edge insets: left 10 and right 5 turn width 100 into 85.
 */
#include "UIKit/Graphics/UIGeometry.h"

CGRect UIEdgeInsetsInsetRect(CGRect rect, UIEdgeInsets insets) {
    rect.origin.x += insets.left;
    rect.origin.y += insets.top;
    rect.size.width -= insets.left + insets.right;
    rect.size.height -= insets.top + insets.bottom;
    return rect;
}
