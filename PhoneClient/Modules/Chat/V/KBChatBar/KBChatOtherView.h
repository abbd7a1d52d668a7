#pragma once
// The "more" panel under the chat bar: a grid of round tiles — photos and
// videos, name card, red packet, transfer. A tap on a tile is announced with
// its index; whoever shows the panel acts. The mass-send composer shows the
// first tile only.
#include <cstdint>

#include "UIKit/UICollectionView.h"
#include "UIKit/UICollectionViewCell.h"
#include "UIKit/UICollectionViewFlowLayout.h"
#include "UIKit/UIView.h"

class UIButton;
class UILabel;

// Posted on a tile tap; the object is {kKBChatOtherItemNotificationDataKey: index}.
inline constexpr const char* kKBChatOtherItemNotification = "com.KBChatOtherItemNotification";
inline constexpr const char* kKBChatOtherItemNotificationDataKey =
    "com.kKBChatOtherItemNotificationDataKey";

class KBChatOtherItem : public UICollectionViewCell {
    PF_CLASS(KBChatOtherItem, UICollectionViewCell)
  public:
    static constexpr const char* kReuseIdentifier = "KBChatOtherItem";
    static constexpr int64_t kTileCount = 4;

    void initWithFrame(CGRect frame) override;
    void layoutSubviews() override;
    // Title and picture of tile `type` (0–3); other values leave the cell.
    void fillCellType(int64_t type);
    // The title of tile 3 follows the open chat's kind.
    static const char* titleFor(int64_t type, bool privateChat);

    Ref<UIButton> bicon;
    Ref<UILabel> btitle;
};

class KBChatOtherView : public UIView,
                        public UICollectionViewDataSource,
                        public UICollectionViewDelegateFlowLayout {
    PF_CLASS(KBChatOtherView, UIView)
  public:
    static constexpr CGFloat kSideInset = 24;
    static constexpr CGFloat kSpacing = 24;

    // `group` true: the mass-send composer's panel with the first tile only.
    void initWithFrame(CGRect frame, bool group);
    void initWithFrame(CGRect frame) override { initWithFrame(frame, false); }
    void layoutSubviews() override;

    bool isGroup() const { return isGroup_; }
    const Ref<UICollectionView>& collectionView() const { return collectionView_; }
    // A tile's size for this panel: ((W − 120) / 4) × ((H − 16) / 2).
    static CGSize itemSizeFor(CGFloat screenWidth, CGFloat panelHeight);

    int64_t numberOfItemsInSection(UICollectionView& collectionView, int64_t section) override;
    Ref<UICollectionViewCell> cellForItemAtIndexPath(UICollectionView& collectionView,
                                                     const NSIndexPath& indexPath) override;
    void didSelectItemAtIndexPath(UICollectionView& collectionView,
                                  const NSIndexPath& indexPath) override;

  private:
    void configUI();

    bool isGroup_ = false;
    Ref<UICollectionView> collectionView_;
};
