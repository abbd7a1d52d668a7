#pragma once
// The image browser's open and close: the shown image zooms between its
// source view's frame and its place on the page while the black backdrop
// fades; without a source view the whole browser fades.
#include "UIKit/UIViewControllerTransitioning.h"

class ImageBrowser;

class ImageBrowserTransition : public NSObject, public UIViewControllerAnimatedTransitioning {
    PF_CLASS(ImageBrowserTransition, NSObject)
  public:
    bool presenting = true;

    double transitionDuration(
        const Ref<UIViewControllerContextTransitioning>& context) const override;
    void animateTransition(const Ref<UIViewControllerContextTransitioning>& context) override;
};
