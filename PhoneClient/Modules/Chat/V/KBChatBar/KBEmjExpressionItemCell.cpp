/*
 * Contains the writer and reader of the chat expression notification, and a page of the emoji grid
 * with its item cells. A tap on an emoji with a key is posted as a JSON payload, which the reader
 * checks and takes apart on the receiving side. The page fills its inner collection view from
 * emotions_, item n showing entry n. The page's initWithFrame must run before its layoutSubviews
 * and setEmotions, which use the inner view unchecked.
 */
#include "PhoneClient/Modules/Chat/V/KBChatBar/KBEmjExpressionItemCell.h"

#include "Foundation/NSNotificationCenter.h"
#include "PhoneClient/Modules/Chat/V/KBChatBar/KBChatExpressionNotification.h"
#include "UIKit/UIScreen.h"
#include "ui/RXUIManage/RXUIManage.h"
#include "ui/WebImage/UIImageViewJTWebImage.h"

void KBPostChatExpression(KBChatExpressionAction type, const std::optional<std::string>& value) {
    JsonValue payload{{"type", static_cast<uint64_t>(type)}};
    // Without a value the data field is left out rather than set to null, and the reader then
    // returns a read with no value.
    if (value) payload[kKBChatExpressionNotificationDataKey] = *value;
    NSNotificationCenter::defaultCenter()->postNotificationName(kKBChatExpressionNotification,
                                                                NotificationObject(payload));
}

// Nothing is returned unless the payload is an object with an integer type. A data field that is
// missing or not a string is no failure; the value just stays unset. The type comes back as a
// plain number, so the caller has to deal with numbers outside the enum.
std::optional<KBChatExpressionRead> KBReadChatExpression(const NSNotification& note) {
    const JsonValue* object = note.objectJson();
    if (!object || !object->is_object()) return std::nullopt;
    const auto type = object->find("type");
    if (type == object->end() || !type->is_number_integer()) return std::nullopt;
    KBChatExpressionRead read{type->get<int64_t>(), {}};
    if (auto it = object->find(kKBChatExpressionNotificationDataKey);
        it != object->end() && it->is_string())
        read.value = it->get<std::string>();
    return read;
}

// ---- one emoji ----

void KBEmjExpressionItem::initWithFrame(CGRect frame) {
    UICollectionViewCell::initWithFrame(frame);
    auto view = alloc<AnimatedImageView>();
    // The view starts without a frame; layoutSubviews gives it its size and place.
    view->init();
    view->setContentMode(UIViewContentMode::ScaleAspectFit);
    contentView()->addSubview(view);
    imageView_ = view;
}

void KBEmjExpressionItem::prepareForReuse() {
    UICollectionViewCell::prepareForReuse();
    // Clears the previous emoji, which would otherwise stay visible in a reused cell while a
    // remote image loads.
    if (auto view = imageView()) view->setImage(nullptr);
}

void KBEmjExpressionItem::layoutSubviews() {
    UICollectionViewCell::layoutSubviews();
    const CGRect b = contentView()->bounds();
    // Centres a square of fixed side; in a cell smaller than that the origin turns negative and
    // the image overhangs equally on both sides.
    if (auto view = imageView())
        view->setFrame(CGRectMake((b.size.width - kImageSide) / 2, (b.size.height - kImageSide) / 2,
                                  kImageSide, kImageSide));
}

void KBEmjExpressionItem::setEmotion(const Ref<KBEmotionModel>& emotion) {
    auto view = imageView();
    // A null emotion leaves the view as it is, which after prepareForReuse means blank.
    if (!view || !emotion) return;
    if (emotion->isUrl)
        jt_setImageWithURL(Ref<UIImageView>(view), JTWebImageURL(emotion->imageString));
    else
        view->setImage(emotion->emjImage);
}

// ---- one page ----

CGSize KBEmjExpressionItemCell::itemSize() {
    // Eight columns between the side insets, and three rows in 144 points less the bottom safe
    // area. A width of 375 with a bottom inset of 34 gives 343 / 8 = 42.875 by 110 / 3 ≈ 36.7.
    const CGFloat width = UIScreen::mainScreen()->bounds().size.width;
    const CGFloat inset = RXUIManage::sharedManager()->safeAreaInset().bottom;
    return CGSizeMake((width - 32) / 8, (144 - inset) / 3);
}

void KBEmjExpressionItemCell::initWithFrame(CGRect frame) {
    UICollectionViewCell::initWithFrame(frame);
    auto layout = alloc<UICollectionViewFlowLayout>();
    layout->setScrollDirection(UICollectionViewScrollDirection::Vertical);
    layout->setItemSize(itemSize());
    layout->setMinimumLineSpacing(0);
    layout->setMinimumInteritemSpacing(0);
    collectionView_ = alloc<UICollectionView>();
    collectionView_->initWithFrame(contentView()->bounds(), layout);
    collectionView_->setBackgroundColor(UIColor::clearColor());
    // These two insets are the 32 subtracted in itemSize; widening them alone would leave too
    // little room for eight items in a row.
    collectionView_->setContentInset(UIEdgeInsets{0, 16, 0, 16});
    collectionView_->registerClass(KBEmjExpressionItem::classInfo(),
                                   KBEmjExpressionItem::kReuseIdentifier);
    // Requires that a shared pointer already owns the cell, so the set-up cannot move into a
    // constructor.
    const auto self = std::static_pointer_cast<KBEmjExpressionItemCell>(shared_from_this());
    collectionView_->setDataSource(self);
    collectionView_->setDelegate(self);
    contentView()->addSubview(collectionView_);
}

void KBEmjExpressionItemCell::layoutSubviews() {
    UICollectionViewCell::layoutSubviews();
    collectionView_->setFrame(contentView()->bounds());
}

void KBEmjExpressionItemCell::setEmotions(std::vector<Ref<KBEmotionModel>> emotions) {
    emotions_ = std::move(emotions);
    // The reload must follow the assignment, because the count and cell methods read emotions_
    // directly.
    collectionView_->reloadData();
}

int64_t KBEmjExpressionItemCell::numberOfItemsInSection(UICollectionView&, int64_t) {
    return static_cast<int64_t>(emotions_.size());
}

Ref<UICollectionViewCell> KBEmjExpressionItemCell::cellForItemAtIndexPath(
    UICollectionView& collectionView, const NSIndexPath& indexPath) {
    auto cell = std::dynamic_pointer_cast<KBEmjExpressionItem>(
        collectionView.dequeueReusableCellWithReuseIdentifier(KBEmjExpressionItem::kReuseIdentifier,
                                                              indexPath));
    // A row outside the list still returns its cell, just without an emotion set.
    if (cell && indexPath.row >= 0 && indexPath.row < static_cast<int64_t>(emotions_.size()))
        cell->setEmotion(emotions_[static_cast<size_t>(indexPath.row)]);
    return cell;
}

void KBEmjExpressionItemCell::didSelectItemAtIndexPath(UICollectionView&,
                                                       const NSIndexPath& indexPath) {
    if (indexPath.row < 0 || indexPath.row >= static_cast<int64_t>(emotions_.size())) return;
    const auto& emotion = emotions_[static_cast<size_t>(indexPath.row)];
    // An emoji without a key has nothing to insert.
    if (emotion->key) KBPostChatExpression(KBChatExpressionAction::Emoji, *emotion->key);
}
