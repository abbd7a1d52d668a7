/*
 * Shows the emoji and sticker sets as full-screen-wide pages of one horizontal list and keeps a
 * page control in step with them. Building the view copies the shared sticker list, registers two
 * observers and then asks for a load; the loaded notification copies the list again and reloads.
 * Page counts and sticker cells are both worked out from that copy, eArry_, so they agree with
 * each other even if the shared list changes meanwhile. Scrolling runs the other way: an offset is
 * turned into an index path, which drives the page control and, once the scroll has settled, the
 * delegate.
 */
#include "PhoneClient/Modules/Chat/V/KBChatBar/KBEmjListView.h"

#include <algorithm>

#include "PhoneClient/Modules/Chat/M/Stickers/KBExpressionList.h"
#include "PhoneClient/Modules/Chat/V/KBChatBar/KBCoustomExpressionCell.h"
#include "PhoneClient/Modules/Chat/V/KBChatBar/KBEmjExpressionItemCell.h"
#include "UIKit/UIScreen.h"
#include "ui/Category/UIColorHex.h"
#include "ui/RXUIManage/RXUIManage.h"

namespace {
// The page control hangs from the bottom edge: in a view 176 high its top is at 176 − 13 − 10 =
// 153, which leaves 13 points below it.
constexpr CGFloat kListHeight = 176;
constexpr CGFloat kPageControlHeight = 10;
constexpr CGFloat kPageControlBottom = 13;
}  // namespace

CGSize KBEmjListView::pageSize() {
    return CGSizeMake(UIScreen::mainScreen()->bounds().size.width,
                      kListHeight - RXUIManage::sharedManager()->safeAreaInset().bottom);
}

void KBEmjListView::initWithFrame(CGRect frame) {
    UIView::initWithFrame(frame);
    auto layout = alloc<UICollectionViewFlowLayout>();
    layout->setScrollDirection(UICollectionViewScrollDirection::Horizontal);
    // Items as wide as the screen, with no spacing, put page n at offset n × width, where paging
    // stops. Paging steps by the list's own width, so the view has to be as wide as the screen or
    // the pages drift.
    layout->setItemSize(pageSize());
    layout->setMinimumLineSpacing(0);
    layout->setMinimumInteritemSpacing(0);
    collectionView_ = alloc<UICollectionView>();
    collectionView_->initWithFrame(bounds(), layout);
    collectionView_->setPagingEnabled(true);
    collectionView_->setShowsHorizontalScrollIndicator(false);
    collectionView_->setBackgroundColor(UIColor::whiteColor());
    collectionView_->registerClass(KBEmjExpressionItemCell::classInfo(),
                                   KBEmjExpressionItemCell::kReuseIdentifier);
    collectionView_->registerClass(KBCoustomExpressionCell::classInfo(),
                                   KBCoustomExpressionCell::kReuseIdentifier);
    // shared_from_this needs an owner, so the view must already be held by a Ref when this runs.
    const auto self = std::static_pointer_cast<KBEmjListView>(shared_from_this());
    collectionView_->setDataSource(self);
    collectionView_->setDelegate(self);
    addSubview(collectionView_);

    pageControl_ = alloc<UIPageControl>();
    pageControl_->init();
    pageControl_->setCurrentPageIndicatorTintColor(ColorWithHexString("#999999"));
    pageControl_->setPageIndicatorTintColor(UIColor::lightGrayColor());
    pageControl_->setUserInteractionEnabled(false);
    pageControl_->setNumberOfPages(numberOfPagesInSection(0));
    addSubview(pageControl_);

    // Until an answer arrives the pages show what the shared list already holds.
    eArry_ = KBExpressionList::shared()->list();
    // The observer blocks hold the view weakly, so a registration does not keep it alive and a
    // late notification finds nothing to call.
    const Weak<KBEmjListView> weak = self;
    changeToken_ = NSNotificationCenter::defaultCenter()->addObserverForName(
        kChangeEMJ, nullptr, nullptr, [weak](const NSNotification&) {
            if (auto me = weak.lock()) me->loadExpression();
        });
    loadedToken_ = NSNotificationCenter::defaultCenter()->addObserverForName(
        kKBExpressionListDidLoadNotification, nullptr, nullptr, [weak](const NSNotification&) {
            if (auto me = weak.lock()) me->listDidLoad();
        });
    // Asked for last, with the loaded observer in place, so that even an immediate answer is
    // heard.
    loadExpression();
}

void KBEmjListView::layoutSubviews() {
    UIView::layoutSubviews();
    const CGRect b = bounds();
    collectionView_->setFrame(b);
    pageControl_->setFrame(CGRectMake(0, b.size.height - kPageControlBottom - kPageControlHeight,
                                      b.size.width, kPageControlHeight));
}

// Leaves eArry_ alone; the new list comes in through listDidLoad.
void KBEmjListView::loadExpression() {
    KBExpressionList::shared()->load();
}

void KBEmjListView::listDidLoad() {
    // Every answer rebuilds the pages, a failed one too (with the list kept).
    eArry_ = KBExpressionList::shared()->list();
    // The copy has to be replaced first, because the reload reads counts and cells from eArry_.
    collectionView_->reloadData();
}

// The first page exists even with no stickers, since it holds the add item. Adding
// kStickersPerPage − 1 rounds the division up: 9 stickers give 1 page, 19 give 1 + (10 + 9) / 10 =
// 2, and 20 give 1 + (11 + 9) / 10 = 3.
int64_t KBEmjListView::stickerPages(int64_t count) {
    if (count <= kFirstStickerPage) return 1;
    return 1 + (count - kFirstStickerPage + kStickersPerPage - 1) / kStickersPerPage;
}

int64_t KBEmjListView::numberOfPagesInSection(int64_t section) const {
    if (section == 0) return KBChatExpressionManager::sharedManager()->numberOfPages();
    if (section == 1) return stickerPages(static_cast<int64_t>(eArry_.size()));
    return 0;
}

std::vector<Ref<KBExpressionModel>> KBEmjListView::emotionsAtIndexPath(
    const NSIndexPath& indexPath) const {
    if (indexPath.section != 1 || indexPath.row < 0) return {};
    const auto count = static_cast<int64_t>(eArry_.size());
    // Page 0 is one sticker short of the others, so later pages start at 9, 19, 29. With 25
    // stickers, row 2 starts at 19 and its end is cut from 29 to 25, giving six stickers; row 3
    // starts at 29 and is empty.
    const int64_t start =
        indexPath.row == 0 ? 0 : kFirstStickerPage + (indexPath.row - 1) * kStickersPerPage;
    const int64_t size = indexPath.row == 0 ? kFirstStickerPage : kStickersPerPage;
    if (start >= count) return {};
    const int64_t end = std::min(start + size, count);
    return {eArry_.begin() + start, eArry_.begin() + end};
}

std::optional<int64_t> KBEmjListView::numberOfSectionsInCollectionView(UICollectionView&) {
    return 2;
}

int64_t KBEmjListView::numberOfItemsInSection(UICollectionView&, int64_t section) {
    return numberOfPagesInSection(section);
}

Ref<UICollectionViewCell> KBEmjListView::cellForItemAtIndexPath(UICollectionView& collectionView,
                                                                const NSIndexPath& indexPath) {
    if (indexPath.section == 0) {
        auto cell = std::dynamic_pointer_cast<KBEmjExpressionItemCell>(
            collectionView.dequeueReusableCellWithReuseIdentifier(
                KBEmjExpressionItemCell::kReuseIdentifier, indexPath));
        if (cell)
            cell->setEmotions(
                KBChatExpressionManager::sharedManager()->emotionsAtIndexPath(indexPath));
        return cell;
    }
    auto cell = std::dynamic_pointer_cast<KBCoustomExpressionCell>(
        collectionView.dequeueReusableCellWithReuseIdentifier(
            KBCoustomExpressionCell::kReuseIdentifier, indexPath));
    if (cell) {
        // The cell gets the whole list besides its own slice; the flag marks the page that carries
        // the add item.
        cell->setAllArry(eArry_);
        cell->setEmotions(emotionsAtIndexPath(indexPath), indexPath.row == 0);
    }
    return cell;
}

// Rows count within their section, so the dots start again with each set. The count goes first
// because a page control limits its current page to the count it has.
void KBEmjListView::showPageControlFor(const NSIndexPath& page) {
    pageControl_->setNumberOfPages(numberOfPagesInSection(page.section));
    pageControl_->setCurrentPage(page.row);
}

// Half a page is added so that the page filling most of the view wins: at width 390, offset 200
// looks at x = 395, which is the second page. Gives nullopt where no item lies.
std::optional<NSIndexPath> KBEmjListView::pageAtOffset(CGFloat offsetX) {
    const CGSize page = pageSize();
    return collectionView_->indexPathForItemAtPoint(
        CGPointMake(offsetX + page.width / 2, page.height / 2));
}

// This also fires for a neighbour that only peeks in during a drag; the two scroll handlers below
// then put the control right.
void KBEmjListView::willDisplayCell(UICollectionView&, const Ref<UICollectionViewCell>&,
                                    const NSIndexPath& indexPath) {
    showPageControlFor(indexPath);
}

// Uses the offset where the scroll will come to rest, so the dots change as the finger lifts.
void KBEmjListView::scrollViewWillEndDragging(UIScrollView&, CGPoint,
                                              CGPoint& targetContentOffset) {
    if (auto page = pageAtOffset(targetContentOffset.x)) showPageControlFor(*page);
}

void KBEmjListView::scrollViewDidEndDecelerating(UIScrollView& scrollView) {
    auto page = pageAtOffset(scrollView.contentOffset().x);
    if (!page) return;
    if (auto d = delegate()) d->chatExpressionScrollDidChanged(page->section == 0 ? 0 : 1);
    showPageControlFor(*page);
}

void KBEmjListView::didScrollCell(int64_t set) {
    const int64_t section = set == 0 ? 0 : 1;
    // Only the emoji set can be without pages, and scrolling to an item that does not exist is an
    // error.
    if (numberOfPagesInSection(section) == 0) {
        // An empty emoji table: the sticker set starts the list.
        collectionView_->setContentOffset(CGPointMake(0, 0), false);
    } else {
        collectionView_->scrollToItemAtIndexPath(NSIndexPath::indexPathForItem(0, section),
                                                 UICollectionViewScrollPosition::Left, false);
    }
    if (section == 0) pageControl_->setNumberOfPages(numberOfPagesInSection(0));
}
