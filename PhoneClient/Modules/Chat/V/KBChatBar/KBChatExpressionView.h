#pragma once
// The emoji and sticker panel that takes the keyboard's place under the
// input bar: the page list on top, and along its foot a bar with one icon
// per set, the delete button and the send button. It changes nothing
// itself: every tap is announced (KBChatExpressionNotification.h) and the
// screen showing the panel acts. Its frame is the screen's width by 215
// plus the bottom safe-area inset.
#include <string>
#include <vector>

#include "PhoneClient/Modules/Chat/V/KBChatBar/KBEmjListView.h"
#include "UIKit/UIButton.h"
#include "UIKit/UICollectionView.h"
#include "UIKit/UICollectionViewCell.h"
#include "UIKit/UICollectionViewFlowLayout.h"

class KBExpressionBarItem : public UICollectionViewCell {
    PF_CLASS(KBExpressionBarItem, UICollectionViewCell)
  public:
    static constexpr const char* kReuseIdentifier = "KBExpressionBarItem";
    void initWithFrame(CGRect frame) override;
    void layoutSubviews() override;
    void setSelected(bool selected) override;
    // Disabled, so the tap goes to the cell and the icon shows its
    // disabled look.
    const Ref<UIButton>& bicon() const { return bicon_; }

  private:
    Ref<UIButton> bicon_;
};

class KBChatExpressionView : public UIView,
                             public UICollectionViewDataSource,
                             public UICollectionViewDelegateFlowLayout,
                             public KBChatExpressionScrollDelegate {
    PF_CLASS(KBChatExpressionView, UIView)
  public:
    static constexpr CGFloat kBarHeight = 39;
    static constexpr const char* kSendTitle = "发送";

    // The panel of the current screen: width × (215 + bottom inset).
    static CGRect defaultFrame();

    void initWithFrame(CGRect frame) override;
    void layoutSubviews() override;

    const Ref<UICollectionView>& collectionView() const { return collectionView_; }
    const Ref<UIButton>& sendBtn() const { return sendBtn_; }
    const Ref<UIButton>& deleteBtn() const { return deleteBtn_; }
    const std::vector<std::string>& imageNames() const { return imageNames_; }
    const Ref<KBEmjListView>& emjListView() const { return emjListView_; }
    uint64_t type() const { return type_; }

    // Hides or shows the send and delete buttons together.
    void setSendButtonHidden(bool hidden);
    void chatExpressionScrollDidChanged(uint64_t set) override;

    int64_t numberOfItemsInSection(UICollectionView& collectionView, int64_t section) override;
    Ref<UICollectionViewCell> cellForItemAtIndexPath(UICollectionView& collectionView,
                                                     const NSIndexPath& indexPath) override;
    void didSelectItemAtIndexPath(UICollectionView& collectionView,
                                  const NSIndexPath& indexPath) override;

  private:
    void deleteTapped();
    void sendTapped();
    void selectSet(int64_t set);

    Ref<UICollectionView> collectionView_;
    Ref<UIButton> sendBtn_, deleteBtn_;
    std::vector<std::string> imageNames_{"expression22", "xin22"};
    Ref<KBEmjListView> emjListView_;
    uint64_t type_ = 0;
};
