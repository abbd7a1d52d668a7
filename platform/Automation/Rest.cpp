/*
 * Decides whether the application is still moving by walking its windows one after another: first
 * the controllers, then the views for decelerating scroll views, then the layers for animations.
 * Each walk goes depth first, stops at the first thing found and names it through `moving`. The
 * media time is read once, so all layers are judged against the same instant. The list of scroll
 * offsets comes from a separate walk, and nothing is remembered between calls.
 */
#include "Automation/Rest.h"

#include <cmath>

#include "Darwin/HostTime.h"
#include "QuartzCore/CAAnimation.h"
#include "QuartzCore/CALayer.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UIScrollView.h"
#include "UIKit/UIView.h"
#include "UIKit/UIViewController.h"
#include "UIKit/UIWindow.h"

namespace automation {
namespace {

// An animation still to run or running at media time `now`. One that ran
// out and stays only for its forward fill, or one that never ends, moves
// nothing a driver could wait for.
bool stillRunning(const CAAnimation& anim, double now) {
    if (anim.repeatsForever()) return false;
    // A begin time of 100 and an active duration of 2 give an end of 102. At 99 (still delayed)
    // and at 101 the animation counts, at 102 it no longer does.
    const double end = anim.beginTime() + anim.activeDuration();
    // An infinite end would keep the answer true for ever, so it is ruled out before the
    // comparison.
    return std::isfinite(end) && now < end;
}

bool layerMoving(const Ref<CALayer>& layer, double now, std::string* moving) {
    for (const auto& key : layer->animationKeys()) {
        const auto anim = layer->animationForKey(key);
        if (anim && stillRunning(*anim, now)) {
            if (moving) *moving = "layer animation \"" + key + "\"";
            return true;
        }
    }
    for (const auto& sub : layer->sublayers())
        if (layerMoving(sub, now, moving)) return true;
    return false;
}

bool scrollMoving(const Ref<UIView>& view, std::string* moving) {
    if (auto scroll = cast<UIScrollView>(view); scroll && scroll->isDecelerating()) {
        if (moving) *moving = std::string(view->objcClass().name()) + " decelerating";
        return true;
    }
    for (const auto& sub : view->subviews())
        if (scrollMoving(sub, moving)) return true;
    return false;
}

bool controllerMoving(const Ref<UIViewController>& vc, std::string* moving) {
    // Ends the recursion where nothing is presented, and lets a window without a root controller
    // pass.
    if (!vc) return false;
    const std::string name(vc->objcClass().name());
    if (vc->isBeingPresented() || vc->isBeingDismissed()) {
        if (moving)
            *moving = name + (vc->isBeingPresented() ? " being presented" : " being dismissed");
        return true;
    }
    if (auto nav = cast<UINavigationController>(vc); nav && nav->isInTransition()) {
        if (moving) *moving = name + " in a transition";
        return true;
    }
    for (const auto& child : vc->childViewControllers())
        if (controllerMoving(child, moving)) return true;
    return controllerMoving(vc->presentedViewController(), moving);
}

void collectOffsets(const Ref<UIView>& view, std::vector<ScrollOffset>& out) {
    // The address goes into the list with the offset, so a scroll view that was added, removed or
    // replaced also makes two lists differ.
    if (auto scroll = cast<UIScrollView>(view))
        out.push_back({scroll.get(), scroll->contentOffset()});
    for (const auto& sub : view->subviews()) collectOffsets(sub, out);
}

}  // namespace

std::vector<ScrollOffset> scrollOffsets() {
    std::vector<ScrollOffset> out;
    if (auto app = UIApplication::existingApplication())
        for (const auto& window : app->windows()) collectOffsets(window, out);
    return out;
}

bool isAtRest(std::string* moving) {
    auto app = UIApplication::existingApplication();
    if (!app) return true;
    const double now = CACurrentMediaTime();
    for (const auto& window : app->windows()) {
        // The order settles which reason is reported: a presentation that also animates layers is
        // named as a presentation. `moving` is written only on a hit, so after a true answer it
        // still holds what the caller put there.
        if (controllerMoving(window->rootViewController(), moving)) return false;
        if (scrollMoving(window, moving)) return false;
        if (layerMoving(window->layer(), now, moving)) return false;
    }
    return true;
}

}  // namespace automation
