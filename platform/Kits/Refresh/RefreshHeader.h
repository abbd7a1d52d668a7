#pragma once
// The pull-to-refresh header: an arrow, a state text and a spinner above
// the content. Pulled more than its height (54) past the top and released,
// it starts refreshing: it stays in view (the top inset grows by its
// height) and runs its action until endRefreshing.
#include "Kits/Refresh/RefreshComponent.h"

class RefreshHeader : public RefreshComponent {
    PF_CLASS(RefreshHeader, RefreshComponent)
  public:
    static constexpr CGFloat kHeight = 54;

    static Ref<RefreshHeader> headerWithAction(Action action);
    void initWithFrame(CGRect frame) override;

    const Ref<UILabel>& arrowView() const { return arrow_; }

    void beginRefreshing() override;
    void endRefreshing() override;
    void layoutSubviews() override;

  protected:
    void setState(RefreshState state) override;
    void scrollViewContentOffsetDidChange() override;
    void scrollViewDragDidEnd() override;

  private:
    // How far the content is pulled down past its resting top.
    CGFloat pulledDistance() const;

    Ref<UILabel> arrow_;
    bool insetApplied_ = false;
};
