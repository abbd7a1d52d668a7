#pragma once
// One page of the user's stickers: five square cells to a row. The first
// page begins with the add item, which opens the sticker editor; a sticker
// announces its file key for sending. Sticker images load from the file
// service and are kept in the image cache under their file key, where a
// send reads them back to size the message.
#include <vector>

#include "PhoneClient/Modules/Chat/M/Stickers/KBExpressionModel.h"
#include "UIKit/UICollectionView.h"
#include "UIKit/UICollectionViewCell.h"
#include "UIKit/UICollectionViewFlowLayout.h"

class KBCoustomExpressionCell : public UICollectionViewCell,
                                public UICollectionViewDataSource,
                                public UICollectionViewDelegateFlowLayout {
    PF_CLASS(KBCoustomExpressionCell, UICollectionViewCell)
  public:
    static constexpr const char* kReuseIdentifier = "KBCoustomExpressionCell";

    void initWithFrame(CGRect frame) override;
    void layoutSubviews() override;

    const Ref<UICollectionView>& collectionView() const { return collectionView_; }
    // This page's stickers, and whether it is the first page (with the add
    // item in front).
    const std::vector<Ref<KBExpressionModel>>& emotions() const { return emotions_; }
    void setEmotions(std::vector<Ref<KBExpressionModel>> emotions, bool firstPage);
    bool isFirstPage() const { return firstPage_; }
    // The whole loaded list, for the editor.
    const std::vector<Ref<KBExpressionModel>>& allArry() const { return allArry_; }
    void setAllArry(std::vector<Ref<KBExpressionModel>> all) { allArry_ = std::move(all); }

    // The grid's square cell on this screen: (W − 78) ÷ 5.
    static CGFloat itemSide();
    // The sticker image's address in the file service.
    static std::string stickerURL(const std::string& fileKey);

    int64_t numberOfItemsInSection(UICollectionView& collectionView, int64_t section) override;
    Ref<UICollectionViewCell> cellForItemAtIndexPath(UICollectionView& collectionView,
                                                     const NSIndexPath& indexPath) override;
    void didSelectItemAtIndexPath(UICollectionView& collectionView,
                                  const NSIndexPath& indexPath) override;

  private:
    void openEditor();

    Ref<UICollectionView> collectionView_;
    std::vector<Ref<KBExpressionModel>> emotions_;
    std::vector<Ref<KBExpressionModel>> allArry_;
    bool firstPage_ = false;
};
