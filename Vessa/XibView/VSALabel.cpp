/*
 * Keeps text off the edges by shrinking the drawing rectangle and growing the natural size by the
 * same four insets, so both overrides must change together.
 */
#include "Vessa/XibView/VSALabel.h"

void VSALabel::drawTextInRect(CGRect rect) {
    UILabel::drawTextInRect(CGRectMake(rect.origin.x + insetLeft_, rect.origin.y + insetTop_,
                                       rect.size.width - (insetLeft_ + insetRight_),
                                       rect.size.height - (insetTop_ + insetBottom_)));
}

CGSize VSALabel::intrinsicContentSize() const {
    const CGSize size = UILabel::intrinsicContentSize();
    // With left and right insets of 8, text 100 wide asks for 116.
    return CGSizeMake(size.width + insetLeft_ + insetRight_,
                      size.height + insetTop_ + insetBottom_);
}
