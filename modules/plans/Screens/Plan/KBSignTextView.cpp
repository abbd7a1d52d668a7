/*
 * Paints a slanted band and a bold text along it straight into the view's context. Colours, font
 * size and corner are plain fields read at draw time, while setText also marks the view for
 * redraw. Both initWithFrame and awakeFromNib reset the fields other than bgColor, so an owner
 * sets its looks afterwards.
 */
#include "modules/plans/Screens/Plan/KBSignTextView.h"

#include <cmath>

#include "CoreGraphics/CGContext.h"
#include "UIKit/Graphics/UIBezierPath.h"
#include "UIKit/Graphics/UIGraphics.h"
#include "UIKit/Text/UIFont.h"
#include "UIKit/UILabel.h"

void KBSignTextView::setDefaults() {
    directionType = 1;
    setBackgroundColor(UIColor::clearColor());
    textColor = UIColor::whiteColor();
    textFont = 8;
}

void KBSignTextView::initWithFrame(CGRect frame) {
    UIView::initWithFrame(frame);
    setDefaults();
}

void KBSignTextView::awakeFromNib() {
    UIView::awakeFromNib();
    setDefaults();
}

void KBSignTextView::setText(const std::string& text) {
    text_ = text;
    setNeedsDisplay();
}

void KBSignTextView::drawRect(CGRect rect) {
    const CGFloat w = bounds().size.width, h = bounds().size.height;
    CGContextRef c = UIGraphicsGetCurrentContext();
    if (!c) return;
    UIColor::clearColor().setStroke();
    auto band = UIBezierPath::bezierPath();
    CGFloat tx, ty, angle;
    if (directionType == 1) {
        band->moveToPoint(CGPointMake(w / 2, 0));
        band->addLineToPoint(CGPointMake(w, h / 2));
        band->addLineToPoint(CGPointMake(w, h));
        band->addLineToPoint(CGPointMake(0, 0));
        // Puts the text on the band's middle line. At 70 × 70 the text's centre (35, 35) turns to
        // about (0, 49.5) and shifts by (45.5, -21) to (45.5, 28.5); the band's middle there is y
        // = 45.5 - 17.5 = 28.
        tx = 0.65 * w, ty = -0.3 * h, angle = M_PI / 4;
    } else {
        band->moveToPoint(CGPointMake(w / 2, 0));
        band->addLineToPoint(CGPointMake(w, 0));
        band->addLineToPoint(CGPointMake(0, h));
        band->addLineToPoint(CGPointMake(0, h / 2));
        tx = -0.3 * w, ty = 0.35 * h, angle = -M_PI / 4;
    }
    band->closePath();
    bgColor.setFill();
    band->fill();
    CGContextSaveGState(c);
    // Shift before turn, so the offset counts along the view's own axes and not the rotated ones.
    CGContextTranslateCTM(c, tx, ty);
    CGContextRotateCTM(c, angle);
    // Serves only to draw the text; it is not added to the view.
    auto label = alloc<UILabel>();
    label->initWithFrame(CGRectMake(0, 0, w, h / 2));
    label->setText(text_);
    label->setTextColor(textColor);
    label->setTextAlignment(NSTextAlignment::Center);
    label->setFont(UIFont::boldSystemFontOfSize(textFont));
    label->drawTextInRect(CGRectMake(0, 0, w, h));
    CGContextRestoreGState(c);
}
