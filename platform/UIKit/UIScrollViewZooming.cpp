// Zooming from code: the delegate's zooming view is scaled in place, kept
// at the content's origin, and its scaled frame becomes the content size.
#include <algorithm>

#include "Core/MainThreadChecker.h"
#include "CoreGraphics/CGAffineTransform.h"
#include "UIKit/UIScrollView.h"

Ref<UIView> UIScrollView::zoomingView() const {
    auto d = delegate();
    if (!d) return nullptr;
    auto* me = const_cast<UIScrollView*>(this);
    return d->viewForZoomingInScrollView(*me).value_or(nullptr);
}

void UIScrollView::setMinimumZoomScale(CGFloat scale) {
    if (PF_REQUIRE_MAIN("UIScrollView.setMinimumZoomScale")) return;
    minimumZoomScale_ = scale;
}

void UIScrollView::setMaximumZoomScale(CGFloat scale) {
    if (PF_REQUIRE_MAIN("UIScrollView.setMaximumZoomScale")) return;
    maximumZoomScale_ = scale;
}

void UIScrollView::setZoomScale(CGFloat scale) {
    setZoomScale(scale, false);
}

void UIScrollView::setZoomScale(CGFloat scale, bool animated) {
    if (PF_REQUIRE_MAIN("UIScrollView.setZoomScale")) return;
    if (!zoomingView()) return;
    // A maximum set below the minimum leaves the minimum in charge.
    const CGFloat target = std::max(
        minimumZoomScale_, std::min(scale, std::max(maximumZoomScale_, minimumZoomScale_)));
    if (!animated) {
        stopAnimation();
        applyZoomScale(target);
        return;
    }
    if (target == zoomScale_) return;
    zoomFrom_ = zoomScale_;
    zoomTo_ = target;
    if (auto d = delegate()) d->scrollViewWillBeginZooming(*this, zoomingView());
    startAnimation(Animation::Zooming, contentOffset(), kScrollAnimationDuration);
}

void UIScrollView::applyZoomScale(CGFloat scale) {
    auto view = zoomingView();
    if (!view || scale == zoomScale_) return;
    zoomScale_ = scale;
    view->setTransform(CGAffineTransformMakeScale(scale, scale));
    // The transform scales about the centre; the content starts at the
    // view's top-left corner.
    const CGRect frame = view->frame();
    const CGPoint c = view->center();
    view->setCenter(CGPointMake(c.x - frame.origin.x, c.y - frame.origin.y));
    setContentSize(frame.size);
    if (auto d = delegate()) d->scrollViewDidZoom(*this);
}
