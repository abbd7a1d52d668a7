#pragma once
// The panel's pages, side by side in one horizontally paged list: section 0
// the emoji pages (24 each), section 1 the sticker pages (the add item and
// 9 stickers, then 10 to a page). A page control under them counts the
// pages of the set being shown. The sticker list is the process's shared
// one: the page list asks for it when built and on every "kChangeEMJ", and
// rebuilds its pages whenever it has been loaded.
#include <vector>

#include "Foundation/NSNotificationCenter.h"
#include "PhoneClient/Modules/Chat/M/Stickers/KBExpressionModel.h"
#include "PhoneClient/Modules/Chat/V/KBChatBar/KBChatExpressionManager.h"
#include "UIKit/UICollectionView.h"
#include "UIKit/UICollectionViewFlowLayout.h"
#include "UIKit/UIPageControl.h"
#include "UIKit/UIView.h"

class KBChatExpressionScrollDelegate {
  public:
    virtual ~KBChatExpressionScrollDelegate() = default;
    // The set now shown: 0 emoji, 1 stickers.
    virtual void chatExpressionScrollDidChanged(uint64_t set) {}
};

class KBEmjListView : public UIView,
                      public UICollectionViewDataSource,
                      public UICollectionViewDelegateFlowLayout {
    PF_CLASS(KBEmjListView, UIView)
  public:
    static constexpr int64_t kFirstStickerPage = 9;
    static constexpr int64_t kStickersPerPage = 10;

    void initWithFrame(CGRect frame) override;
    void layoutSubviews() override;

    const Ref<UICollectionView>& collectionView() const { return collectionView_; }
    const Ref<UIPageControl>& pageControl() const { return pageControl_; }
    // The loaded stickers (the shared list as last shown).
    const std::vector<Ref<KBExpressionModel>>& eArry() const { return eArry_; }
    Ref<KBChatExpressionScrollDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(Weak<KBChatExpressionScrollDelegate> delegate) {
        delegate_ = std::move(delegate);
    }

    // Asks for the sticker list.
    void loadExpression();
    // Jumps, without animation, to the first page of set 0 or 1.
    void didScrollCell(int64_t set);

    // Pages per set: emoji count ÷ 24 rounded up; stickers 1 up to 9, then
    // 1 + (count − 9) ÷ 10 rounded up.
    int64_t numberOfPagesInSection(int64_t section) const;
    static int64_t stickerPages(int64_t count);
    // The stickers of sticker page `row` (set 1 only).
    std::vector<Ref<KBExpressionModel>> emotionsAtIndexPath(const NSIndexPath& indexPath) const;
    // The page size on this screen: W × (176 − bottom inset).
    static CGSize pageSize();

    int64_t numberOfItemsInSection(UICollectionView& collectionView, int64_t section) override;
    std::optional<int64_t> numberOfSectionsInCollectionView(
        UICollectionView& collectionView) override;
    Ref<UICollectionViewCell> cellForItemAtIndexPath(UICollectionView& collectionView,
                                                     const NSIndexPath& indexPath) override;
    void willDisplayCell(UICollectionView& collectionView, const Ref<UICollectionViewCell>& cell,
                         const NSIndexPath& indexPath) override;
    void scrollViewWillEndDragging(UIScrollView& scrollView, CGPoint velocity,
                                   CGPoint& targetContentOffset) override;
    void scrollViewDidEndDecelerating(UIScrollView& scrollView) override;

  private:
    void listDidLoad();
    // The page whose frame holds the point at `offsetX` (its middle).
    std::optional<NSIndexPath> pageAtOffset(CGFloat offsetX);
    void showPageControlFor(const NSIndexPath& page);

    Ref<UICollectionView> collectionView_;
    Ref<UIPageControl> pageControl_;
    std::vector<Ref<KBExpressionModel>> eArry_;
    Weak<KBChatExpressionScrollDelegate> delegate_;
    NotificationToken changeToken_, loadedToken_;
};
