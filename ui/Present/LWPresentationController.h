#pragma once
// Places a custom-presented controller's view as a bottom sheet of a given
// height or as a centred panel of a given size, over a lightly dimmed cover
// that dismisses it when tapped.
#include <cstdint>

#include "UIKit/UIPresentationController.h"

class UIView;

// Presentation styles: every test compares with the centred panel, so any
// other value is a bottom sheet.
inline constexpr uint64_t kLWPopoverBottom = 1;
inline constexpr uint64_t kLWPopoverCenter = 2;

class LWPresentationController : public UIPresentationController {
    PF_CLASS(LWPresentationController, UIPresentationController)
  public:
    LWPresentationController() = default;

    uint64_t popoverType() const { return popoverType_; }
    void setPopoverType(uint64_t type) { popoverType_ = type; }
    double presentedHeight() const { return presentedHeight_; }
    void setPresentedHeight(double height) { presentedHeight_ = height; }
    CGSize presentedSize() const { return presentedSize_; }
    void setPresentedSize(CGSize size) { presentedSize_ = size; }
    // Built on first access: the container's bounds, black at alpha 0.2,
    // with the dismissing tap.
    const Ref<UIView>& coverView();

    // The sheet or panel frame in a container of these bounds.
    CGRect frameInContainerBounds(CGRect bounds) const;
    CGRect frameOfPresentedViewInContainerView() const override;
    void containerViewWillLayoutSubviews() override;
    // The cover's tap: dismisses the presented controller with animation.
    void coverViewClick();

  private:
    uint64_t popoverType_ = kLWPopoverBottom;
    double presentedHeight_ = 0;
    CGSize presentedSize_{};
    Ref<UIView> coverView_;
};
