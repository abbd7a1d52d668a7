#pragma once
// A row of page dots, 7 points wide and 9 points apart, centred in the
// bounds, the current page's dot in its own colour. A tap that lifts in the
// left half goes back one page and in the right half forward one, sending
// ValueChanged when the page changed; at either end such a tap changes
// nothing and sends nothing. Setting the page from code sends nothing.
// Every mutator belongs to the main thread.
#include <cstdint>
#include <optional>

#include "UIKit/UIControl.h"

class UIPageControl : public UIControl {
    PF_CLASS(UIPageControl, UIControl, PF_RESPONDS(kUIViewDrawRectSelector))
  public:
    UIPageControl() = default;

    int64_t numberOfPages() const { return numberOfPages_; }
    // Negative counts as 0; the current page is clamped to the new count.
    void setNumberOfPages(int64_t count);
    int64_t currentPage() const { return currentPage_; }
    // Clamped to 0 … numberOfPages − 1 (0 without pages).
    void setCurrentPage(int64_t page);
    // With at most one page the control shows nothing and takes no touch.
    bool hidesForSinglePage() const { return hidesForSinglePage_; }
    void setHidesForSinglePage(bool hides);

    // Empty: translucent white.
    const std::optional<UIColor>& pageIndicatorTintColor() const { return pageTint_; }
    void setPageIndicatorTintColor(std::optional<UIColor> color);
    // Empty: white.
    const std::optional<UIColor>& currentPageIndicatorTintColor() const { return currentTint_; }
    void setCurrentPageIndicatorTintColor(std::optional<UIColor> color);

    // The dots of `pageCount` pages in a row of the control's height.
    static CGSize sizeForNumberOfPages(int64_t pageCount);
    CGSize sizeThatFits(CGSize size) const override;
    CGSize intrinsicContentSize() const override;

    bool pointInside(CGPoint point, UIEvent* event) const override;
    void touchesEnded(const std::vector<Ref<UITouch>>& touches, UIEvent* event) override;
    void drawRect(CGRect rect) override;

    static constexpr CGFloat kDotDiameter = 7;
    static constexpr CGFloat kDotSpacing = 9;
    static constexpr CGFloat kHeight = 37;

  private:
    bool showsDots() const;

    int64_t numberOfPages_ = 0;
    int64_t currentPage_ = 0;
    bool hidesForSinglePage_ = false;
    std::optional<UIColor> pageTint_;
    std::optional<UIColor> currentTint_;
};
