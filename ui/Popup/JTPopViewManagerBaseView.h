#pragma once
// The base of the plain-view popups: a popup lies inside its full-screen
// back view, and the back view lies on top of the key window while the
// popup is shown. The base only places, registers, removes and unregisters;
// dimming, sliding and taps on the back view belong to each popup class,
// which shows with jt_showPopView and then animates for 0.3 s, and
// dismisses by animating for 0.3 s and calling jt_closePopView 0.3 s later.
//
// Without a key window there is nowhere to show the popup: it is neither
// placed nor registered (and a warning is logged), so the registry never
// counts a popup nobody can see.
#include "UIKit/UIView.h"

class JTPopViewManagerBaseView : public UIView {
    PF_CLASS(JTPopViewManagerBaseView, UIView)
  public:
    // Every subclass initialiser passes through here: it makes the back
    // view (zero frame, clear background).
    void initWithFrame(CGRect frame) override;

    // Puts the popup in its back view, the back view in front on the key
    // window with the window's bounds, and registers the popup.
    void jt_showPopView();
    // Removes the popup and its back view at once and unregisters it. The
    // popup keeps its back view, so it can be shown again.
    void jt_closePopView();
    // Does nothing; a hook for a popup's own animation.
    virtual void customAnimation() {}

    const Ref<UIView>& backView() const { return backView_; }
    void setBackView(Ref<UIView> backView) { backView_ = std::move(backView); }

  private:
    Ref<UIView> backView_;
};
