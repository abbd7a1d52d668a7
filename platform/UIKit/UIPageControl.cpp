/*
 * Keeps a page count and a current page, draws them as dots and turns taps into page steps. The
 * count and page setters clamp first and compare afterwards, so a request that changes nothing
 * causes no redraw. showsDots decides both drawing and hit testing, and sizeForNumberOfPages
 * serves layout as well as the centring of the drawn row.
 */
#include "UIKit/UIPageControl.h"

#include <algorithm>

#include "Core/MainThreadChecker.h"
#include "UIKit/Graphics/UIBezierPath.h"
#include "UIKit/UITouch.h"

// Returns from the calling setter before it touches any state when the main-thread check reports a
// violation; it fits only functions returning void.
#define PF_PAGE_CONTROL_MUTATOR(op) \
    if (PF_REQUIRE_MAIN(op)) return

void UIPageControl::setNumberOfPages(int64_t count) {
    PF_PAGE_CONTROL_MUTATOR("UIPageControl.setNumberOfPages");
    count = std::max<int64_t>(count, 0);
    if (count == numberOfPages_) return;
    numberOfPages_ = count;
    // Going from 5 pages to 3 with page 4 current leaves page 2. The inner max keeps the upper
    // bound at 0 when there are no pages, since clamp needs its bounds in order.
    currentPage_ = std::clamp<int64_t>(currentPage_, 0, std::max<int64_t>(count - 1, 0));
    invalidateIntrinsicContentSize();
    setNeedsDisplay();
}

void UIPageControl::setCurrentPage(int64_t page) {
    PF_PAGE_CONTROL_MUTATOR("UIPageControl.setCurrentPage");
    page = std::clamp<int64_t>(page, 0, std::max<int64_t>(numberOfPages_ - 1, 0));
    if (page == currentPage_) return;
    currentPage_ = page;
    setNeedsDisplay();
}

void UIPageControl::setHidesForSinglePage(bool hides) {
    PF_PAGE_CONTROL_MUTATOR("UIPageControl.setHidesForSinglePage");
    if (hides == hidesForSinglePage_) return;
    hidesForSinglePage_ = hides;
    // The size does not depend on this flag, so only a redraw is asked for.
    setNeedsDisplay();
}

void UIPageControl::setPageIndicatorTintColor(std::optional<UIColor> color) {
    PF_PAGE_CONTROL_MUTATOR("UIPageControl.setPageIndicatorTintColor");
    pageTint_ = color;
    setNeedsDisplay();
}

void UIPageControl::setCurrentPageIndicatorTintColor(std::optional<UIColor> color) {
    PF_PAGE_CONTROL_MUTATOR("UIPageControl.setCurrentPageIndicatorTintColor");
    currentTint_ = color;
    setNeedsDisplay();
}

CGSize UIPageControl::sizeForNumberOfPages(int64_t pageCount) {
    if (pageCount <= 0) return CGSizeMake(0, kHeight);
    // Gaps lie only between dots: 3 pages take 3 * 7 + 2 * 9 = 39 points. Zero pages returned
    // above, as this sum would give -9.
    return CGSizeMake(CGFloat(pageCount) * kDotDiameter + CGFloat(pageCount - 1) * kDotSpacing,
                      kHeight);
}

CGSize UIPageControl::sizeThatFits(CGSize) const {
    return sizeForNumberOfPages(numberOfPages_);
}

CGSize UIPageControl::intrinsicContentSize() const {
    return sizeForNumberOfPages(numberOfPages_);
}

bool UIPageControl::showsDots() const {
    return numberOfPages_ > 1 || (numberOfPages_ == 1 && !hidesForSinglePage_);
}

bool UIPageControl::pointInside(CGPoint point, UIEvent* event) const {
    // Nothing shown, nothing to touch: the tap goes to the view behind.
    return showsDots() && UIControl::pointInside(point, event);
}

void UIPageControl::touchesEnded(const std::vector<Ref<UITouch>>& touches, UIEvent* event) {
    // Holds the control alive while action handlers run, in case one of them drops it.
    const Ref<UIView> keep = std::static_pointer_cast<UIView>(shared_from_this());
    if (isTracking() && isEnabled() && !touches.empty()) {
        const CGPoint p = touches.front()->locationInView(keep);
        if (pointInside(p, event)) {
            const CGRect b = bounds();
            const int64_t before = currentPage_;
            setCurrentPage(p.x < b.origin.x + b.size.width / 2 ? before - 1 : before + 1);
            // On page 0 a left tap asks for -1, which setCurrentPage clamps back to 0, so no event
            // goes out.
            if (currentPage_ != before) sendActionsForControlEvents(UIControlEvents::ValueChanged);
        }
    }
    UIControl::touchesEnded(touches, event);
}

void UIPageControl::drawRect(CGRect) {
    if (!showsDots()) return;
    const CGRect b = bounds();
    const CGSize row = sizeForNumberOfPages(numberOfPages_);
    // For 3 pages in a width of 100 the row starts at (100 - 39) / 2 = 30.5, with dots at 30.5,
    // 46.5 and 62.5. A row wider than the bounds overhangs equally on both sides.
    const CGFloat left = b.origin.x + (b.size.width - row.width) / 2;
    const CGFloat top = b.origin.y + (b.size.height - kDotDiameter) / 2;
    const UIColor page = pageTint_.value_or(UIColor::colorWithWhite(1, 0.2));
    const UIColor current = currentTint_.value_or(UIColor::whiteColor());
    for (int64_t i = 0; i < numberOfPages_; ++i) {
        (i == currentPage_ ? current : page).setFill();
        const CGFloat x = left + CGFloat(i) * (kDotDiameter + kDotSpacing);
        UIBezierPath::bezierPathWithOvalInRect(CGRectMake(x, top, kDotDiameter, kDotDiameter))
            ->fill();
    }
}
