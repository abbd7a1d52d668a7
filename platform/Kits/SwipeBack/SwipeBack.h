#pragma once
// A full-screen swipe back: a pan anywhere on a navigation controller's
// screen, moving rightwards, pops the top controller interactively (the
// default slide following the finger; see
// UINavigationController::followInteractivePopGesture for when a release
// finishes or cancels). It does not begin at the root, while a transition
// runs, or on a controller that disables it. It replaces the navigation
// controller's own edge pan.
//
// With it, each controller says whether the navigation bar shows while it
// is on screen: the bar hides or shows (animated like the push or pop) as
// the controller is about to appear, and comes back to the top
// controller's own choice when a swipe is cancelled.
//
// The per-controller settings live on the controller itself (associated
// values), so controllers need no common base class. Main thread only.
#include "Core/NSObject.h"

class UINavigationController;
class UIPanGestureRecognizer;
class UIViewController;

namespace kits {

// Installs the swipe on `navigationController` (a second call changes
// nothing) and returns its recogniser.
Ref<UIPanGestureRecognizer> installSwipeBack(
    const Ref<UINavigationController>& navigationController);
// The installed recogniser, or nullptr.
Ref<UIPanGestureRecognizer> swipeBackGestureRecognizer(
    const UINavigationController& navigationController);

bool prefersNavigationBarHidden(const UIViewController& controller);
void setPrefersNavigationBarHidden(UIViewController& controller, bool hidden);
bool interactivePopDisabled(const UIViewController& controller);
void setInteractivePopDisabled(UIViewController& controller, bool disabled);

}  // namespace kits
