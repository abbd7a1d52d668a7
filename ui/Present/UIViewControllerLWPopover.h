#pragma once
// Presents any controller as a sheet of a given height sliding up from the
// bottom edge, or as a panel of a given size fading in at the centre of the
// screen, over a dimmed cover whose tap dismisses it. The presenting
// controller keeps the animator of its latest presentation.
#include <functional>

#include "CoreGraphics/CGGeometry.h"
#include "ui/Present/LWPopoverAnimator.h"

class UIViewController;

// The animator stored with `controller` (nil before its first presentation).
Ref<LWPopoverAnimator> popoverAnimator(const UIViewController& controller);
void setPopoverAnimator(UIViewController& controller, const Ref<LWPopoverAnimator>& animator);

// `completeHandle` (may be empty) hears YES when the presentation starts and
// NO when the dismissal starts.
void lw_bottomPresentController(UIViewController& presenter,
                                const Ref<UIViewController>& controller, double presentedHeight,
                                LWPopoverAnimator::CompleteHandle completeHandle);
void lw_centerPresentController(UIViewController& presenter,
                                const Ref<UIViewController>& controller, CGSize presentedSize,
                                LWPopoverAnimator::CompleteHandle completeHandle);
