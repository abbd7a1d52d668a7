// The drag driver: the built-in pan moves the content, a release carries it
// on to a resting offset (projected, or a page), and scroll animations step
// once a frame on the main run loop so they run on the platform clock.
#include <algorithm>
#include <cmath>

#include "Core/Clock.h"
#include "Foundation/RunLoop/NSTimer.h"
#include "QuartzCore/CAMediaTimingFunction.h"
#include "UIKit/UIScrollView.h"
#include "UIKit/UIScrollViewPanGestureRecognizer.h"
#include "UIKit/UIWindow.h"

namespace {
double scrollClockSeconds() {
    return static_cast<double>(platform::clock().monotonicNs()) / 1e9;
}

// How far a speed decaying by `rate` each millisecond carries, per point
// per second of speed.
double decelerationProjection(double rate) {
    return rate / (1000.0 * (1.0 - rate));
}
}  // namespace

// ---- Touches and the pan ----

void UIScrollView::touchDidBegin() {
    tracking_ = true;
    draggedThisTouch_ = false;
    // A finger landing on moving content catches it where it is.
    stopAnimation();
}

void UIScrollView::touchDidEnd() {
    if (!tracking_) return;
    tracking_ = false;
    if (draggedThisTouch_ || dragging_ || animation_ != Animation::None) return;
    // Caught and let go without a drag: content caught mid-bounce or
    // between pages must still come to rest where it can stay.
    const CGPoint now = contentOffset();
    const CGPoint rest = restingOffsetForRelease(now, CGPointZero);
    if (rest.x == now.x && rest.y == now.y) return;
    decelerating_ = true;
    if (auto d = delegate()) d->scrollViewWillBeginDecelerating(*this);
    startAnimation(Animation::Decelerating, rest, kDecelerationDuration);
}

void UIScrollView::handlePan(UIPanGestureRecognizer* pan) {
    switch (pan->state()) {
        case UIGestureRecognizerState::Began:
            beginDrag();
            moveDrag(*pan);
            break;
        case UIGestureRecognizerState::Changed:
            if (dragging_) moveDrag(*pan);
            break;
        case UIGestureRecognizerState::Ended:
            if (dragging_) {
                const CGPoint v = pan->velocityInView(weakFrom(this).lock());
                // The content moves against the finger.
                endDrag(CGPointMake(dragX_ ? -v.x : 0, dragY_ ? -v.y : 0));
            }
            break;
        case UIGestureRecognizerState::Cancelled:
            if (dragging_) endDrag(CGPointZero);
            break;
        default:
            break;
    }
}

void UIScrollView::beginDrag() {
    stopAnimation();
    dragging_ = true;
    draggedThisTouch_ = true;
    dragX_ = scrollsHorizontally();
    dragY_ = scrollsVertically();
    if (directionalLockEnabled_ && dragX_ && dragY_) {
        const CGPoint t = pan_->translationInView(weakFrom(this).lock());
        if (std::fabs(t.x) > std::fabs(t.y))
            dragY_ = false;
        else
            dragX_ = false;
    }
    // Start from where the finger would be had there been no rubber band,
    // so catching a bouncing view does not make it jump.
    const CGPoint min = minimumContentOffset();
    const CGPoint max = maximumContentOffset();
    const CGPoint now = contentOffset();
    dragStart_ = CGPointMake(unRubberBand(now.x, min.x, max.x), unRubberBand(now.y, min.y, max.y));
    if (keyboardDismissMode_ != UIScrollViewKeyboardDismissMode::None)
        if (auto w = window()) w->endEditing(true);
    if (auto d = delegate()) d->scrollViewWillBeginDragging(*this);
}

CGFloat UIScrollView::rubberBand(CGFloat raw, CGFloat min, CGFloat max, bool elastic) const {
    if (raw < min) return elastic ? min + (raw - min) * kRubberBandFactor : min;
    if (raw > max) return elastic ? max + (raw - max) * kRubberBandFactor : max;
    return raw;
}

CGFloat UIScrollView::unRubberBand(CGFloat offset, CGFloat min, CGFloat max) const {
    if (offset < min) return min + (offset - min) / kRubberBandFactor;
    if (offset > max) return max + (offset - max) / kRubberBandFactor;
    return offset;
}

void UIScrollView::moveDrag(UIPanGestureRecognizer& pan) {
    const CGPoint t = pan.translationInView(weakFrom(this).lock());
    const CGPoint min = minimumContentOffset();
    const CGPoint max = maximumContentOffset();
    CGPoint next = contentOffset();
    if (dragX_) next.x = rubberBand(dragStart_.x - t.x, min.x, max.x, bounces_);
    if (dragY_) next.y = rubberBand(dragStart_.y - t.y, min.y, max.y, bounces_);
    applyContentOffset(next);
}

CGPoint UIScrollView::restingOffsetForRelease(CGPoint offset, CGPoint velocity) const {
    if (pagingEnabled_) {
        // The page under the offset, rounded towards where it was flung
        // (to the nearer page when let go still).
        const CGSize page = bounds().size;
        auto pick = [](CGFloat at, CGFloat length, CGFloat v) -> CGFloat {
            if (length <= 0) return at;
            const CGFloat p = at / length;
            const CGFloat n = v > 0 ? std::ceil(p) : v < 0 ? std::floor(p) : std::round(p);
            return n * length;
        };
        return clampedOffset(CGPointMake(pick(offset.x, page.width, velocity.x),
                                         pick(offset.y, page.height, velocity.y)));
    }
    const double carry = kProjectionSeconds * decelerationProjection(decelerationRate_) /
                         decelerationProjection(UIScrollViewDecelerationRateNormal);
    return clampedOffset(CGPointMake(offset.x + velocity.x * carry, offset.y + velocity.y * carry));
}

void UIScrollView::endDrag(CGPoint velocity) {
    const CGPoint now = contentOffset();
    CGPoint target = restingOffsetForRelease(now, velocity);
    if (!dragX_) target.x = now.x;
    if (!dragY_) target.y = now.y;
    if (auto d = delegate()) {
        d->scrollViewWillEndDragging(*this, velocity, target);
        // An answer outside the content would leave it resting where it
        // cannot be scrolled back to.
        target = clampedOffset(target);
    }
    dragging_ = false;
    const bool willDecelerate = target.x != now.x || target.y != now.y;
    if (auto d = delegate()) d->scrollViewDidEndDragging(*this, willDecelerate);
    if (!willDecelerate) return;
    decelerating_ = true;
    if (auto d = delegate()) d->scrollViewWillBeginDecelerating(*this);
    // The delegate may have started something else meanwhile.
    if (decelerating_) startAnimation(Animation::Decelerating, target, kDecelerationDuration);
}

// ---- Frame-stepped animations ----

void UIScrollView::startAnimation(Animation kind, CGPoint to, double duration) {
    stopAnimation();
    animation_ = kind;
    decelerating_ = kind == Animation::Decelerating;
    animFrom_ = contentOffset();
    animTo_ = to;
    animStart_ = scrollClockSeconds();
    animDuration_ = duration;
    const Weak<UIScrollView> weak = weakFrom(this);
    frameTimer_ = NSTimer::scheduledTimerWithTimeInterval(1.0 / kFramesPerSecond, true, [weak] {
        if (auto me = weak.lock()) me->stepAnimation();
    });
}

void UIScrollView::stopAnimation() {
    if (frameTimer_) frameTimer_->invalidate();
    frameTimer_.reset();
    animation_ = Animation::None;
    decelerating_ = false;
}

void UIScrollView::stepAnimation() {
    if (animation_ == Animation::None) return;
    const Ref<UIScrollView> keep = weakFrom(this).lock();
    // Half a frame of slack: the timer's nanosecond steps add up to a hair
    // under the duration on the last frame.
    const double elapsed = scrollClockSeconds() - animStart_;
    const bool last = elapsed >= animDuration_ - 0.5 / kFramesPerSecond;
    const Animation kind = animation_;
    if (last) {
        if (frameTimer_) frameTimer_->invalidate();
        frameTimer_.reset();
        animation_ = Animation::None;
        if (kind == Animation::Zooming) {
            applyZoomScale(zoomTo_);
            if (auto d = delegate()) d->scrollViewDidEndZooming(*this, zoomingView(), zoomScale_);
            return;
        }
        applyContentOffset(animTo_);
        if (kind == Animation::Decelerating) {
            decelerating_ = false;
            if (auto d = delegate()) d->scrollViewDidEndDecelerating(*this);
        } else if (auto d = delegate()) {
            d->scrollViewDidEndScrollingAnimation(*this);
        }
        return;
    }
    const auto curve = CAMediaTimingFunction::functionWithName(
        kind == Animation::Decelerating ? kCAMediaTimingFunctionEaseOut
                                        : kCAMediaTimingFunctionEaseInEaseOut);
    const double f = curve.evaluate(elapsed / animDuration_);
    if (kind == Animation::Zooming) {
        applyZoomScale(zoomFrom_ + (zoomTo_ - zoomFrom_) * f);
        return;
    }
    applyContentOffset(CGPointMake(animFrom_.x + (animTo_.x - animFrom_.x) * f,
                                   animFrom_.y + (animTo_.y - animFrom_.y) * f));
}
