#pragma once
// One page of the emoji set: a grid of 8 columns by 3 rows, each emoji
// centred at 33 × 33. A tap announces the emoji's key to whoever shows the
// panel.
#include <vector>

#include "Kits/AnimatedImage/AnimatedImageView.h"
#include "PhoneClient/Modules/Chat/V/KBChatBar/KBChatExpressionManager.h"
#include "UIKit/UICollectionView.h"
#include "UIKit/UICollectionViewCell.h"
#include "UIKit/UICollectionViewFlowLayout.h"

class KBEmjExpressionItem : public UICollectionViewCell {
    PF_CLASS(KBEmjExpressionItem, UICollectionViewCell)
  public:
    static constexpr const char* kReuseIdentifier = "KBEmjExpressionItem";
    static constexpr CGFloat kImageSide = 33;

    void initWithFrame(CGRect frame) override;
    void prepareForReuse() override;
    void layoutSubviews() override;
    // Shows a drawn emoji, or loads a remote one.
    void setEmotion(const Ref<KBEmotionModel>& emotion);
    Ref<AnimatedImageView> imageView() const { return imageView_.lock(); }

  private:
    // The content view owns it.
    Weak<AnimatedImageView> imageView_;
};

class KBEmjExpressionItemCell : public UICollectionViewCell,
                                public UICollectionViewDataSource,
                                public UICollectionViewDelegateFlowLayout {
    PF_CLASS(KBEmjExpressionItemCell, UICollectionViewCell)
  public:
    static constexpr const char* kReuseIdentifier = "KBEmjExpressionItemCell";

    void initWithFrame(CGRect frame) override;
    void layoutSubviews() override;

    const Ref<UICollectionView>& collectionView() const { return collectionView_; }
    const std::vector<Ref<KBEmotionModel>>& emotions() const { return emotions_; }
    void setEmotions(std::vector<Ref<KBEmotionModel>> emotions);
    // The grid's cell on this screen: (W − 32) ÷ 8 by (144 − bottom inset) ÷ 3.
    static CGSize itemSize();

    int64_t numberOfItemsInSection(UICollectionView& collectionView, int64_t section) override;
    Ref<UICollectionViewCell> cellForItemAtIndexPath(UICollectionView& collectionView,
                                                     const NSIndexPath& indexPath) override;
    void didSelectItemAtIndexPath(UICollectionView& collectionView,
                                  const NSIndexPath& indexPath) override;

  private:
    Ref<UICollectionView> collectionView_;
    std::vector<Ref<KBEmotionModel>> emotions_;
};
