/*
 * Holds the settings and the state that the steps of one presentation share. A caller picks the
 * style and sets the matching measure first, since the presentation controller receives its values
 * when it is created. The delegate methods then set the direction, and the animator methods read
 * it. The height serves twice for a bottom sheet, as its size and as the distance it slides.
 */
#pragma once
// The transitioning delegate and the animator of the bottom and centred
// presentations in one object. It tells its caller when each transition
// starts (YES for the presentation, NO for the dismissal), before the
// transition's animation runs.
#include <cstdint>
#include <functional>

#include "Core/NSObject.h"
#include "CoreGraphics/CGGeometry.h"
#include "UIKit/UIViewControllerTransitioning.h"
#include "ui/Present/LWPresentationController.h"

// Being both roles at once lets them share the direction, the measures and the presentation
// controller through fields. The object hands itself out by shared pointer, so it has to live in a
// Ref and not on the stack.
class LWPopoverAnimator : public NSObject,
                          public UIViewControllerTransitioningDelegate,
                          public UIViewControllerAnimatedTransitioning {
    PF_CLASS(LWPopoverAnimator, NSObject)
  public:
    using CompleteHandle = std::function<void(bool presented)>;
    // In seconds. It is both the reported duration and the one the animations use, so the two
    // cannot drift apart.
    static constexpr double kDuration = 0.3;

    LWPopoverAnimator() = default;
    // Sets only the style and the block; the height or size still has to be given before
    // presenting, or it stays zero.
    static Ref<LWPopoverAnimator> popoverAnimatorWithStyle(uint64_t style,
                                                           CompleteHandle completeHandle);

    uint64_t popoverType() const { return popoverType_; }
    // Only the centred style is tested for; any other value behaves as a bottom sheet. Change it
    // before presenting, as the presentation controller keeps the value it was created with.
    void setPopoverType(uint64_t type) { popoverType_ = type; }
    const CompleteHandle& completeHandle() const { return completeHandle_; }
    void setCompleteHandle(CompleteHandle handle) { completeHandle_ = std::move(handle); }
    double presentedHeight() const { return presentedHeight_; }
    void setBottomViewHeight(double height) { presentedHeight_ = height; }
    // Read only for the centred style, when the presentation controller is created.
    void setCenterViewSize(CGSize size) { presentedSize_ = size; }
    // Null until a presentation controller has been requested, and replaced at each further
    // request.
    const Ref<LWPresentationController>& presentationController() const {
        return presentationController_;
    }
    // Kept for callers; the presentation does not read it.
    CGRect presentedFrame() const { return presentedFrame_; }
    void setPresentedFrame(CGRect frame) { presentedFrame_ = frame; }
    // Turns true when the presenting animator is requested and false when the dismissing one is,
    // so it does not say whether an animation has finished.
    bool isPresented() const { return isPresented_; }

    // ---- transitioning delegate ----
    Ref<UIPresentationController> presentationControllerForPresentedViewController(
        const Ref<UIViewController>& presented, const Ref<UIViewController>& presenting,
        const Ref<UIViewController>& source) override;
    Ref<UIViewControllerAnimatedTransitioning> animationControllerForPresentedController(
        const Ref<UIViewController>& presented, const Ref<UIViewController>& presenting,
        const Ref<UIViewController>& source) override;
    Ref<UIViewControllerAnimatedTransitioning> animationControllerForDismissedController(
        const Ref<UIViewController>& dismissed) override;

    // ---- animator ----
    double transitionDuration(
        const Ref<UIViewControllerContextTransitioning>& context) const override;
    // Relies on one of the two requests above having set the direction; without one, the default
    // of false leads to the dismissal.
    void animateTransition(const Ref<UIViewControllerContextTransitioning>& context) override;

  private:
    void animationForPresentedView(const Ref<UIViewControllerContextTransitioning>& context);
    void animationForDismissedView(const Ref<UIViewControllerContextTransitioning>& context);
    Ref<LWPopoverAnimator> strongSelf();

    uint64_t popoverType_ = kLWPopoverBottom;
    // May be empty; it is tested before each call.
    CompleteHandle completeHandle_;
    double presentedHeight_ = 0;
    CGSize presentedSize_{};
    Ref<LWPresentationController> presentationController_;
    bool isPresented_ = false;
    CGRect presentedFrame_{};
};
