#pragma once
// The views a navigation controller is built of, under the class names
// code that walks the tree looks for: the container (which lays out
// through its controller), the transition view that knows the controller
// it shows, and the wrapper around that controller's view.
#include <functional>

#include "UIKit/UIView.h"

class UIViewController;

class UILayoutContainerView : public UIView {
    PF_CLASS(UILayoutContainerView, UIView)
  public:
    // Runs at every layout of the view.
    void setLayoutHandler(std::function<void()> handler) { layout_ = std::move(handler); }
    void layoutSubviews() override {
        if (layout_) layout_();
    }

  private:
    std::function<void()> layout_;
};

class UINavigationTransitionView : public UIView {
    PF_CLASS(UINavigationTransitionView, UIView)
  public:
    // The controller whose view shows inside.
    Ref<UIViewController> viewController() const { return viewController_.lock(); }
    void setViewController(const Ref<UIViewController>& controller) {
        viewController_ = controller;
    }

  private:
    Weak<UIViewController> viewController_;
};

class UIViewControllerWrapperView : public UIView {
    PF_CLASS(UIViewControllerWrapperView, UIView)
};
