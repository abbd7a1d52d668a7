#pragma once
// The object behind a navigation controller's swipe back: the target and
// delegate of its full-screen pan. The navigation controller holds it.
#include "UIKit/UIGestureRecognizer.h"

class UINavigationController;
class UIPanGestureRecognizer;

class SwipeBackDriver : public NSObject, public UIGestureRecognizerDelegate {
    PF_CLASS(SwipeBackDriver, NSObject)
  public:
    Weak<UINavigationController> navigationController;
    Ref<UIPanGestureRecognizer> pan;

    void panned(UIPanGestureRecognizer* recognizer);
    std::optional<bool> gestureRecognizerShouldBegin(UIGestureRecognizer& recognizer) override;
};
