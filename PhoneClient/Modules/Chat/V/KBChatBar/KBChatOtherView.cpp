/*
 * Fills a grid with up to four tiles and announces a tap by its row. initWithFrame() stores the
 * group flag, and configUI() builds the collection view with this object as data source and
 * delegate; the grid then asks for the count and the cells, and fillCellType() sets each cell's
 * title and picture from kTiles. One number runs through it all: the row is the tile type, the
 * index into kTiles and the value posted by didSelectItemAtIndexPath().
 */
#include "PhoneClient/Modules/Chat/V/KBChatBar/KBChatOtherView.h"

#include "Foundation/NSNotificationCenter.h"
#include "PhoneClient/Modules/Chat/M/Current/KBChatUtManage.h"
#include "UIKit/Image/UIImage.h"
#include "UIKit/Text/UIFont.h"
#include "UIKit/UIButton.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIScreen.h"
#include "ui/Category/UIColorHex.h"

namespace {

struct Tile {
    const char* title;
    const char* image;
};
// Reordering the rows changes the index posted for each tile, and titleFor() treats index 3
// specially, so these must change together.
constexpr Tile kTiles[KBChatOtherItem::kTileCount] = {
    {"照片视频", "chatpicture"},
    {"名片", "chatCard"},
    {"红包", "chatredenvelopes"},
    {"转账", "chattransfer"},
};

}  // namespace

// ---- tile ----

void KBChatOtherItem::initWithFrame(CGRect frame) {
    UICollectionViewCell::initWithFrame(frame);
    bicon = UIButton::buttonWithType(UIButtonType::Custom);
    bicon->setBackgroundColor(UIColor::whiteColor());
    bicon->layer()->setBorderWidth(1);
    bicon->layer()->setBorderColor(ColorWithHexString("#EEEEEE").CGColor());
    bicon->setClipsToBounds(true);
    // The tap belongs to the cell.
    bicon->setEnabled(false);
    bicon->setUserInteractionEnabled(false);
    contentView()->addSubview(bicon);

    btitle = alloc<UILabel>();
    btitle->init();
    btitle->setFont(UIFont::systemFontOfSize(12));
    btitle->setTextAlignment(NSTextAlignment::Center);
    btitle->setTextColor(ColorWithHexString("#999999"));
    contentView()->addSubview(btitle);
}

void KBChatOtherItem::layoutSubviews() {
    UICollectionViewCell::layoutSubviews();
    const CGFloat width = bounds().size.width;
    // For a width of 64 the circle spans 8 to 72 and the title 79 to 92; a corner radius of half
    // the width makes the square round.
    bicon->setFrame(CGRectMake(0, 8, width, width));
    bicon->layer()->setCornerRadius(width / 2);
    btitle->setFrame(CGRectMake(0, 8 + width + 7, width, 13));
}

const char* KBChatOtherItem::titleFor(int64_t type, bool privateChat) {
    if (type < 0 || type >= kTileCount) return "";
    if (type == 3 && !privateChat) return "私人转账";
    return kTiles[type].title;
}

void KBChatOtherItem::fillCellType(int64_t type) {
    // Checked here as well as in titleFor(), because kTiles is indexed directly below.
    if (type < 0 || type >= kTileCount) return;
    // Read at each fill, so a changed chat mode shows only once the cell is filled again.
    const bool privateChat = KBChatUtManage::shared()->chatMode() == KBChatModePrivate;
    btitle->setText(titleFor(type, privateChat));
    bicon->setImage(UIImage::imageNamed(kTiles[type].image), UIControlState::Normal);
}

// ---- panel ----

CGSize KBChatOtherView::itemSizeFor(CGFloat screenWidth, CGFloat panelHeight) {
    // 120 is two side insets and three gaps of 24, so four tiles fill one row: at a width of 375
    // each is 63.75 wide.
    return CGSizeMake((screenWidth - 120) / 4, (panelHeight - 16) / 2);
}

void KBChatOtherView::initWithFrame(CGRect frame, bool group) {
    // The order matters: configUI() reads bounds() for the tile size, and the grid's count depends
    // on isGroup_. The qualified call reaches the base class; this class's own one-argument
    // override would come straight back to this method.
    UIView::initWithFrame(frame);
    isGroup_ = group;
    configUI();
}

void KBChatOtherView::configUI() {
    setBackgroundColor(ColorWithHexString("#F9F9F9"));
    auto layout = alloc<UICollectionViewFlowLayout>();
    layout->setMinimumLineSpacing(kSpacing);
    layout->setMinimumInteritemSpacing(kSpacing);
    // The frame given at creation decides the tile height.
    layout->setItemSize(
        itemSizeFor(UIScreen::mainScreen()->bounds().size.width, bounds().size.height));
    collectionView_ = alloc<UICollectionView>();
    collectionView_->initWithFrame(bounds(), layout);
    collectionView_->setBackgroundColor(ColorWithHexString("#F9F9F9"));
    collectionView_->setScrollEnabled(false);
    collectionView_->setContentInset(UIEdgeInsetsMake(0, kSideInset, 0, kSideInset));
    collectionView_->registerClass(KBChatOtherItem::classInfo(), KBChatOtherItem::kReuseIdentifier);
    const auto self = std::static_pointer_cast<KBChatOtherView>(shared_from_this());
    collectionView_->setDataSource(self);
    collectionView_->setDelegate(self);
    addSubview(collectionView_);
}

void KBChatOtherView::layoutSubviews() {
    UIView::layoutSubviews();
    // Only the grid follows a new panel size; the tile size stays as configUI() set it.
    collectionView_->setFrame(bounds());
}

int64_t KBChatOtherView::numberOfItemsInSection(UICollectionView&, int64_t) {
    return isGroup_ ? 1 : KBChatOtherItem::kTileCount;
}

Ref<UICollectionViewCell> KBChatOtherView::cellForItemAtIndexPath(UICollectionView& collectionView,
                                                                  const NSIndexPath& indexPath) {
    auto cell = std::dynamic_pointer_cast<KBChatOtherItem>(
        collectionView.dequeueReusableCellWithReuseIdentifier(KBChatOtherItem::kReuseIdentifier,
                                                              indexPath));
    if (cell) cell->fillCellType(indexPath.row);
    return cell;
}

void KBChatOtherView::didSelectItemAtIndexPath(UICollectionView&, const NSIndexPath& indexPath) {
    NSNotificationCenter::defaultCenter()->postNotificationName(
        kKBChatOtherItemNotification,
        NotificationObject(JsonValue{{kKBChatOtherItemNotificationDataKey, indexPath.row}}));
}
