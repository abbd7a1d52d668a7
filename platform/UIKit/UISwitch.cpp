/*
 * Shows an on/off switch as a track layer and a thumb layer inside one content layer, and flips it
 * when a tracked touch lifts inside. updateAppearance derives colours, border, thumb place and
 * fade from on_, the tints and the enabled flag, and the setters call it after storing their
 * change. setOn lets it jump to the final look first and then adds animations from the old look,
 * so the layers hold the right state with or without a window.
 */
#include "UIKit/UISwitch.h"

#include "Core/MainThreadChecker.h"
#include "QuartzCore/CABasicAnimation.h"
#include "UIKit/UITouch.h"

#define PF_SWITCH_MUTATOR(op) \
    if (PF_REQUIRE_MAIN(op)) return

namespace {
// The device's look, in points.
constexpr CGFloat kThumbInset = 2;
// 31 less 2 points above and below leaves a thumb of 27.
constexpr CGFloat kThumbDiameter = UISwitch::kHeight - 2 * kThumbInset;
constexpr CGFloat kOffBorderWidth = 1.5;
constexpr double kToggleDuration = 0.25;

UIColor defaultOnTint() {
    return UIColor(0x4C / 255.0, 0xD9 / 255.0, 0x64 / 255.0, 1);
}
CGColor offBorderColor() {
    return CGColor::gray(0.898, 1);
}
}  // namespace

UISwitch::UISwitch()
    : content_(alloc<CALayer>()), track_(alloc<CALayer>()), thumb_(alloc<CALayer>()) {
    content_->setFrame(CGRectMake(0, 0, kWidth, kHeight));
    track_->setFrame(CGRectMake(0, 0, kWidth, kHeight));
    track_->setCornerRadius(kHeight / 2);
    // Only the size is set here; updateAppearance below gives the thumb its position through
    // thumbCenter.
    thumb_->setBounds(CGRectMake(0, 0, kThumbDiameter, kThumbDiameter));
    thumb_->setCornerRadius(kThumbDiameter / 2);
    thumb_->setShadowColor(CGColor::gray(0, 1));
    thumb_->setShadowOpacity(0.2f);
    thumb_->setShadowRadius(2);
    thumb_->setShadowOffset(CGSizeMake(0, 2));
    content_->addSublayer(track_);
    content_->addSublayer(thumb_);
    layer()->insertSublayerAtIndex(content_, 0);
    updateAppearance();
}

UISwitch::~UISwitch() = default;

void UISwitch::initWithFrame(CGRect frame) {
    UIControl::initWithFrame(CGRectMake(frame.origin.x, frame.origin.y, kWidth, kHeight));
}

CGPoint UISwitch::thumbCenter() const {
    // The thumb keeps the same inset at both ends: its centre lies at 51 - 2 - 13.5 = 35.5 when on
    // and at 2 + 13.5 = 15.5 when off.
    const CGFloat x =
        on_ ? kWidth - kThumbInset - kThumbDiameter / 2 : kThumbInset + kThumbDiameter / 2;
    return CGPointMake(x, kHeight / 2);
}

void UISwitch::updateAppearance() {
    if (on_) {
        track_->setBackgroundColor(onTintColor_.value_or(defaultOnTint()).CGColor());
        // The border must be taken away here, as the layer still has the one from its off state.
        track_->setBorderWidth(0);
    } else {
        track_->setBackgroundColor(CGColor::gray(1, 1));
        track_->setBorderWidth(kOffBorderWidth);
        track_->setBorderColor(offBorderColor());
    }
    thumb_->setBackgroundColor(thumbTintColor_.value_or(UIColor::whiteColor()).CGColor());
    thumb_->setPosition(thumbCenter());
    content_->setOpacity(isEnabled() ? 1.0f : 0.5f);
}

void UISwitch::setOn(bool on, bool animated) {
    PF_SWITCH_MUTATOR("UISwitch.setOn");
    if (on == on_) return;
    // The old place and colour are read before updateAppearance overwrites them; the animations
    // below start from these.
    const CGPoint fromCenter = thumb_->position();
    const std::optional<CGColor> fromTrack = track_->backgroundColor();
    on_ = on;
    updateAppearance();
    if (!animated || !window()) return;
    auto slide = CABasicAnimation::animationWithKeyPath("position");
    slide->setFromValue(fromCenter);
    slide->setToValue(thumb_->position());
    slide->setDuration(kToggleDuration);
    slide->setTimingFunction(
        CAMediaTimingFunction::functionWithName(kCAMediaTimingFunctionEaseInEaseOut));
    thumb_->addAnimation(slide, "toggle");
    // A layer's background may be empty, and the fade needs a colour at both ends.
    if (fromTrack && track_->backgroundColor()) {
        auto fade = CABasicAnimation::animationWithKeyPath("backgroundColor");
        fade->setFromValue(*fromTrack);
        fade->setToValue(*track_->backgroundColor());
        fade->setDuration(kToggleDuration);
        track_->addAnimation(fade, "toggle");
    }
}

void UISwitch::setOnTintColor(std::optional<UIColor> color) {
    PF_SWITCH_MUTATOR("UISwitch.setOnTintColor");
    onTintColor_ = color;
    updateAppearance();
}

void UISwitch::setThumbTintColor(std::optional<UIColor> color) {
    PF_SWITCH_MUTATOR("UISwitch.setThumbTintColor");
    thumbTintColor_ = color;
    updateAppearance();
}

void UISwitch::setEnabled(bool enabled) {
    PF_SWITCH_MUTATOR("UISwitch.setEnabled");
    // The base class stores the flag first, because updateAppearance reads it back through
    // isEnabled.
    UIControl::setEnabled(enabled);
    updateAppearance();
}

CGSize UISwitch::sizeThatFits(CGSize) const {
    return CGSizeMake(kWidth, kHeight);
}

CGSize UISwitch::intrinsicContentSize() const {
    return CGSizeMake(kWidth, kHeight);
}

void UISwitch::layoutSubviews() {
    UIControl::layoutSubviews();
    // The track keeps its size at the bounds' origin, whatever frame a
    // caller forces on the view.
    const CGRect b = bounds();
    content_->setFrame(CGRectMake(b.origin.x, b.origin.y, kWidth, kHeight));
}

void UISwitch::touchesEnded(const std::vector<Ref<UITouch>>& touches, UIEvent* event) {
    // Holds the switch alive to the end of the method: an action run by ValueChanged may drop the
    // last other reference, and the base class is still called after it.
    const Ref<UIView> keep = std::static_pointer_cast<UIView>(shared_from_this());
    // Worked out before the base class handles the end of the touch, while isTracking still
    // describes this touch. A finger that slid off the switch before lifting changes nothing.
    const bool toggles = isTracking() && isEnabled() && !touches.empty() &&
                         pointInside(touches.front()->locationInView(keep), event);
    if (toggles) {
        // The value flips before the event goes out, so that a handler asking isOn gets the new
        // one.
        setOn(!on_, true);
        sendActionsForControlEvents(UIControlEvents::ValueChanged);
    }
    UIControl::touchesEnded(touches, event);
}
