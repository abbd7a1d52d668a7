/*
 * Draws a bar from two layers, the fill nested in the track. Setting progress resizes the fill
 * layer at once and may add an animation on top, while initialisation and each layout pass go
 * through placeBar, which refits both layers to the bounds and refreshes their colours. The
 * setters return early when the main-thread check trips.
 */
#include "UIKit/UIProgressView.h"

#include <algorithm>
#include <cmath>

#include "Core/MainThreadChecker.h"
#include "QuartzCore/CABasicAnimation.h"

#define PF_PROGRESS_MUTATOR(op) \
    if (PF_REQUIRE_MAIN(op)) return

namespace {
constexpr double kGrowDuration = 0.25;

CGColor defaultTrack() {
    return CGColor::rgb(0.72, 0.72, 0.72, 1);
}
}  // namespace

UIProgressView::UIProgressView() : track_(alloc<CALayer>()), fill_(alloc<CALayer>()) {
    // The fill grows from the left edge: its frame is its bounds.
    fill_->setAnchorPoint(CGPointZero);
    track_->addSublayer(fill_);
    layer()->insertSublayerAtIndex(track_, 0);
}

void UIProgressView::initWithFrame(CGRect frame) {
    UIView::initWithFrame(CGRectMake(frame.origin.x, frame.origin.y, frame.size.width, kBarHeight));
    placeBar();
}

CGRect UIProgressView::fillFrame() const {
    const CGRect b = bounds();
    // A bar 200 points wide at progress 0.25 gets a fill 50 points wide.
    return CGRectMake(0, 0, b.size.width * CGFloat(progress_), b.size.height);
}

void UIProgressView::setProgress(float progress, bool animated) {
    PF_PROGRESS_MUTATOR("UIProgressView.setProgress");
    // NaN is caught first because clamp would pass it through and it would spoil the fill's width.
    progress = std::isnan(progress) ? 0.0f : std::clamp(progress, 0.0f, 1.0f);
    if (progress == progress_) return;
    // Read before the frame changes, as it is where the animation starts: going from 0.25 to 0.5
    // on a 200-point bar, the width runs from 50 to 100.
    const CGRect from = fill_->bounds();
    progress_ = progress;
    fill_->setFrame(fillFrame());
    // The fill already has its end size here, so leaving early skips only the motion.
    if (!animated || !window()) return;
    auto grow = CABasicAnimation::animationWithKeyPath("bounds");
    grow->setFromValue(from);
    grow->setToValue(fill_->bounds());
    grow->setDuration(kGrowDuration);
    grow->setTimingFunction(
        CAMediaTimingFunction::functionWithName(kCAMediaTimingFunctionEaseInEaseOut));
    fill_->addAnimation(grow, "progress");
}

void UIProgressView::setProgressTintColor(std::optional<UIColor> color) {
    PF_PROGRESS_MUTATOR("UIProgressView.setProgressTintColor");
    progressTint_ = color;
    updateColours();
}

void UIProgressView::setTrackTintColor(std::optional<UIColor> color) {
    PF_PROGRESS_MUTATOR("UIProgressView.setTrackTintColor");
    trackTint_ = color;
    updateColours();
}

void UIProgressView::updateColours() {
    track_->setBackgroundColor(trackTint_ ? trackTint_->CGColor() : defaultTrack());
    fill_->setBackgroundColor(progressTint_.value_or(tintColor()).CGColor());
}

CGSize UIProgressView::sizeThatFits(CGSize size) const {
    return CGSizeMake(size.width, kBarHeight);
}

CGSize UIProgressView::intrinsicContentSize() const {
    return CGSizeMake(UIViewNoIntrinsicMetric, kBarHeight);
}

void UIProgressView::placeBar() {
    track_->setFrame(bounds());
    fill_->setFrame(fillFrame());
    // The default fill follows the tint, which an ancestor may have changed.
    updateColours();
}

void UIProgressView::layoutSubviews() {
    UIView::layoutSubviews();
    placeBar();
}
