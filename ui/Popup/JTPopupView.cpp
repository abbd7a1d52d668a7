/*
 * Builds a bottom sheet of choice buttons and animates it in and out on top of the base popup's
 * show and close steps. initWithTitle lays everything out below the screen's bottom edge, show
 * registers the sheet and slides it up, and both a button tap and a tap on the back view end in
 * dismiss. The separators are not views: initWithTitle records their heights in drawArray_ and
 * drawRect strokes them later.
 */
#include "ui/Popup/JTPopupView.h"

#include "Core/MainThreadChecker.h"
#include "CoreGraphics/CGContext.h"
#include "Dispatch/Dispatch.h"
#include "QuartzCore/CAShapeLayer.h"
#include "UIKit/Graphics/UIBezierPath.h"
#include "UIKit/Graphics/UIGraphics.h"
#include "UIKit/Text/UIFont.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UITapGestureRecognizer.h"
#include "ui/RXUIManage/RXUIManage.h"

namespace {
// The bottom inset the sheet grows by: only on a notched screen.
CGFloat bottomInset() {
    auto metrics = RXUIManage::sharedManager();
    return metrics->isHairHead() ? metrics->safeAreaInset().bottom : 0;
}
}  // namespace

void JTPopupView::initWithTitle(std::string title, std::vector<std::string> titles) {
    // The base initialiser must run first because it creates the back view used below; the real
    // frame follows once the number of titles is known.
    JTPopViewManagerBaseView::initWithFrame(CGRectZero);
    title_ = std::move(title);
    titleArray_ = std::move(titles);
    drawArray_.clear();

    const int64_t n = int64_t(titleArray_.size());
    // Three titles give 49 × 3 − 1 = 146 points, before any bottom inset is added.
    popHeight_ = double(49 * n - 1);

    const CGRect screen = UIScreen::mainScreen()->bounds();
    const CGFloat w = screen.size.width;
    const CGFloat h = screen.size.height;
    const CGFloat sheetHeight = CGFloat(popHeight_) + bottomInset();
    setBackgroundColor(UIColor::whiteColor());
    // The sheet's top edge sits exactly on the screen's bottom edge, so show and dismiss only have
    // to change the y origin.
    setFrame(CGRectMake(0, h, w, sheetHeight));

    auto self = std::static_pointer_cast<JTPopupView>(shared_from_this());
    for (int64_t i = 0; i < n; ++i) {
        auto button = UIButton::buttonWithType(UIButtonType::Custom);
        button->setTitle(titleArray_[size_t(i)], UIControlState::Normal);
        button->setTitleColor(UIColor::blackColor(), UIControlState::Normal);
        button->titleLabel()->setFont(UIFont::systemFontOfSize(kFontSize));
        button->setBackgroundColor(UIColor::clearColor());
        // Each button starts one point below its separator: for index 2 the line is at 98 and the
        // button at 99.
        button->setFrame(CGRectMake(0, kRowPitch * CGFloat(i) + 1, w, kButtonHeight));
        // The tag carries the index that buttonPress later reports.
        button->setTag(i);
        button->addTarget(self, &JTPopupView::buttonPress, UIControlEvents::TouchUpInside);
        addSubview(button);
        drawArray_.push_back(float(kRowPitch * CGFloat(i)));
    }

    backView()->setBackgroundColor(UIColor::clearColor());
    auto tap = alloc<UITapGestureRecognizer>();
    tap->initWithTarget(self, &JTPopupView::dismiss);
    backView()->addGestureRecognizer(tap);

    // A layer mask uses the sheet's own coordinates, hence the zero origin. It spans the inset as
    // well, since whatever lies outside the mask is not drawn.
    const CGRect maskRect = CGRectMake(0, 0, w, sheetHeight);
    auto mask = alloc<CAShapeLayer>();
    mask->setFrame(maskRect);
    mask->setPath(UIBezierPath::bezierPathWithRoundedRect(
                      maskRect, UIRectCorner(UIRectCornerTopLeft | UIRectCornerTopRight),
                      CGSizeMake(kCornerRadius, kCornerRadius))
                      ->CGPath());
    layer()->setMask(mask);
}

void JTPopupView::show() {
    if (PF_REQUIRE_MAIN("JTPopupView.show")) return;
    // The sheet has to be in the window before the animation starts, otherwise there would be no
    // slide to see.
    jt_showPopView();
    const CGFloat h = UIScreen::mainScreen()->bounds().size.height;
    auto self = std::static_pointer_cast<JTPopupView>(shared_from_this());
    UIView::animateWithDuration(kAnimationDuration, [self, h] {
        self->backView()->setBackgroundColor(UIColor::colorWithWhite(0, 0.4));
        CGRect f = self->frame();
        // On an 800-point screen a 146-point sheet comes to rest at y = 654, flush with the bottom
        // edge.
        f.origin.y = h - f.size.height;
        self->setFrame(f);
    });
}

void JTPopupView::dismiss() {
    if (PF_REQUIRE_MAIN("JTPopupView.dismiss")) return;
    const CGFloat h = UIScreen::mainScreen()->bounds().size.height;
    auto self = std::static_pointer_cast<JTPopupView>(shared_from_this());
    UIView::animateWithDuration(kAnimationDuration, [self, h] {
        self->backView()->setBackgroundColor(UIColor::clearColor());
        CGRect f = self->frame();
        f.origin.y = h;
        self->setFrame(f);
    });
    // The close waits as long as the slide lasts, because jt_closePopView removes the views at
    // once and would cut the animation short. The captured self keeps the sheet alive until then.
    dispatch_after(dispatch_time(DISPATCH_TIME_NOW, int64_t(kAnimationDuration * NSEC_PER_SEC)),
                   dispatch_get_main_queue(), [self] { self->jt_closePopView(); });
}

void JTPopupView::buttonPress(UIButton* button) {
    // The block runs before the sheet starts to slide away. A null button or an unset block skips
    // the report, but the sheet is still dismissed.
    if (buttonPressedBlock_ && button) buttonPressedBlock_(button->tag());
    dismiss();
}

void JTPopupView::drawRect(CGRect rect) {
    UIView::drawRect(rect);
    CGContextRef context = UIGraphicsGetCurrentContext();
    if (!context) return;
    const CGFloat scale = UIScreen::mainScreen()->scale();
    const CGFloat w = UIScreen::mainScreen()->bounds().size.width;
    CGContextSetLineWidth(context, 1 / scale);
    CGContextSetStrokeColorWithColor(
        context, UIColor::colorWithRed(239 / 255.0, 239 / 255.0, 244 / 255.0, 1).CGColor());
    // Titles and line positions can be replaced separately through their setters, so the loop
    // stops at the shorter of the two.
    for (size_t i = 0; i < titleArray_.size() && i < drawArray_.size(); ++i) {
        const CGFloat y = drawArray_[i];
        drawLineFrom(CGPointMake(0, y), CGPointMake(w, y), context);
    }
}

void JTPopupView::drawLineFrom(CGPoint from, CGPoint to, const CGContextRef& context) {
    // A stroke is centred on its path. At scale 2 the line is 0.5 points wide and moves down by
    // 0.25, so a separator at y = 49 fills 49 to 49.5.
    const CGFloat half = 1 / UIScreen::mainScreen()->scale() / 2;
    CGContextSetLineCap(context, CGLineCap::Square);
    CGContextBeginPath(context);
    CGContextMoveToPoint(context, from.x, from.y + half);
    CGContextAddLineToPoint(context, to.x, to.y + half);
    CGContextStrokePath(context);
}
