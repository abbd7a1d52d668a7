#pragma once
// Owns the stage of one presentation: the container view that holds the
// presented view above the presenter, the presented view's frame, and the
// hooks a subclass uses to add its own decoration (a dimming view, a
// sheet's shadow). It knows both controllers weakly; the presented
// controller holds it until its dismissal ends.
#include "CoreGraphics/CGGeometry.h"
#include "UIKit/UIViewControllerTransitioning.h"

class UIPresentationController : public NSObject {
    PF_CLASS(UIPresentationController, NSObject)
  public:
    UIPresentationController() = default;
    ~UIPresentationController() override;

    virtual void initWithPresentedViewController(const Ref<UIViewController>& presented,
                                                 const Ref<UIViewController>& presenting);

    Ref<UIViewController> presentedViewController() const { return presented_.lock(); }
    Ref<UIViewController> presentingViewController() const { return presenting_.lock(); }
    // Set while the presentation is on screen.
    const Ref<UIView>& containerView() const { return containerView_; }
    // The presented controller's view.
    Ref<UIView> presentedView() const;

    // The container's bounds unless a subclass says otherwise.
    virtual CGRect frameOfPresentedViewInContainerView() const;
    // Whether the presenter's view leaves the screen once the presentation
    // ends (full screen does; custom and over-full-screen keep it).
    virtual bool shouldRemovePresentersView() const { return false; }

    virtual void presentationTransitionWillBegin() {}
    virtual void presentationTransitionDidEnd(bool completed) {}
    virtual void dismissalTransitionWillBegin() {}
    virtual void dismissalTransitionDidEnd(bool completed) {}
    virtual void containerViewWillLayoutSubviews() {}
    virtual void containerViewDidLayoutSubviews() {}

  private:
    friend class UIPresentationDriver;
    // Both weak: the presented controller holds this one while shown.
    Weak<UIViewController> presented_;
    Weak<UIViewController> presenting_;
    Ref<UIView> containerView_;
    // Where the presenter's view lived before a full-screen presentation
    // took it off screen; the dismissal puts it back there.
    Weak<UIView> presenterViewHome_;
};

// The presentation controller of full-screen presentations: the
// presenter's view goes off screen once the presented one covers it.
class UIFullScreenPresentationController : public UIPresentationController {
    PF_CLASS(UIFullScreenPresentationController, UIPresentationController)
  public:
    bool shouldRemovePresentersView() const override { return true; }
};
