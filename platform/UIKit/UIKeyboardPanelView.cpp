#include "UIKit/UIKeyboardPanelView.h"

#include <algorithm>

#include "UIKit/Graphics/UIBezierPath.h"
#include "UIKit/UIKitDefaults.h"

void UIKeyboardPanelView::initWithFrame(CGRect frame) {
    UIView::initWithFrame(frame);
    setBackgroundColor(platform::uikit::keyboardPanelColor());
    setContentMode(UIViewContentMode::Redraw);
}

void UIKeyboardPanelView::drawRect(CGRect rect) {
    // Four rows of keys (10, 9, 9 and a space bar row) in the upper part of
    // the panel; the rest is the margin a phone leaves below its keys.
    const CGRect b = bounds();
    const CGFloat rowHeight = std::min<CGFloat>(42, (b.size.height - 8) / 4 - 12);
    if (rowHeight <= 4) return;
    const CGFloat gap = 6;
    const CGFloat keyWidth = (b.size.width - gap * 11) / 10;
    if (keyWidth <= 4) return;
    platform::uikit::keyboardKeyColor().setFill();
    const int keysInRow[] = {10, 9, 9, 0};
    for (int row = 0; row < 4; ++row) {
        const CGFloat y = b.origin.y + 8 + row * (rowHeight + 12);
        if (keysInRow[row] == 0) {
            // The space bar: half the width, centred.
            const CGRect space = CGRectMake(b.size.width / 4, y, b.size.width / 2, rowHeight);
            UIBezierPath::bezierPathWithRoundedRect(space, 5)->fill();
            continue;
        }
        const int n = keysInRow[row];
        const CGFloat rowWidth = n * keyWidth + (n - 1) * gap;
        CGFloat x = b.origin.x + (b.size.width - rowWidth) / 2;
        for (int k = 0; k < n; ++k, x += keyWidth + gap)
            UIBezierPath::bezierPathWithRoundedRect(CGRectMake(x, y, keyWidth, rowHeight), 5)
                ->fill();
    }
}
