/*
 * Shows one page of stickers in an inner collection view and turns taps into a sticker
 * notification or the opening of the editor. On the first page item 0 is the add item and sticker
 * i sits at item i + 1; on other pages the two indexes agree. The count, cell and tap methods must
 * all keep to this offset. initWithFrame has to run before layoutSubviews and setEmotions, which
 * use the inner view without a check.
 */
#include "PhoneClient/Modules/Chat/V/KBChatBar/KBCoustomExpressionCell.h"

#include <algorithm>

#include "Foundation/NSNotificationCenter.h"
#include "Kits/RemoteImage/RemoteImageTypes.h"
#include "PhoneClient/Modules/Chat/V/KBChatBar/KBChatExpressionNotification.h"
#include "PhoneClient/Modules/Chat/V/KBChatBar/KBExpressionCell.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UIScreen.h"
#include "Vessa/Dispatch/Dispatch.h"
#include "Vessa/Networking/Files/KBFileURL.h"
#include "Vessa/Networking/Session/KBAccountGetModel.h"
#include "Vessa/Networking/Session/RXLogonSingleton.h"
#include "app/Base/ZVAppHooks.h"
#include "app/Base/ZVOpeners.h"
#include "app/Tools/JTWebImageManager.h"
#include "ui/WebImage/UIImageViewJTWebImage.h"

namespace {
constexpr CGFloat kSideInset = 13;
}

CGFloat KBCoustomExpressionCell::itemSide() {
    // The 78 is six times 13: two side insets and four gaps, so it must change together with
    // kSideInset. A width of 375 gives 297 / 5 = 59.4.
    return (UIScreen::mainScreen()->bounds().size.width - 78) / 5;
}

std::string KBCoustomExpressionCell::stickerURL(const std::string& fileKey) {
    // Without a profile or user id the address is built with an empty user part.
    auto profile = RXLogonSingleton::shared()->userModel();
    return KBFileURL::sticker(profile && profile->user_id ? *profile->user_id : std::string(),
                              fileKey);
}

void KBCoustomExpressionCell::initWithFrame(CGRect frame) {
    UICollectionViewCell::initWithFrame(frame);
    auto layout = alloc<UICollectionViewFlowLayout>();
    layout->setScrollDirection(UICollectionViewScrollDirection::Vertical);
    // The item size is taken from the screen width once, here; layoutSubviews later changes only
    // the inner view's frame.
    layout->setItemSize(CGSizeMake(itemSide(), itemSide()));
    layout->setMinimumLineSpacing(0);
    // Five to a row with 13 points between neighbours: the spread of a full
    // row, given to every row so a short last row lines up with the rest
    // (a hair less, so rounding never pushes the fifth cell to a new row).
    const CGFloat width = UIScreen::mainScreen()->bounds().size.width;
    // For a width of 375 this is (375 − 26 − 297) / 4 − 0.001 = 12.999. The lower bound of 0 keeps
    // the spacing from going negative.
    layout->setMinimumInteritemSpacing(
        std::max<CGFloat>(0, (width - 2 * kSideInset - 5 * itemSide()) / 4 - 0.001));
    collectionView_ = alloc<UICollectionView>();
    collectionView_->initWithFrame(contentView()->bounds(), layout);
    collectionView_->setBackgroundColor(UIColor::clearColor());
    collectionView_->setContentInset(UIEdgeInsets{0, kSideInset, 0, kSideInset});
    collectionView_->registerClass(KBExpressionCell::classInfo(),
                                   KBExpressionCell::kReuseIdentifier);
    // shared_from_this needs an object already owned by a shared pointer, so this method cannot be
    // called from a constructor.
    const auto self = std::static_pointer_cast<KBCoustomExpressionCell>(shared_from_this());
    collectionView_->setDataSource(self);
    collectionView_->setDelegate(self);
    contentView()->addSubview(collectionView_);
}

void KBCoustomExpressionCell::layoutSubviews() {
    UICollectionViewCell::layoutSubviews();
    collectionView_->setFrame(contentView()->bounds());
}

void KBCoustomExpressionCell::setEmotions(std::vector<Ref<KBExpressionModel>> emotions,
                                          bool firstPage) {
    // Both fields must be set before the reload, because the item count depends on the two
    // together.
    emotions_ = std::move(emotions);
    firstPage_ = firstPage;
    collectionView_->reloadData();
}

int64_t KBCoustomExpressionCell::numberOfItemsInSection(UICollectionView&, int64_t) {
    // Seven stickers make eight items on the first page, and a first page without stickers still
    // shows the add item.
    return static_cast<int64_t>(emotions_.size()) + (firstPage_ ? 1 : 0);
}

Ref<UICollectionViewCell> KBCoustomExpressionCell::cellForItemAtIndexPath(
    UICollectionView& collectionView, const NSIndexPath& indexPath) {
    auto cell = std::dynamic_pointer_cast<KBExpressionCell>(
        collectionView.dequeueReusableCellWithReuseIdentifier(KBExpressionCell::kReuseIdentifier,
                                                              indexPath));
    if (!cell) return cell;
    int64_t index = indexPath.row;
    if (firstPage_) {
        if (index == 0) {
            cell->imageView()->setImage(UIImage::imageNamed("EmoticonAddButton"));
            return cell;
        }
        --index;
    }
    if (index < 0 || index >= static_cast<int64_t>(emotions_.size())) return cell;
    // The completion captures the key by value, since by the time the image arrives the cell may
    // show another sticker and emotions_ may have been replaced.
    const std::string key = emotions_[static_cast<size_t>(index)]->file_key.value_or("");
    jt_setImageWithURL(Ref<UIImageView>(cell->imageView()), JTWebImageURL(stickerURL(key)),
                       UIImage::imageNamed("picture"),
                       RemoteImageFadeIn | RemoteImageProgressiveDownload,
                       [key](const UIImageRef& image, const std::optional<NSError>&, ImageCacheType,
                             const std::optional<NSURL>&) {
                           // A failed load stores nothing. A sticker without a key is skipped too,
                           // or all such stickers would share one cache entry.
                           if (!image || key.empty()) return;
                           // Sending reads the image back under its file key.
                           Dispatch::ui([image, key] {
                               JTWebImageManager::sharedManager()->storeImage(image, {}, key, true);
                           });
                       });
    return cell;
}

void KBCoustomExpressionCell::didSelectItemAtIndexPath(UICollectionView&,
                                                       const NSIndexPath& indexPath) {
    int64_t index = indexPath.row;
    if (firstPage_) {
        // The add item is handled before the index is lowered and checked, as no sticker stands
        // behind it.
        if (index == 0) {
            openEditor();
            return;
        }
        --index;
    }
    if (index < 0 || index >= static_cast<int64_t>(emotions_.size())) return;
    KBPostChatExpression(KBChatExpressionAction::Sticker,
                         emotions_[static_cast<size_t>(index)]->file_key.value_or(""));
}

void KBCoustomExpressionCell::openEditor() {
    // The editor gets a copy of the whole loaded list, not just this page's stickers.
    ZVOpeners::Records records(allArry_.begin(), allArry_.end());
    // Without the editor nothing opens and nothing closes.
    auto editor = ZVOpeners::shared().KBExpressiontEditVc.make(records);
    if (!editor) return;
    NSNotificationCenter::defaultCenter()->postNotificationName(kKBMNChatOtherItemPushNotification,
                                                                nullptr);
    // The style has to be set before presenting, as UIKit reads it when the presentation starts.
    editor->setModalPresentationStyle(UIModalPresentationStyle::FullScreen);
    if (auto nav = ZVAppHooks::currentNav()) nav->presentViewController(editor, true, nullptr);
}
