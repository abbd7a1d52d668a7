#pragma once
// The process-wide list of the plain-view popups on screen, oldest first.
// A popup shown twice without being closed is listed twice; closing it
// removes every entry. Main thread only.
#include <vector>

#include "Core/NSObject.h"

class JTPopViewManagerBaseView;

class JTPopViewManager : public NSObject {
    PF_CLASS(JTPopViewManager, NSObject)
  public:
    using PopViews = std::vector<Ref<JTPopViewManagerBaseView>>;

    // The one instance of the runtime.
    static Ref<JTPopViewManager> sharePopViewManager();

    // Appends the popup; no duplicate check.
    void jt_showBasePopView(const Ref<JTPopViewManagerBaseView>& view);
    // Removes every entry of the popup; an unknown popup changes nothing.
    void jt_closeBasePopView(const Ref<JTPopViewManagerBaseView>& view);
    // True while at least one popup is registered.
    bool isShowPopView() const { return !popViews_.empty(); }
    // Closes every registered popup, the most recently shown first.
    void closeAllPopWindow();

    const PopViews& popViews() const { return popViews_; }
    void setPopViews(PopViews views) { popViews_ = std::move(views); }

  private:
    PopViews popViews_;
};
