/*
 * Draws the menu's body and arrow in drawRect and fills a clear content view with a button and an
 * XYMenuItem for each title. setImagesArr is the main entry: it stores the direction, the type and
 * the lists, rebuilds the rows from them and asks for a redraw. Rows and drawing both depend on
 * the direction, so the two have to be refreshed together. A tap goes from the row's button to
 * btnAction, which turns the tag into a row number for the stored block.
 */
#include "ui/Popup/XYMenuView.h"

#include "Core/MainThreadChecker.h"
#include <algorithm>

#include "CoreGraphics/CGContext.h"
#include "QuartzCore/CALayer.h"
#include "UIKit/Graphics/UIBezierPath.h"
#include "UIKit/Graphics/UIGraphics.h"
#include "UIKit/Image/UIImageGraphics.h"
#include "ui/Category/UIColorHex.h"
#include "ui/Popup/XYMenuItem.h"

void XYMenuView::initWithFrame(CGRect frame) {
    UIView::initWithFrame(frame);
    setBackgroundColor(UIColor::clearColor());
    layer()->setShadowColor(UIColor::blackColor().CGColor());
    layer()->setShadowOpacity(1);
    layer()->setShadowRadius(2);
    layer()->setShadowOffset(CGSizeMake(1, 1));
    contentView()->setFrame(frame);
    addSubview(contentView());
}

const Ref<UIView>& XYMenuView::contentView() {
    if (!contentView_) {
        contentView_ = alloc<UIView>();
        contentView_->initWithFrame(CGRectZero);
        contentView_->setUserInteractionEnabled(true);
        contentView_->setBackgroundColor(UIColor::clearColor());
        contentView_->setAutoresizesSubviews(true);
    }
    return contentView_;
}

void XYMenuView::setImagesArr(std::vector<std::string> images, std::vector<std::string> titles,
                              CGRect rect, uint64_t menuType, bool isDown, ItemClickBlock block) {
    // When the main-thread check fails, nothing is stored and the current menu stays as it was.
    if (PF_REQUIRE_MAIN("XYMenuView.setImagesArr")) return;
    isDown_ = isDown;
    menuType_ = menuType;
    imagesArr_ = std::move(images);
    titlesArr_ = std::move(titles);
    // Has to follow the assignments above: the layout reads both lists and the direction from the
    // fields, not from parameters.
    setMenuItemsWithRect(rect);
    // An empty block leaves the earlier one in place, so the rows can be refreshed without losing
    // the handler.
    if (block) itemClickBlock_ = std::move(block);
    setNeedsDisplay();
}

void XYMenuView::setMenuItemsWithRect(CGRect rect) {
    const Ref<UIView>& content = contentView();
    // Works on its own copy of the list, because each removal changes the content view's list
    // while the loop is running.
    const std::vector<Ref<UIView>> old = content->subviews();
    for (const auto& v : old) v->removeFromSuperview();

    const size_t n = titlesArr_.size();
    // With no titles the menu stays empty, and the division below never sees a zero count.
    if (n == 0) return;
    const CGFloat w = rect.size.width;
    // The arrow's band is taken off before the height is shared out. A rect 130 high with 3 titles
    // gives rows of 40, starting at 10, 50 and 90 when the arrow is on top, or at 0, 40 and 80
    // when it is at the bottom.
    const CGFloat r = (rect.size.height - kArrowBand) / CGFloat(n);
    auto self = std::static_pointer_cast<XYMenuView>(shared_from_this());
    for (size_t i = 0; i < n; ++i) {
        const CGFloat top = CGFloat(i) * r + (isDown_ ? kArrowBand : 0);
        const CGRect row = CGRectMake(0, top, w, r);

        auto button = UIButton::buttonWithType(UIButtonType::Custom);
        button->setBackgroundColor(UIColor::clearColor());
        button->setTag(kTagBase + 1 + int64_t(i));
        button->addTarget(self, &XYMenuView::btnAction, UIControlEvents::TouchUpInside);
        content->addSubview(button);

        auto item = alloc<XYMenuItem>();
        // The titles decide the number of rows: a missing icon becomes an empty name instead of a
        // read past the end, and surplus icons are ignored.
        item->initWithIconName(i < imagesArr_.size() ? imagesArr_[i] : std::string(),
                               titlesArr_[i]);
        // The item lies over its button, so it has to refuse touches for them to reach the button
        // underneath.
        item->setUserInteractionEnabled(false);
        content->addSubview(item);
        item->setUpViewsWithRect(row);
        button->setFrame(row);

        // Lines go only between rows, so the first row has none above it. With r = 45 and w = 120
        // the line starts at x = 11 and is 98 wide, leaving 11 points free on both sides.
        if (i > 0) {
            auto separator = alloc<CALayer>();
            separator->setCornerRadius(0.5);
            separator->setBackgroundColor(UIColor::colorWithWhite(0.7, 1).CGColor());
            separator->setFrame(CGRectMake(r / 3 - 4, top - 1, w - 2 * r / 3 + 8, 0.5));
            content->layer()->addSublayer(separator);
        }
        // Comes after the button's frame is set, since the image is made to that size.
        button->setBackgroundImage(buttonHighlightedImageWithSize(button->frame().size),
                                   UIControlState::Highlighted);
    }
}

void XYMenuView::showContentView() {
    contentView()->setHidden(false);
    // Replaces the frame given at creation, so the rows start at this view's own origin and follow
    // its current size.
    contentView_->setFrame(bounds());
}

void XYMenuView::hideContentView() {
    contentView()->setHidden(true);
}

void XYMenuView::btnAction(UIButton* button) {
    // A tag of 1003 gives the block 3, the third row.
    if (itemClickBlock_ && button) itemClickBlock_(button->tag() - kTagBase);
}

UIImageRef XYMenuView::buttonHighlightedImageWithSize(CGSize size) {
    UIGraphicsBeginImageContextWithOptions(size, true, 0);
    if (!UIGraphicsGetCurrentContext()) return nullptr;
    UIColor::colorWithWhite(0.3, 1).setFill();
    UIBezierPath::bezierPathWithRoundedRect(CGRectMake(0, 0, size.width, size.height),
                                            kCornerRadius)
        ->fill();
    // The image is read from the current context, so it has to be taken before that context is
    // ended.
    UIImageRef image = UIGraphicsGetUIImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    return image;
}

// The arrow is 16 wide with its tip in the middle, hence the 8 taken off the tip's x. For a width
// of 120 the results are 22 for types 0 and 2, 82 for types 1 and 4, and 52 otherwise.
CGFloat XYMenuView::arrowBaseX(uint64_t menuType, CGFloat width) {
    const CGFloat c = width / 2;
    switch (menuType) {
        case 0:
        case 2:
            return width / 4 - 8;
        case 1:
        case 4:
            return c + width / 4 - 8;
        default:
            return c - 8;
    }
}

void XYMenuView::drawRect(CGRect rect) {
    UIView::drawRect(rect);
    // Measures from the bounds and not from `rect`, so a partial redraw still produces the same
    // shape.
    const CGFloat w = bounds().size.width;
    const CGFloat h = bounds().size.height;
    const UIColor fill = ColorWithHexString(kFillColor);
    fill.setFill();

    const CGFloat g = arrowBaseX(menuType_, w);
    auto arrow = UIBezierPath::bezierPath();
    if (isDown_) {
        arrow->moveToPoint(CGPointMake(g, kArrowBand));
        arrow->addLineToPoint(CGPointMake(g + 8, 0));
        arrow->addLineToPoint(CGPointMake(g + 16, kArrowBand));
    } else {
        arrow->moveToPoint(CGPointMake(g, h - kArrowBand));
        arrow->addLineToPoint(CGPointMake(g + 8, h));
        arrow->addLineToPoint(CGPointMake(g + 16, h - kArrowBand));
    }
    arrow->closePath();
    arrow->fill();

    // The body leaves the arrow's band free. At a height of 130 it covers y from 10 to 130 with
    // the arrow on top, or from 0 to 120 with the arrow below, so it meets the arrow's base
    // exactly.
    const CGRect body = isDown_ ? CGRectMake(0, kArrowBand, w, h - kArrowBand)
                                : CGRectMake(0, 0, w, h - kArrowBand);
    UIBezierPath::bezierPathWithRoundedRect(body, kCornerRadius)->fill();
}
