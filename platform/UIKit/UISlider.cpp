/*
 * Draws a slider out of three plain layers and turns a drag of its thumb into a value. placeParts
 * is where the layers get their frames, images, colours and opacity from the current state; the
 * mutators store what they are given and then call it. A drag lives in grabOffset_: touchesBegan
 * sets it when the finger lands near the thumb, touchesMoved turns the finger's place back into a
 * value and passes it to setValue, and the end of the touch clears it. thumbRectForBounds maps
 * value to place and touchesMoved maps place to value, so a change to one needs the matching
 * change in the other.
 */
#include "UIKit/UISlider.h"

#include <algorithm>
#include <cmath>

#include "Core/MainThreadChecker.h"
#include "QuartzCore/CABasicAnimation.h"
#include "UIKit/UITouch.h"

// Expands to an unbraced if with a bare return, so it belongs first in a void method, before any
// state changes, and takes its semicolon from the call.
#define PF_SLIDER_MUTATOR(op) \
    if (PF_REQUIRE_MAIN(op)) return

namespace {
constexpr CGFloat kDefaultThumb = 28;
constexpr CGFloat kTrackHeight = 2;
constexpr CGFloat kMinimumHeight = 31;
// How far beyond the thumb a finger still takes it.
constexpr CGFloat kThumbSlop = 10;
constexpr double kSlideDuration = 0.25;

CGColor defaultMaximumTrack() {
    return CGColor::rgb(0.72, 0.72, 0.72, 1);
}

// The layer shows `image` stretched over its bounds, or `colour` without one.
void paint(CALayer& layer, const UIImageRef& image, const UIColor& colour) {
    // Both branches set contents and background, because the same layer is painted again and
    // again: a colour left from before would show through a transparent image, and an old image
    // would hide the colour.
    if (image) {
        layer.setContents(image->uprightCGImage());
        layer.setContentsScale(image->scale());
        layer.setBackgroundColor(std::nullopt);
    } else {
        layer.setContents(nullptr);
        layer.setBackgroundColor(colour.CGColor());
    }
}
}  // namespace

UISlider::UISlider()
    : minimumTrack_(alloc<CALayer>()), maximumTrack_(alloc<CALayer>()), thumb_(alloc<CALayer>()) {
    // The shadow's opacity is left to placeParts, which switches the shadow off when the thumb has
    // an image.
    thumb_->setShadowColor(CGColor::gray(0, 1));
    thumb_->setShadowOffset(CGSizeMake(0, 3));
    thumb_->setShadowRadius(2);
    // The thumb goes in last, above both tracks, so that it covers the seam where they meet at its
    // centre.
    layer()->insertSublayerAtIndex(minimumTrack_, 0);
    layer()->insertSublayerAtIndex(maximumTrack_, 1);
    layer()->insertSublayerAtIndex(thumb_, 2);
}

void UISlider::initWithFrame(CGRect frame) {
    UIControl::initWithFrame(frame);
    placeParts();
}

UISlider::~UISlider() = default;

// ---- Values ----

void UISlider::setValue(float value, bool animated) {
    PF_SLIDER_MUTATOR("UISlider.setValue");
    // NaN is caught first because it compares false with both limits and would pass through clamp
    // unchanged. The clamp itself needs minimum_ <= maximum_, which both range setters keep true.
    // In a range of 0 to 1, 1.7 becomes 1.
    value = std::isnan(value) ? minimum_ : std::clamp(value, minimum_, maximum_);
    if (value == value_) return;
    // Read before placeParts moves the thumb, since the animation has to start from the old place.
    const CGPoint from = thumb_->position();
    value_ = value;
    placeParts();
    // By now the layers already stand at the new value, so leaving here loses only the slide. The
    // tracks take their new frames without an animation from this method.
    if (!animated || !window()) return;
    auto slide = CABasicAnimation::animationWithKeyPath("position");
    slide->setFromValue(from);
    slide->setToValue(thumb_->position());
    slide->setDuration(kSlideDuration);
    slide->setTimingFunction(
        CAMediaTimingFunction::functionWithName(kCAMediaTimingFunctionEaseInEaseOut));
    thumb_->addAnimation(slide, "value");
}

// The maximum is pushed up before the value is clamped, so clamp never sees a reversed range. With
// a range of 0 to 1 and a value of 0.5, a minimum of 3 gives a range of 3 to 3 and a value of 3.
// NaN leaves everything as it was.
void UISlider::setMinimumValue(float minimum) {
    PF_SLIDER_MUTATOR("UISlider.setMinimumValue");
    if (std::isnan(minimum)) return;
    minimum_ = minimum;
    maximum_ = std::max(maximum_, minimum);
    value_ = std::clamp(value_, minimum_, maximum_);
    placeParts();
}

// The mirror of setMinimumValue: with a range of 0 to 1, a maximum of -2 pulls the minimum and the
// value down to -2.
void UISlider::setMaximumValue(float maximum) {
    PF_SLIDER_MUTATOR("UISlider.setMaximumValue");
    if (std::isnan(maximum)) return;
    maximum_ = maximum;
    minimum_ = std::min(minimum_, maximum);
    value_ = std::clamp(value_, minimum_, maximum_);
    placeParts();
}

// ---- Images and colours ----

void UISlider::store(StateImages& images, UIImageRef image, UIControlState state) {
    // Removing the old entry first keeps at most one image per state, which lets find stop at its
    // first match. A null image therefore just clears the state's entry.
    std::erase_if(images, [&](const auto& e) { return e.first == state; });
    if (image) images.emplace_back(state, std::move(image));
}

UIImageRef UISlider::find(const StateImages& images, UIControlState state) {
    for (const auto& [s, image] : images)
        if (s == state) return image;
    return nullptr;
}

// States are compared for exact equality, so a state without its own entry goes straight to
// Normal's image. The result is null when Normal has none either, and callers then use a plain
// colour or a default size.
UIImageRef UISlider::shown(const StateImages& images, UIControlState state) {
    if (auto image = find(images, state)) return image;
    return find(images, UIControlState::Normal);
}

void UISlider::setThumbImage(UIImageRef image, UIControlState state) {
    PF_SLIDER_MUTATOR("UISlider.setThumbImage");
    store(thumbImages_, std::move(image), state);
    // The thumb's height feeds intrinsicContentSize. The track images do not, so their setters
    // skip this step.
    invalidateIntrinsicContentSize();
    placeParts();
}

UIImageRef UISlider::thumbImageForState(UIControlState state) const {
    return shown(thumbImages_, state);
}

void UISlider::setMinimumTrackImage(UIImageRef image, UIControlState state) {
    PF_SLIDER_MUTATOR("UISlider.setMinimumTrackImage");
    store(minimumTrackImages_, std::move(image), state);
    placeParts();
}

UIImageRef UISlider::minimumTrackImageForState(UIControlState state) const {
    return shown(minimumTrackImages_, state);
}

void UISlider::setMaximumTrackImage(UIImageRef image, UIControlState state) {
    PF_SLIDER_MUTATOR("UISlider.setMaximumTrackImage");
    store(maximumTrackImages_, std::move(image), state);
    placeParts();
}

UIImageRef UISlider::maximumTrackImageForState(UIControlState state) const {
    return shown(maximumTrackImages_, state);
}

void UISlider::setMinimumTrackTintColor(std::optional<UIColor> color) {
    PF_SLIDER_MUTATOR("UISlider.setMinimumTrackTintColor");
    minimumTint_ = color;
    placeParts();
}

void UISlider::setMaximumTrackTintColor(std::optional<UIColor> color) {
    PF_SLIDER_MUTATOR("UISlider.setMaximumTrackTintColor");
    maximumTint_ = color;
    placeParts();
}

// ---- Geometry ----

CGSize UISlider::thumbSize() const {
    const UIImageRef image = thumbImageForState(state());
    return image ? image->size() : CGSizeMake(kDefaultThumb, kDefaultThumb);
}

CGRect UISlider::trackRectForBounds(CGRect b) const {
    // The minimum image alone decides the height of the whole track; a maximum image is stretched
    // to the same height. Without an image, bounds 31 high put the track at y 14.5.
    const UIImageRef image = minimumTrackImageForState(state());
    const CGFloat h = image ? image->size().height : kTrackHeight;
    return CGRectMake(b.origin.x, b.origin.y + (b.size.height - h) / 2, b.size.width, h);
}

CGRect UISlider::thumbRectForBounds(CGRect b, CGRect track, float value) const {
    const CGSize t = thumbSize();
    const float span = maximum_ - minimum_;
    // An empty range would divide by zero, so the thumb then rests at the left end.
    const CGFloat fraction = span > 0 ? CGFloat((value - minimum_) / span) : 0;
    // The thumb's left edge travels the track's width less the thumb's own. On a track 118 wide
    // with a thumb of 28 the travel is 90, so the middle value puts the edge at 45 and the centre
    // at 59. A track narrower than the thumb gives no travel at all.
    const CGFloat travel = std::max<CGFloat>(track.size.width - t.width, 0);
    return CGRectMake(track.origin.x + travel * fraction,
                      b.origin.y + (b.size.height - t.height) / 2, t.width, t.height);
}

CGSize UISlider::sizeThatFits(CGSize size) const {
    return CGSizeMake(size.width, std::max(kMinimumHeight, thumbSize().height));
}

CGSize UISlider::intrinsicContentSize() const {
    return CGSizeMake(UIViewNoIntrinsicMetric, std::max(kMinimumHeight, thumbSize().height));
}

void UISlider::placeParts() {
    const UIControlState s = state();
    const CGRect b = bounds();
    const CGRect track = trackRectForBounds(b);
    const CGRect thumb = thumbRectForBounds(b, track, value_);
    // The tracks meet under the thumb's centre. In a slider 118 wide with the default thumb at the
    // middle value, the left one covers 0 to 59 and the right one 59 to 118.
    const CGFloat split = thumb.origin.x + thumb.size.width / 2;
    minimumTrack_->setFrame(
        CGRectMake(track.origin.x, track.origin.y, split - track.origin.x, track.size.height));
    maximumTrack_->setFrame(CGRectMake(
        split, track.origin.y, track.origin.x + track.size.width - split, track.size.height));
    thumb_->setFrame(thumb);

    const UIImageRef minimumImage = minimumTrackImageForState(s);
    const UIImageRef maximumImage = maximumTrackImageForState(s);
    paint(*minimumTrack_, minimumImage, minimumTint_.value_or(tintColor()));
    // Rounded ends belong to the plain coloured track; an image keeps its own corners. The radius
    // is set either way, as an image may have come or gone since the last call.
    minimumTrack_->setCornerRadius(minimumImage ? 0 : track.size.height / 2);
    paint(*maximumTrack_, maximumImage,
          maximumTint_.value_or(UIColor::colorWithCGColor(defaultMaximumTrack())));
    maximumTrack_->setCornerRadius(maximumImage ? 0 : track.size.height / 2);

    const UIImageRef thumbImage = thumbImageForState(s);
    paint(*thumb_, thumbImage, UIColor::whiteColor());
    // The default thumb is a white disc lifted by a soft shadow; an image
    // brings its own look.
    thumb_->setCornerRadius(thumbImage ? 0 : kDefaultThumb / 2);
    thumb_->setShadowOpacity(thumbImage ? 0.0f : 0.25f);
    minimumTrack_->setOpacity(isEnabled() ? 1.0f : 0.5f);
    maximumTrack_->setOpacity(isEnabled() ? 1.0f : 0.5f);
    thumb_->setOpacity(isEnabled() ? 1.0f : 0.5f);
}

void UISlider::setHighlighted(bool highlighted) {
    PF_SLIDER_MUTATOR("UISlider.setHighlighted");
    // The base class goes first so that state(), which placeParts uses to pick the images, already
    // reflects the new flag.
    UIControl::setHighlighted(highlighted);
    placeParts();
}

void UISlider::setEnabled(bool enabled) {
    PF_SLIDER_MUTATOR("UISlider.setEnabled");
    UIControl::setEnabled(enabled);
    placeParts();
}

void UISlider::layoutSubviews() {
    UIControl::layoutSubviews();
    placeParts();
}

// ---- Touches ----

CGPoint UISlider::location(const std::vector<Ref<UITouch>>& touches) const {
    // The list must not be empty; both callers check that before they ask. The casts are needed
    // because this const method gets a const pointer to itself, while the touch is asked with a
    // plain view reference.
    return touches.front()->locationInView(
        std::static_pointer_cast<UIView>(std::const_pointer_cast<NSObject>(shared_from_this())));
}

void UISlider::touchesBegan(const std::vector<Ref<UITouch>>& touches, UIEvent* event) {
    // A finger that lands while the control is already tracking leaves the offset of the running
    // drag alone.
    if (isEnabled() && !isTracking() && !touches.empty()) {
        const CGPoint p = location(touches);
        const CGRect b = bounds();
        const CGRect thumb = thumbRectForBounds(b, trackRectForBounds(b), value_);
        // A negative inset enlarges the rectangle: the default thumb of 28 points can be grabbed
        // within a square of 48. Outside it the offset stays empty, and touchesMoved then ignores
        // the touch.
        const CGRect grab = CGRectInset(thumb, -kThumbSlop, -kThumbSlop);
        if (CGRectContainsPoint(grab, p))
            grabOffset_ = p.x - (thumb.origin.x + thumb.size.width / 2);
    }
    UIControl::touchesBegan(touches, event);
}

void UISlider::touchesMoved(const std::vector<Ref<UITouch>>& touches, UIEvent* event) {
    if (grabOffset_ && isTracking() && !touches.empty()) {
        const CGPoint p = location(touches);
        const CGRect b = bounds();
        const CGRect track = trackRectForBounds(b);
        const CGFloat travel = track.size.width - thumbSize().width;
        // Without travel no place maps to a value, and the division below would fail.
        if (travel > 0) {
            // Taking off the landing offset keeps the thumb from jumping to the finger. With a
            // track 118 wide and a thumb of 28, a finger that landed 5 right of the centre and is
            // now at 82 puts the centre at 77, and (77 - 14) / 90 gives a fraction of 0.7.
            const CGFloat centre = p.x - *grabOffset_;
            const CGFloat fraction = (centre - thumbSize().width / 2 - track.origin.x) / travel;
            const float before = value_;
            // The fraction may fall below 0 or above 1 when the finger leaves the track; setValue
            // clamps the result. Comparing afterwards means that dragging on past an end sends no
            // further events.
            setValue(minimum_ + float(fraction) * (maximum_ - minimum_));
            if (value_ != before) sendActionsForControlEvents(UIControlEvents::ValueChanged);
        }
    }
    UIControl::touchesMoved(touches, event);
}

void UISlider::touchesEnded(const std::vector<Ref<UITouch>>& touches, UIEvent* event) {
    // Emptied before the base class handles the end of the touch, so code that runs from there
    // finds no drag offset.
    grabOffset_.reset();
    UIControl::touchesEnded(touches, event);
}

void UISlider::touchesCancelled(const std::vector<Ref<UITouch>>& touches, UIEvent* event) {
    grabOffset_.reset();
    UIControl::touchesCancelled(touches, event);
}
