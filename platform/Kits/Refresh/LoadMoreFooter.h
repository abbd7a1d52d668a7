#pragma once
// The load-more footer below the content, in two kinds:
//   - Auto starts by itself when the content's end comes into view, the
//     footer's whole height shown (during a drag or a deceleration); with
//     content shorter than the view, a drag upwards that is released
//     starts it;
//   - Back starts when pulled up more than its height past the end and
//     released, then stays in view until endRefreshing.
// A hidden footer, one in the no-more-data state ("没有更多了" by default
// once a title is set) and one already refreshing start nothing.
#include "Kits/Refresh/RefreshComponent.h"

enum class LoadMoreFooterKind { Auto, Back };

class LoadMoreFooter : public RefreshComponent {
    PF_CLASS(LoadMoreFooter, RefreshComponent)
  public:
    static constexpr CGFloat kHeight = 44;

    static Ref<LoadMoreFooter> footerWithAction(LoadMoreFooterKind kind, Action action);
    void initWithFrame(CGRect frame) override;

    LoadMoreFooterKind kind() const { return kind_; }
    void setKind(LoadMoreFooterKind kind) { kind_ = kind; }

    void endRefreshing() override;
    void endRefreshingWithNoMoreData();
    void resetNoMoreData();

    // Hiding takes the footer's share of the bottom inset away.
    void setHidden(bool hidden) override;

  protected:
    void setState(RefreshState state) override;
    void scrollViewContentOffsetDidChange() override;
    void scrollViewContentSizeDidChange() override;
    void scrollViewDragDidEnd() override;
    void didMoveToSuperview() override;

  private:
    void place();
    void updateInset();
    // How far the content's end is pulled up past the view's bottom.
    CGFloat overscroll() const;
    bool contentFillsView() const;

    LoadMoreFooterKind kind_ = LoadMoreFooterKind::Auto;
    CGFloat insetShare_ = 0;  // what this footer added to the bottom inset
};
