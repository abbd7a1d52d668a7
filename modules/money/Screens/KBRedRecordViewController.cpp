/*
 * Shows a paged list of received red packets below a header and a summary row. viewDidLoad builds
 * the views and asks for the first page; the footer asks for later ones. Both go through load,
 * whose reply returns on the UI queue to handleReply, which appends the rows, moves index_ on or
 * ends the paging, and reloads the table. loading_ is set by load and cleared by handleReply, so
 * requests never overlap. Table row 0 is the summary, which shifts the records down by one.
 */
#include "modules/money/Screens/KBRedRecordViewController.h"

#include "Component/HUD/RXHUD.h"
#include "Kits/Refresh/LoadMoreFooter.h"
#include "Kits/SwipeBack/SwipeBack.h"
#include "UIKit/Image/UIImage.h"
#include "UIKit/Text/UIFont.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UIScreen.h"
#include "Vessa/Dispatch/Dispatch.h"
#include "Vessa/Result/VSACast.h"
#include "app/Tools/ZVDateTools.h"
#include "Foundation/NSDateFormatter.h"
#include "modules/money/Model/KBMoneyAmount.h"
#include "modules/money/Model/KBMoneyRequests.h"
#include "modules/money/Screens/KBRedHeadListView.h"
#include "modules/money/Screens/KBRedRecordTableViewCell.h"
#include "ui/Category/UIColorHex.h"
#include "ui/NavBar/KBNormalNavBarView.h"
#include "ui/RXUIManage/RXUIManage.h"

namespace {
// A received amount or count below zero is no amount at all.
int64_t received(const std::optional<int64_t>& v) {
    return v && *v > 0 ? *v : 0;
}

std::string dayText(const NSDate& date) {
    // The format is set on every call, so the result does not depend on how the thread's formatter
    // was used before.
    auto formatter = dateFormatterFromCurrentThread();
    formatter->setDateFormat("yyyy-MM-dd");
    return formatter->stringFromDate(date);
}
}  // namespace

std::string KBRedRecordViewController::gurrentdate(const NSDate& now) {
    return dayText(now);
}

std::string KBRedRecordViewController::SevenDaysAgodate(const NSDate& now) {
    // Subtracts 604800 seconds from the moment given: 10:00 on the 15th gives the 8th.
    return dayText(NSDate{now.timeIntervalSince1970() - 7 * 86400.0});
}

void KBRedRecordViewController::viewDidLoad() {
    UIViewController::viewDidLoad();
    const CGFloat w = UIScreen::mainScreen()->bounds().size.width;
    auto rx = RXUIManage::sharedManager();
    kits::setPrefersNavigationBarHidden(*this, true);
    view()->setBackgroundColor(UIColor::whiteColor());

    tableView_ = alloc<UITableView>();
    tableView_->initWithFrame(CGRectZero, UITableViewStyle::Plain);
    tableView_->setSeparatorStyle(UITableViewCellSeparatorStyle::None);
    // The controller owns the table, so the table gets weak references back; strong ones would
    // keep both alive for good.
    tableView_->setDataSource(Weak<UITableViewDataSource>(me()));
    tableView_->setDelegate(Weak<UITableViewDelegate>(me()));
    // Both classes must be registered before the first reload, because cellForRowAtIndexPath uses
    // the dequeued cell without a null check.
    tableView_->registerClassForCellReuseIdentifier(KBRedHeadTableViewCell::classInfo(),
                                                    KBRedHeadTableViewCell::kIdentifier);
    tableView_->registerClassForCellReuseIdentifier(KBRedRecordTableViewCell::classInfo(),
                                                    KBRedRecordTableViewCell::kIdentifier);
    // Without this the table would inset its content for the safe area and push the header down
    // from the top edge, where it runs under the navigation bar.
    tableView_->setContentInsetAdjustmentBehavior(
        UIScrollViewContentInsetAdjustmentBehavior::Never);
    const CGRect bounds = view()->bounds();
    tableView_->setFrame(
        CGRectMake(0, 0, bounds.size.width, bounds.size.height - rx->safeAreaInset().bottom));
    view()->addSubview(tableView_);

    listView_ = alloc<KBRedHeadListView>();
    listView_->initWithFrame(CGRectMake(0, 0, w, KBRedHeadListView::kHeight));
    listView_->updatUItopImage();
    tableView_->setTableHeaderView(listView_);

    // The footer and the navigation bar belong to this controller and keep their handlers, so the
    // handlers hold it weakly.
    const Weak<KBRedRecordViewController> weak = me();
    footer_ = LoadMoreFooter::footerWithAction(LoadMoreFooterKind::Auto, [weak] {
        if (auto self = weak.lock()) self->loadMoreData();
    });
    footer_->setTitle("没有更多了", RefreshState::NoMoreData);
    footer_->stateLabel()->setFont(UIFont::systemFontOfSize(14));
    footer_->attach(tableView_);

    normalNavBarView_ = alloc<KBNormalNavBarView>();
    // The bar's bottom is always 44 points below the top inset: an inset of 20 gives y 0 to 64, an
    // inset of 44 gives y 24 to 88.
    normalNavBarView_->initWithFrame(CGRectMake(0, rx->safeAreaInset().top - 20, w, 64));
    normalNavBarView_->setBackgroundColor(ColorWithHexString("#F24649"));
    normalNavBarView_->setTitleWithString("收到的红包");
    normalNavBarView_->titleLabel()->setTextColor(UIColor::whiteColor());
    normalNavBarView_->leftButton()->setImage(UIImage::imageNamed("-returnbai"),
                                              UIControlState::Normal);
    normalNavBarView_->rightButton()->setFrame(CGRectMake(w - 100, 22, 100, 40));
    normalNavBarView_->setLeftBtnPressedHandler([weak] {
        if (auto self = weak.lock()) self->defaultNaviBarLeftBtnPressed();
    });
    view()->addSubview(normalNavBarView_);
    view()->bringSubviewToFront(normalNavBarView_);

    // Comes last because load returns at once while footer_ is null, and the reply writes to the
    // header and the table.
    loadListView();
}

void KBRedRecordViewController::defaultNaviBarLeftBtnPressed() {
    if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}

void KBRedRecordViewController::loadListView() {
    load(false);
}

void KBRedRecordViewController::loadMoreData() {
    load(true);
}

void KBRedRecordViewController::load(bool more) {
    // One page at a time: a second request would cancel the running one.
    if (loading_ || !footer_) return;
    loading_ = true;
    footer_->setHidden(true);
    auto request = alloc<KBQueryFrontReceiveRedEnvelopeByUserid>();
    // The window follows the clock: a list left open past midnight asks
    // for the days that are the last seven now.
    const NSDate now = NSDate::date();
    request->startTime = SevenDaysAgodate(now);
    request->endTime = gurrentdate(now);
    // index_ is the next page to ask for. It moves only after a full page, so a retry after a
    // failure asks for the same page again.
    request->pageNum = index_;
    request->pageSize = kPageSize;
    const Weak<KBRedRecordViewController> weak = me();
    kb_fetchMoney<KBQueryFrontReceiveRedEnvelopeByUseridModel>(
        request, [weak, more](const Ref<VSAResult>& result) {
            // handleReply touches views, so the reply is passed to the UI queue. The controller is
            // locked only there: if it has gone by then, the reply is dropped. A missing result
            // arrives as a null reply and is handled as a failure.
            Dispatch::ui([weak, more, result] {
                if (auto self = weak.lock())
                    self->handleReply(
                        more, result ? vsa_cast<KBQueryFrontReceiveRedEnvelopeByUseridModel>(
                                           result->value())
                                     : nullptr);
            });
        });
}

void KBRedRecordViewController::handleReply(
    bool more, const Ref<KBQueryFrontReceiveRedEnvelopeByUseridModel>& reply) {
    // Cleared before the success check, so a failed request does not block the next one.
    loading_ = false;
    // Called ahead of the paging decision, so that the no-more-data state, when it applies, is the
    // last one the footer receives.
    if (more) footer_->endRefreshing();
    if (!kb_moneySucceeded(reply.get())) {
        const std::string msg = reply ? reply->msg.value_or("") : "";
        if (!msg.empty()) RXHUD::showMessageBttom(msg, view());
        // A later page that failed can be asked for again by scrolling to
        // the end; the rows already shown stay. A failed first page leaves
        // the list without a footer, as there are no totals to page under.
        if (more) footer_->setHidden(false);
        return;
    }
    footer_->setHidden(false);
    auto data = reply->dataModel();
    // A full page means there may be another. With 20 records, pages 1 and 2 are both full, and
    // page 3 comes back empty and ends the list.
    if (int64_t(data.rows.size()) == kPageSize)
        ++index_;
    else
        footer_->endRefreshingWithNoMoreData();
    rows_.insert(rows_.end(), std::make_move_iterator(data.rows.begin()),
                 std::make_move_iterator(data.rows.end()));
    // The header total and the summary count come from the first page alone; later pages only add
    // rows.
    if (!more) {
        listView_->updatUItopTopText(kb_moneyTwoDecimals(received(data.totalAmount)) + "元");
        // The row contents were moved into rows_ above, so the emptied elements are dropped and
        // textmodel_ keeps just the totals.
        data.rows.clear();
        textmodel_ = std::move(data);
    }
    tableView_->reloadData();
}

std::string KBRedRecordViewController::summaryText() const {
    if (!textmodel_) return "";
    // Uses the service's total, not the number of loaded rows: with 25 packets and one page loaded
    // it says 25.
    return "最近7天佐维收到" + std::to_string(received(textmodel_->total)) + "个红包";
}

int64_t KBRedRecordViewController::numberOfRowsInSection(UITableView&, int64_t) {
    // The extra row is the summary, which is there even when no record has been loaded.
    return int64_t(rows_.size()) + 1;
}

Ref<UITableViewCell> KBRedRecordViewController::cellForRowAtIndexPath(
    UITableView& table, const NSIndexPath& indexPath) {
    if (indexPath.row == 0) {
        auto cell = std::dynamic_pointer_cast<KBRedHeadTableViewCell>(
            table.dequeueReusableCellWithIdentifier(KBRedHeadTableViewCell::kIdentifier));
        cell->fillRecordText(summaryText());
        return cell;
    }
    auto cell = std::dynamic_pointer_cast<KBRedRecordTableViewCell>(
        table.dequeueReusableCellWithIdentifier(KBRedRecordTableViewCell::kIdentifier));
    // Row 1 shows rows_[0]. Row 0 has returned above, so the index cannot fall below zero.
    cell->fillWithRModel(rows_[size_t(indexPath.row - 1)]);
    return cell;
}

std::optional<CGFloat> KBRedRecordViewController::heightForRowAtIndexPath(
    UITableView&, const NSIndexPath& indexPath) {
    return indexPath.row == 0 ? 41 : 60;
}
