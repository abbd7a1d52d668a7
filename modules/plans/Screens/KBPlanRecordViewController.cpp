/*
 * Shows a plan's past forecasts in a table, loaded page by page. viewDidLoad resets the state,
 * sends the first request and then builds the footer, whose action asks for the next page. Both
 * kinds of load go through request() and end in pageArrived, which either reports a failure and
 * leaves the rows alone, or appends the new rows and moves index_ on after a full page. index_
 * thus names the page to ask for next, and a page that comes up short tells the footer there is no
 * more.
 */
#include "modules/plans/Screens/KBPlanRecordViewController.h"

#include "Component/HUD/RXHUD.h"
#include "UIKit/Text/UIFont.h"
#include "Vessa/Networking/Transport/RXTransportAlerts.h"
#include "Vessa/Result/VSACast.h"
#include "app/Base/ZVOpeners.h"
#include "modules/plans/Screens/KBPlanTableViewCell.h"
#include "ui/RXUIManage/RXUIManage.h"

Ref<KBPlanRecordViewController> KBPlanRecordViewController::me() {
    return std::static_pointer_cast<KBPlanRecordViewController>(
        std::static_pointer_cast<NSObject>(shared_from_this()));
}

const Ref<UITableView>& KBPlanRecordViewController::tableView() {
    // Built on first use and not in a constructor, because me() relies on shared_from_this and so
    // needs an object that a shared pointer already owns.
    if (!tableView_) {
        tableView_ = alloc<UITableView>();
        tableView_->initWithFrame(CGRectZero, UITableViewStyle::Plain);
        tableView_->setSeparatorStyle(UITableViewCellSeparatorStyle::None);
        tableView_->setDelegate(me());
        tableView_->setDataSource(me());
        tableView_->registerClassForCellReuseIdentifier(KBPlanTableViewCell::classInfo(),
                                                        KBPlanTableViewCell::kIdentifier);
    }
    return tableView_;
}

void KBPlanRecordViewController::viewDidLoad() {
    ZVBasicVc::viewDidLoad();
    setTitle("中奖记录");
    dfArry_.clear();
    index_ = 1;
    const CGRect b = view()->bounds();
    const CGFloat bottom = RXUIManage::sharedManager()->safeAreaInset().bottom;
    tableView()->setFrame(CGRectMake(0, 0, b.size.width, b.size.height - bottom));
    // The edges follow the view: it is sized to the area under the bar only
    // after loading, and a table kept at the loading size would end below the
    // screen, hiding its last row and the "no more" footer.
    tableView()->setAutoresizingMask(UIViewAutoresizingFlexibleWidth |
                                     UIViewAutoresizingFlexibleHeight);
    view()->addSubview(tableView());
    loadListView();
    // Weak, because the controller holds the footer, and a strong reference in the footer's action
    // would keep the controller alive.
    const Weak<KBPlanRecordViewController> weakSelf = me();
    footer_ = LoadMoreFooter::footerWithAction(LoadMoreFooterKind::Auto, [weakSelf] {
        if (auto self = weakSelf.lock()) self->loadMoreData();
    });
    footer_->setTitle("没有更多了", RefreshState::NoMoreData);
    footer_->stateLabel()->setFont(UIFont::systemFontOfSize(14));
    footer_->attach(tableView());
    footer_->setHidden(true);
}

void KBPlanRecordViewController::loadListView() {
    // The first call comes from viewDidLoad before the footer exists, hence the test.
    if (footer_) footer_->setHidden(true);
    request(true);
}

void KBPlanRecordViewController::loadMoreData() {
    request(false);
}

void KBPlanRecordViewController::request(bool first) {
    auto r = alloc<KBPlanNowIssue>();
    r->playId = playID_;
    // index_ moves only after a full page has arrived, so a load after a failure asks for the same
    // page again.
    r->pageNum = index_;
    r->pageSize = KBPlanNowIssue::kPageSize;
    const Weak<KBPlanRecordViewController> weakSelf = me();
    // The reply may come after the screen is gone; the weak reference then fails to lock and the
    // reply is dropped.
    r->fetch([weakSelf, first](const Ref<VSAResult>& result) {
        if (auto self = weakSelf.lock()) self->pageArrived(result, first);
    });
}

void KBPlanRecordViewController::pageArrived(const Ref<VSAResult>& result, bool first) {
    // Done before the checks below, so that a failed load also ends the footer's refreshing state.
    if (!first && footer_) footer_->endRefreshing();
    Ref<KBPlanNowIssueMode> reply =
        result ? vsa_cast<KBPlanNowIssueMode>(result->value()) : nullptr;
    // A body with neither field counts as no reply, which leads to the network text instead of an
    // empty message.
    if (reply && !reply->code && !reply->msg) reply = nullptr;
    if (!reply || reply->code != "1") {
        // A refusal shows its message; no reply at all shows the network
        // text unless the transport has spoken. Rows and index stay.
        std::string text;
        if (reply)
            text = reply->msg.value_or("");
        else if (!(result && result->error() && RXTransportAlerts::announces(*result->error())))
            text = RXTransportAlerts::kNoReplyText;
        if (!text.empty()) RXHUD::showMessageBttom(text, view());
        return;
    }
    const KBPlanNowIssueListMode page = reply->dataModel();
    if (footer_) {
        footer_->setHidden(false);
        // Compares the entries sent, not the rows kept: 10 entries with one unreadable append 9
        // rows and still advance the index, whereas 7 entries mark the end.
        if (page.received == static_cast<size_t>(KBPlanNowIssue::kPageSize))
            ++index_;
        else
            footer_->endRefreshingWithNoMoreData();
    } else if (page.received == static_cast<size_t>(KBPlanNowIssue::kPageSize)) {
        ++index_;
    }
    dfArry_.insert(dfArry_.end(), page.rows.begin(), page.rows.end());
    tableView()->reloadData();
}

Ref<UITableViewCell> KBPlanRecordViewController::cellForRowAtIndexPath(
    UITableView& table, const NSIndexPath& indexPath) {
    auto cell = std::dynamic_pointer_cast<KBPlanTableViewCell>(
        table.dequeueReusableCellWithIdentifier(KBPlanTableViewCell::kIdentifier));
    const size_t row = static_cast<size_t>(indexPath.row);
    if (cell && row < dfArry_.size()) cell->fillModel(dfArry_[row]);
    return cell;
}

namespace kb_plans {
void installRecordScreen() {
    ZVOpeners::shared().KBPlanRecordViewController.make.set(
        [](const std::string& playID) -> ZVOpeners::Screen {
            auto screen = alloc<KBPlanRecordViewController>();
            screen->init();
            // Has to be set before the view loads, since viewDidLoad sends the first request with
            // this id.
            screen->setPlayID(playID);
            return screen;
        });
}
}  // namespace kb_plans
