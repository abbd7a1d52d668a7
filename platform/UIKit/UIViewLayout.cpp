// UIView: layout, autoresizing, coordinates, hit testing and drawing.
#include <algorithm>
#include <array>
#include <cmath>

#include "Core/MainThreadChecker.h"
#include "CoreGraphics/CGContext.h"
#include "UIKit/Graphics/UIGraphics.h"
#include "UIKit/Layout/ConstraintLayout.h"
#include "UIKit/Layout/ViewConstraintState.h"
#include "UIKit/UIKitDefaults.h"
#include "UIKit/UIView.h"
#include "UIKit/UIWindow.h"

#define PF_VIEW_MUTATOR(op) \
    if (PF_REQUIRE_MAIN(op)) return

// ---- Layout ----

void UIView::setNeedsLayout() {
    PF_VIEW_MUTATOR("UIView.setNeedsLayout");
    needsLayout_ = true;
}

void UIView::layoutIfNeeded() {
    PF_VIEW_MUTATOR("UIView.layoutIfNeeded");
    const Ref<UIView> keep = self();  // layout code may drop the last reference
    // Constrained views get their frames before any layoutSubviews sees them.
    const platform::detail::ConstraintPass constraintPass(*this);
    if (needsLayout_) {
        // Cleared first: a view that marks itself again while laying out is
        // laid out again in the next pass, not in a loop now.
        needsLayout_ = false;
        inLayout_ = true;
        const Ref<UIResponder> controller = controller_.lock();
        const auto controllerHook = controller ? platform::detail::controllerLayoutHook() : nullptr;
        if (controllerHook) controllerHook(*controller, true);
        layoutSubviews();
        if (controllerHook) controllerHook(*controller, false);
        inLayout_ = false;
    }
    // Subviews after their superview placed them; a copy, since layout may
    // change the tree.
    const auto subs = subviews_;
    for (const auto& s : subs)
        if (s->superview_.lock() == keep) s->layoutIfNeeded();
}

void UIView::sizeToFit() {
    PF_VIEW_MUTATOR("UIView.sizeToFit");
    const CGSize fit = sizeThatFits(bounds().size);
    if (CGAffineTransformIsIdentity(transform())) {
        // The origin stays where it is, as on the device.
        CGRect f = frame();
        f.size = fit;
        layer_->setFrame(f);
    } else {
        CGRect b = bounds();
        b.size = fit;
        layer_->setBounds(b);
    }
}

void UIView::invalidateIntrinsicContentSize() {
    PF_VIEW_MUTATOR("UIView.invalidateIntrinsicContentSize");
    if (constraintState_) constraintState_->intrinsic.reset();
    platform::detail::constraintsChanged();
    if (auto parent = superview()) parent->setNeedsLayout();
    setNeedsLayout();
}

namespace {
// One axis of autoresizing: the flexible parts among (leading margin, size,
// trailing margin) share the change in proportion to their current values,
// or equally when those are all zero.
void resizeAxis(CGFloat& origin, CGFloat& size, CGFloat oldParent, CGFloat newParent, bool flexLead,
                bool flexSize, bool flexTrail) {
    const CGFloat delta = newParent - oldParent;
    if (delta == 0 || !(flexLead || flexSize || flexTrail)) return;
    const CGFloat trail = oldParent - origin - size;
    const std::array<CGFloat, 3> value{origin, size, trail};
    const std::array<bool, 3> flex{flexLead, flexSize, flexTrail};
    CGFloat total = 0;
    int count = 0;
    for (int i = 0; i < 3; ++i) {
        if (!flex[i]) continue;
        total += std::max<CGFloat>(0, value[i]);
        ++count;
    }
    auto share = [&](int i) {
        if (!flex[i]) return CGFloat(0);
        if (total > 0) return delta * std::max<CGFloat>(0, value[i]) / total;
        return delta / count;
    };
    origin += share(0);
    size += share(1);
}
}  // namespace

void UIView::autoresizeSubviews(CGSize oldSize) {
    const CGSize newSize = bounds().size;
    const auto subs = subviews_;
    for (const auto& s : subs) s->applyAutoresizing(oldSize, newSize);
}

void UIView::applyAutoresizing(CGSize oldSize, CGSize newSize) {
    const uint32_t m = autoresizingMask_;
    if (m == UIViewAutoresizingNone) return;
    CGRect f = frame();
    resizeAxis(f.origin.x, f.size.width, oldSize.width, newSize.width,
               m & UIViewAutoresizingFlexibleLeftMargin, m & UIViewAutoresizingFlexibleWidth,
               m & UIViewAutoresizingFlexibleRightMargin);
    resizeAxis(f.origin.y, f.size.height, oldSize.height, newSize.height,
               m & UIViewAutoresizingFlexibleTopMargin, m & UIViewAutoresizingFlexibleHeight,
               m & UIViewAutoresizingFlexibleBottomMargin);
    layer_->setFrame(f);
}

UIEdgeInsets UIView::safeAreaInsets() const {
    const Ref<UIWindow> w = window();
    if (!w) return UIEdgeInsetsZero;
    const UIEdgeInsets wi = w->safeAreaInsets();
    const CGRect wb = w->bounds();
    const CGRect r = convertRectToView(bounds(), w);
    auto clampTo = [](CGFloat v, CGFloat limit) {
        return std::clamp<CGFloat>(v, 0, std::max<CGFloat>(0, limit));
    };
    const CGFloat h = CGRectGetHeight(r);
    const CGFloat wd = CGRectGetWidth(r);
    return UIEdgeInsetsMake(clampTo(CGRectGetMinY(wb) + wi.top - CGRectGetMinY(r), h),
                            clampTo(CGRectGetMinX(wb) + wi.left - CGRectGetMinX(r), wd),
                            clampTo(CGRectGetMaxY(r) - (CGRectGetMaxY(wb) - wi.bottom), h),
                            clampTo(CGRectGetMaxX(r) - (CGRectGetMaxX(wb) - wi.right), wd));
}

// ---- Coordinates and hits ----

const CALayer* UIView::layerForConversion(const Ref<UIView>& view) const {
    if (view) return view->layer_.get();
    // No view: the window, or the root of a tree that has none.
    return rootView()->layer_.get();
}

CGPoint UIView::convertPointToView(CGPoint point, const Ref<UIView>& view) const {
    return layer_->convertPointToLayer(point, layerForConversion(view));
}

CGPoint UIView::convertPointFromView(CGPoint point, const Ref<UIView>& view) const {
    return layer_->convertPointFromLayer(point, layerForConversion(view));
}

CGRect UIView::convertRectToView(CGRect rect, const Ref<UIView>& view) const {
    return layer_->convertRectToLayer(rect, layerForConversion(view));
}

CGRect UIView::convertRectFromView(CGRect rect, const Ref<UIView>& view) const {
    return layer_->convertRectFromLayer(rect, layerForConversion(view));
}

bool UIView::pointInside(CGPoint point, UIEvent* event) const {
    return CGRectContainsPoint(bounds(), point);
}

Ref<UIView> UIView::hitTest(CGPoint point, UIEvent* event) {
    // Compared in the layer's float precision, so an alpha set to exactly
    // the threshold still counts.
    if (isHidden() ||
        layer_->opacity() < static_cast<float>(platform::uikit::kHitTestMinimumAlpha) ||
        !userInteractionEnabled_ || isRefusingInteractionForAnimation())
        return nullptr;
    // A point outside this view reaches none of its subviews, whether or not
    // the view clips them, as on the device.
    if (!pointInside(point, event)) return nullptr;
    const Ref<UIView> keep = self();
    const auto subs = subviews_;
    for (auto it = subs.rbegin(); it != subs.rend(); ++it) {
        const CGAffineTransform toParent = (*it)->layer_->transformToSuperlayer();
        // A view squashed to nothing covers no point (and has no inverse).
        if (toParent.a * toParent.d - toParent.b * toParent.c == 0) continue;
        const CGAffineTransform toChild = CGAffineTransformInvert(toParent);
        if (auto hit = (*it)->hitTest(CGPointApplyAffineTransform(point, toChild), event))
            return hit;
    }
    return keep;
}

// ---- Drawing ----

void UIView::setNeedsDisplay() {
    PF_VIEW_MUTATOR("UIView.setNeedsDisplay");
    layer_->setNeedsDisplay();
}

void UIView::setNeedsDisplayInRect(CGRect rect) {
    PF_VIEW_MUTATOR("UIView.setNeedsDisplayInRect");
    layer_->setNeedsDisplayInRect(rect);
}

void UIView::setContentScaleFactor(CGFloat scale) {
    PF_VIEW_MUTATOR("UIView.setContentScaleFactor");
    if (scale <= 0 || scale == layer_->contentsScale()) return;
    layer_->setContentsScale(scale);
    layer_->setNeedsDisplay();
}

void UIView::displayLayer(CALayer& layer) {
    // Only views that draw get a backing store; the others show their
    // layer's own contents (if any).
    if (!respondsToSelector(kUIViewDrawRectSelector)) return;
    const CGRect b = bounds();
    CGFloat scale = layer.contentsScale();
    // A backing store is at most 32767 pixels a side. A view taller or wider
    // than that at its scale (a very long text) is drawn at the largest
    // scale that fits, coarser but whole, rather than not at all; in the
    // usual resize and redraw modes the contents still fill the bounds.
    // Such a store is kept to the pixels of a 32767 x 1024 strip, so a view
    // long both ways gets no store of gigabytes.
    constexpr CGFloat kMaxPixels = 32767;
    constexpr CGFloat kMaxArea = kMaxPixels * 1024;
    const CGFloat longest = std::max(b.size.width, b.size.height);
    if (longest * scale > kMaxPixels) {
        scale = kMaxPixels / longest;
        const CGFloat area = b.size.width * b.size.height;
        if (area * scale * scale > kMaxArea) scale = std::sqrt(kMaxArea / area);
    }
    if (b.size.width * scale <= 1e-9 || b.size.height * scale <= 1e-9) {
        // An empty view has nothing to draw (and no image context to draw in).
        layer.setContents(nullptr);
        return;
    }
    UIGraphicsBeginImageContextWithOptions(b.size, false, scale);
    CGContextRef context = UIGraphicsGetCurrentContext();
    if (!context) return;
    context->translateCTM(-b.origin.x, -b.origin.y);
    drawRect(b);
    CGImageRef image = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    layer.setContents(std::move(image));
}
