/*
 * Builds the panel, lays it out and keeps the set bar, the buttons and the page list on the same
 * set. A tap on a set goes through didSelectItemAtIndexPath() to the page list; the page list
 * reports back through chatExpressionScrollDidChanged(), which records the set in type_ and marks
 * its icon in the bar. The delete and send buttons show for set 0 and hide for set 1, and their
 * taps go out through KBPostChatExpression(). initWithFrame() creates the subviews that
 * layoutSubviews() uses without a null check, so it has to run first.
 */
#include "PhoneClient/Modules/Chat/V/KBChatBar/KBChatExpressionView.h"

#include "PhoneClient/Modules/Chat/V/KBChatBar/KBChatExpressionNotification.h"
#include "UIKit/Image/UIImage.h"
#include "UIKit/Text/UIFont.h"
#include "UIKit/UIScreen.h"
#include "ui/Category/UIColorHex.h"
#include "ui/RXUIManage/RXUIManage.h"

namespace {
constexpr CGFloat kPanelHeight = 215;
constexpr CGFloat kSetWidth = 54;
constexpr CGFloat kDeleteWidth = 54;
constexpr CGFloat kSendWidth = 70;
constexpr CGFloat kDeleteGap = 5;
}  // namespace

// ---- set bar item ----

void KBExpressionBarItem::initWithFrame(CGRect frame) {
    UICollectionViewCell::initWithFrame(frame);
    bicon_ = UIButton::buttonWithType(UIButtonType::Custom);
    bicon_->setEnabled(false);
    contentView()->addSubview(bicon_);
}

void KBExpressionBarItem::layoutSubviews() {
    UICollectionViewCell::layoutSubviews();
    bicon_->setFrame(contentView()->bounds());
}

void KBExpressionBarItem::setSelected(bool selected) {
    UICollectionViewCell::setSelected(selected);
    // Deselection comes here too, so the clear colour takes the grey mark off again.
    contentView()->setBackgroundColor(selected ? UIColor::lightGrayColor() : UIColor::clearColor());
}

// ---- panel ----

CGRect KBChatExpressionView::defaultFrame() {
    // With a bottom inset of 34 the height is 215 + 34 = 249; layoutSubviews() takes the same
    // inset off again to keep the bar above it.
    return CGRectMake(0, 0, UIScreen::mainScreen()->bounds().size.width,
                      kPanelHeight + RXUIManage::sharedManager()->safeAreaInset().bottom);
}

void KBChatExpressionView::initWithFrame(CGRect frame) {
    UIView::initWithFrame(frame);
    setBackgroundColor(ColorWithHexString("#F8F9FB"));
    // shared_from_this() needs an owning Ref, so the view must come from alloc and not be a plain
    // local object.
    const auto self = std::static_pointer_cast<KBChatExpressionView>(shared_from_this());

    auto layout = alloc<UICollectionViewFlowLayout>();
    layout->setScrollDirection(UICollectionViewScrollDirection::Horizontal);
    layout->setItemSize(CGSizeMake(kSetWidth, kBarHeight));
    layout->setMinimumLineSpacing(0);
    layout->setMinimumInteritemSpacing(0);
    collectionView_ = alloc<UICollectionView>();
    collectionView_->initWithFrame(CGRectMake(0, 0, 0, kBarHeight), layout);
    collectionView_->setScrollEnabled(false);
    collectionView_->setAlwaysBounceHorizontal(true);
    collectionView_->setShowsHorizontalScrollIndicator(false);
    collectionView_->setBackgroundColor(ColorWithHexString("#F5F6F9"));
    collectionView_->registerClass(KBExpressionBarItem::classInfo(),
                                   KBExpressionBarItem::kReuseIdentifier);
    collectionView_->setDataSource(self);
    collectionView_->setDelegate(self);
    addSubview(collectionView_);

    deleteBtn_ = UIButton::buttonWithType(UIButtonType::Custom);
    deleteBtn_->setBackgroundColor(UIColor::clearColor());
    deleteBtn_->setImage(UIImage::imageNamed("tuige22"), UIControlState::Normal);
    deleteBtn_->addTarget(self, &KBChatExpressionView::deleteTapped,
                          UIControlEvents::TouchUpInside);
    addSubview(deleteBtn_);

    sendBtn_ = UIButton::buttonWithType(UIButtonType::Custom);
    sendBtn_->setBackgroundColor(ColorWithHexString("#DDDDDD"));
    sendBtn_->setTitle(std::string(kSendTitle), UIControlState::Normal);
    sendBtn_->setTitleColor(ColorWithHexString("#666666"), UIControlState::Normal);
    sendBtn_->titleLabel()->setFont(UIFont::systemFontOfSize(14));
    sendBtn_->addTarget(self, &KBChatExpressionView::sendTapped, UIControlEvents::TouchUpInside);
    addSubview(sendBtn_);

    emjListView_ = alloc<KBEmjListView>();
    emjListView_->init();
    emjListView_->setDelegate(self);
    emjListView_->setBackgroundColor(ColorWithHexString("#F8F9FB"));
    addSubview(emjListView_);

    type_ = 0;
    // Gives the subviews their frames before the first set is selected, since the bar was created
    // with no width.
    layoutIfNeeded();
    collectionView_->selectItemAtIndexPath(NSIndexPath::indexPathForItem(0, 0), true,
                                           UICollectionViewScrollPosition::Left);
}

void KBChatExpressionView::layoutSubviews() {
    UIView::layoutSubviews();
    const CGRect b = bounds();
    const CGFloat inset = RXUIManage::sharedManager()->safeAreaInset().bottom;
    // For a 375 × 249 panel with an inset of 34, the bar starts at 249 − 34 − 39 = 176, the send
    // button at 305 and the delete button at 251; the set bar is 246 wide and the page list 176
    // high.
    const CGFloat barY = b.size.height - inset - kBarHeight;
    const CGFloat sendX = b.size.width - kSendWidth;
    const CGFloat deleteX = sendX - kDeleteWidth;
    // Below a panel width of 129 (70 + 54 + 5) the difference turns negative, so it is held at 0.
    collectionView_->setFrame(
        CGRectMake(0, barY, std::max<CGFloat>(0, deleteX - kDeleteGap), kBarHeight));
    deleteBtn_->setFrame(CGRectMake(deleteX, barY, kDeleteWidth, kBarHeight));
    sendBtn_->setFrame(CGRectMake(sendX, barY, kSendWidth, kBarHeight));
    emjListView_->setFrame(CGRectMake(0, 0, b.size.width, std::max<CGFloat>(0, barY)));
}

// Only visibility changes: layoutSubviews() keeps the buttons' room free, so the set bar stays the
// same width.
void KBChatExpressionView::setSendButtonHidden(bool hidden) {
    sendBtn_->setHidden(hidden);
    deleteBtn_->setHidden(hidden);
}

// In UIKit a selection made in code does not call the delegate, so marking the icon here does not
// set the pages moving again.
void KBChatExpressionView::selectSet(int64_t set) {
    collectionView_->selectItemAtIndexPath(NSIndexPath::indexPathForItem(set, 0), false,
                                           UICollectionViewScrollPosition::Left);
}

void KBChatExpressionView::chatExpressionScrollDidChanged(uint64_t set) {
    // Recorded for any value, but a set other than 0 or 1 leaves the buttons and the bar as they
    // were.
    type_ = set;
    if (set == 0) {
        setSendButtonHidden(false);
        selectSet(0);
    } else if (set == 1) {
        setSendButtonHidden(true);
        selectSet(1);
    }
}

int64_t KBChatExpressionView::numberOfItemsInSection(UICollectionView&, int64_t) {
    return static_cast<int64_t>(imageNames_.size());
}

Ref<UICollectionViewCell> KBChatExpressionView::cellForItemAtIndexPath(
    UICollectionView& collectionView, const NSIndexPath& indexPath) {
    auto cell = std::dynamic_pointer_cast<KBExpressionBarItem>(
        collectionView.dequeueReusableCellWithReuseIdentifier(KBExpressionBarItem::kReuseIdentifier,
                                                              indexPath));
    // A reused cell may carry another set's icon, so the icon is set on each request; a row
    // outside imageNames_ is skipped before indexing.
    if (cell && indexPath.row >= 0 && indexPath.row < static_cast<int64_t>(imageNames_.size()))
        cell->bicon()->setImage(
            UIImage::imageNamed(imageNames_[static_cast<size_t>(indexPath.row)]),
            UIControlState::Normal);
    return cell;
}

void KBChatExpressionView::didSelectItemAtIndexPath(UICollectionView&,
                                                    const NSIndexPath& indexPath) {
    // A set tap moves the pages; the set is taken up only when they rest.
    setSendButtonHidden(indexPath.row != 0);
    // Every row but 0 maps to set 1, which matches the two icons in imageNames_.
    emjListView_->didScrollCell(indexPath.row == 0 ? 0 : 1);
}

void KBChatExpressionView::deleteTapped() {
    KBPostChatExpression(KBChatExpressionAction::DeleteBackward);
}

void KBChatExpressionView::sendTapped() {
    KBPostChatExpression(KBChatExpressionAction::Send);
}
