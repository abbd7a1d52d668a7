/*
 * Shows who took shares of one red packet, loaded page by page under a header about the sender.
 * viewDidLoad builds the table, the bar and the header and asks for the first page; load sends a
 * request, and handleReply adds its rows to kbArry_, moves index_ on and reloads the table. A
 * footer made with the first answer asks for further pages. Table row 0 is a summary from
 * textmodel_, kept from the first successful answer, and the receivers follow from row 1. message_
 * and model_ must be set before the view loads.
 */
#include "modules/money/Screens/KBRedListViewController.h"

#include <algorithm>

#include "Component/HUD/RXHUD.h"
#include "Kits/Refresh/LoadMoreFooter.h"
#include "Kits/RemoteImage/RemoteImageViews.h"
#include "Kits/SwipeBack/SwipeBack.h"
#include "PhoneClient/Modules/Chat/M/Current/KBChatUtManage.h"
#include "UIKit/Image/UIImage.h"
#include "UIKit/Text/UIFont.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UIScreen.h"
#include "Vessa/Dispatch/Dispatch.h"
#include "Vessa/Networking/Config/AppConfig.h"
#include "Vessa/Networking/Session/KBAccountGetModel.h"
#include "Vessa/Networking/Session/RXLogonSingleton.h"
#include "Vessa/Result/VSACast.h"
#include "app/Tools/ZVDateTools.h"
#include "app/Tools/ZVStringTools.h"
#include "modules/money/Model/KBMoneyAmount.h"
#include "modules/money/Model/KBMoneyRequests.h"
#include "modules/money/Screens/KBRedHeadListView.h"
#include "modules/money/Screens/KBRedRecordViewController.h"
#include "ui/Category/UIColorHex.h"
#include "ui/NavBar/KBNormalNavBarView.h"
#include "ui/RXUIManage/RXUIManage.h"

namespace {
// Sent with each request and compared with the number of rows received: fewer rows than this mean
// the last page.
constexpr int64_t kPageSize = 10;

Ref<UILabel> rowLabel(UIFont font, UIColor color) {
    auto l = alloc<UILabel>();
    l->initWithFrame(CGRectZero);
    l->setFont(font);
    l->setTextColor(color);
    return l;
}

// A server id inside a query: everything but the unreserved characters
// escaped, so an id can never add or change a parameter.
std::string queryEscaped(const std::string& s) {
    // Digits for the two halves of an escaped byte. For '&' (0x26) the high half gives '2' and the
    // low half '6', so "%26" is written.
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    // The bytes are taken as unsigned: a negative char would be undefined for isalnum and would
    // give a wrong index after the shift. A character of several UTF-8 bytes is escaped byte by
    // byte.
    for (unsigned char c : s) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += char(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}
}  // namespace

// ---- a receiver row ----

void KBRedListTableViewCell::initWithStyle(UITableViewCellStyle style,
                                           const std::string& reuseIdentifier) {
    // Creates the views once per cell. The texts set here are placeholders that fillWithModel
    // replaces whenever the cell is used for a row.
    UITableViewCell::initWithStyle(style, reuseIdentifier);
    setSelectionStyle(UITableViewCellSelectionStyle::None);
    timeLabel_ = rowLabel(UIFont::systemFontOfSize(14), ColorWithHexString("#999999"));
    contentView()->addSubview(timeLabel_);
    nameImageLabel_ = rowLabel(UIFont::systemFontOfSize(20), ColorWithHexString("#6A7194"));
    nameImageLabel_->setTextAlignment(NSTextAlignment::Center);
    nameImageLabel_->setBackgroundColor(ColorWithHexString("#BBBBBB"));
    nameImageLabel_->layer()->setCornerRadius(24);
    nameImageLabel_->setClipsToBounds(true);
    contentView()->addSubview(nameImageLabel_);
    nameLabel_ = rowLabel(UIFont::boldSystemFontOfSize(17), ColorWithHexString("#333333"));
    nameLabel_->setText("xxxx的红包");
    contentView()->addSubview(nameLabel_);
    stateImageView_ = alloc<UIImageView>();
    stateImageView_->initWithFrame(CGRectZero);
    stateImageView_->layer()->setCornerRadius(24);
    stateImageView_->setClipsToBounds(true);
    // Added after the initials and given the same frame, so a loaded picture hides them.
    contentView()->addSubview(stateImageView_);
    moneyLabel_ = rowLabel(UIFont::systemFontOfSize(16), ColorWithHexString("#333333"));
    moneyLabel_->setTextAlignment(NSTextAlignment::Center);
    moneyLabel_->setText("恭喜发财");
    contentView()->addSubview(moneyLabel_);
    // The crown at half its pixel size, then "手气最佳", right-aligned.
    crownLabel_ = alloc<UIView>();
    crownLabel_->initWithFrame(CGRectMake(0, 0, 80, 15));
    auto crown = alloc<UIImageView>();
    crown->initWithFrame(CGRectMake(80 - 44 - 10, 1.5, 12, 12));
    crown->setImage(UIImage::imageNamed("crown-1"));
    crownLabel_->addSubview(crown);
    auto best = rowLabel(UIFont::systemFontOfSize(11), ColorWithHexString("#F1CA8B"));
    best->setText("手气最佳");
    best->setTextAlignment(NSTextAlignment::Right);
    best->setFrame(CGRectMake(80 - 44, 0, 44, 15));
    crownLabel_->addSubview(best);
    // Hidden until fillWithModel finds a row marked as the luckiest.
    crownLabel_->setHidden(true);
    contentView()->addSubview(crownLabel_);
    lineView_ = alloc<UIView>();
    lineView_->initWithFrame(CGRectZero);
    lineView_->setBackgroundColor(ColorWithHexString("#EFEFF4"));
    contentView()->addSubview(lineView_);
}

// In a row 60 high the avatar spans 6 to 54, the name 12 to 27 and the time 35 to 47. The amount
// shares the name's line at the right, with the crown below it.
void KBRedListTableViewCell::layoutSubviews() {
    UITableViewCell::layoutSubviews();
    const CGRect b = contentView()->bounds();
    const CGRect avatar = CGRectMake(16, (b.size.height - 48) / 2, 48, 48);
    nameImageLabel_->setFrame(avatar);
    stateImageView_->setFrame(avatar);
    const CGFloat x = CGRectGetMaxX(avatar) + 10;
    nameLabel_->setFrame(CGRectMake(x, 12, 200, 15));
    timeLabel_->setFrame(CGRectMake(x, b.size.height - 13 - 12, 200, 12));
    moneyLabel_->setFrame(CGRectMake(b.size.width - 10 - 80, 12, 80, 15));
    crownLabel_->setFrame(CGRectMake(b.size.width - 10 - 80, b.size.height - 12 - 15, 80, 15));
    // Starts at 74, the same x as the texts (16 + 48 + 10), so the line leaves the avatar column
    // free.
    lineView_->setFrame(CGRectMake(74, b.size.height - 1, b.size.width - 74, 1));
}

// Cells are recycled, so picture, initials, time, name, amount and crown are all set anew here; a
// field left out would show the previous row's value.
void KBRedListTableViewCell::fillWithModel(const KBQueryReceiveRedEnvelopeRowItemModel& model) {
    kits::setImageWithURL(
        *stateImageView_,
        NSURL::URLWithString(AppConfig::shared()->apiHost() + "/api/file/v2/get?owner=" +
                             queryEscaped(model.muid) + "&type=user_avatar"));
    nameImageLabel_->setText(relaodUserName(model.userName));
    timeLabel_->setText(kb_formattedRechargeTimeStringForTimeInterval(model.receiveTime));
    auto own = RXLogonSingleton::shared()->userModel();
    const std::string ownId = own && own->user_id ? *own->user_id : "";
    // The user's own row reads "我". An empty own id is ruled out first, or a row without an id
    // would pass for the user when nobody is signed in.
    nameLabel_->setText(!ownId.empty() && model.muid == ownId ? "我" : model.userName);
    // A share below zero is no share: it reads as a missing amount.
    moneyLabel_->setText(kb_moneyTwoDecimals(std::max<int64_t>(0, model.amount.value_or(0))) +
                         "元");
    // Any value but 1 hides the crown, which also removes it from a recycled cell.
    crownLabel_->setHidden(model.luckiest != 1);
}

// Has to be called after fillWithModel, which sets the crown's visibility itself and would undo
// this.
void KBRedListTableViewCell::uibest() {
    crownLabel_->setHidden(true);
}

// ---- the screen ----

void KBRedListViewController::viewDidLoad() {
    UIViewController::viewDidLoad();
    const CGFloat w = UIScreen::mainScreen()->bounds().size.width;
    auto rx = RXUIManage::sharedManager();
    // The screen draws its own bar, so the navigation controller's bar is hidden.
    kits::setPrefersNavigationBarHidden(*this, true);
    view()->setBackgroundColor(UIColor::whiteColor());

    tableView_ = alloc<UITableView>();
    tableView_->initWithFrame(CGRectZero, UITableViewStyle::Plain);
    tableView_->setSeparatorStyle(UITableViewCellSeparatorStyle::None);
    // The controller holds the table, so the table gets weak references back; strong ones would
    // keep both alive for good.
    tableView_->setDataSource(Weak<UITableViewDataSource>(me()));
    tableView_->setDelegate(Weak<UITableViewDelegate>(me()));
    // cellForRowAtIndexPath uses the dequeued cells without a null check, so both classes must be
    // registered under these identifiers before the table asks for rows.
    tableView_->registerClassForCellReuseIdentifier(KBRedHeadTableViewCell::classInfo(),
                                                    KBRedHeadTableViewCell::kIdentifier);
    tableView_->registerClassForCellReuseIdentifier(KBRedListTableViewCell::classInfo(),
                                                    KBRedListTableViewCell::kIdentifier);
    // The header starts at the very top, under the clear bar.
    tableView_->setContentInsetAdjustmentBehavior(
        UIScrollViewContentInsetAdjustmentBehavior::Never);
    const CGRect bounds = view()->bounds();
    // Ends above the bottom safe area, so the last row is not covered there.
    tableView_->setFrame(
        CGRectMake(0, 0, bounds.size.width, bounds.size.height - rx->safeAreaInset().bottom));
    view()->addSubview(tableView_);

    normalNavBarView_ = alloc<KBNormalNavBarView>();
    // The bar is 64 high and reaches up 20 points into the top inset: with an inset of 44 it
    // covers 24 to 88.
    normalNavBarView_->initWithFrame(CGRectMake(0, rx->safeAreaInset().top - 20, w, 64));
    normalNavBarView_->setTitleWithString("佐维红包");
    normalNavBarView_->titleLabel()->setTextColor(UIColor::whiteColor());
    normalNavBarView_->setBackgroundColor(UIColor::clearColor());
    normalNavBarView_->leftButton()->setImage(UIImage::imageNamed("-returnbai"),
                                              UIControlState::Normal);
    normalNavBarView_->rightButton()->setTitle("红包记录", UIControlState::Normal);
    normalNavBarView_->rightButton()->setTitleColor(UIColor::whiteColor(), UIControlState::Normal);
    normalNavBarView_->rightButton()->setFrame(CGRectMake(w - 100, 22, 100, 40));
    // The bar keeps its handlers and the controller keeps the bar, so a strong capture would form
    // a cycle.
    const Weak<KBRedListViewController> weak = me();
    normalNavBarView_->setLeftBtnPressedHandler([weak] {
        if (auto self = weak.lock()) self->defaultNaviBarLeftBtnPressed();
    });
    normalNavBarView_->setRightBtnPressedHandler([weak] {
        if (auto self = weak.lock()) self->defaultNaviBarRightBtnPressed();
    });
    view()->addSubview(normalNavBarView_);
    // Bar and table are siblings; the clear bar must stay in front so its buttons can be tapped
    // over the header.
    view()->bringSubviewToFront(normalNavBarView_);

    header_ = alloc<KBRedHeadListView>();
    header_->initWithFrame(CGRectMake(0, 0, w, KBRedHeadListView::kHeight));
    tableView_->setTableHeaderView(header_);
    // Fills the header at once from the tapped message, without waiting for the request. With no
    // message the placeholders stay.
    header_->updatUItopTopMessage(message_);
    loadListView();
}

void KBRedListViewController::defaultNaviBarLeftBtnPressed() {
    if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}

void KBRedListViewController::defaultNaviBarRightBtnPressed() {
    auto nav = navigationController();
    if (!nav) return;
    auto record = alloc<KBRedRecordViewController>();
    record->init();
    nav->pushViewController(record, true);
}

// Differs from loadMoreData only in the flag that tells handleReply whether the footer has a
// refresh to end. Both ask for the page in index_, and neither empties the list.
void KBRedListViewController::loadListView() {
    load(false);
}

void KBRedListViewController::loadMoreData() {
    load(true);
}

void KBRedListViewController::load(bool more) {
    // One page at a time: a second request would cancel the running one.
    if (loading_) return;
    // Cleared only in handleReply, so each request must reach it, also when it fails.
    loading_ = true;
    auto request = alloc<KBQueryReceiveRedEnvelope>();
    request->recordId = model_ && model_->hid ? *model_->hid : "";
    // index_ moves on only after a full page has arrived, so a load after a failure asks for the
    // same page again.
    request->pageNum = index_;
    request->pageSize = kPageSize;
    // A strong reference on purpose, unlike the handlers above: the controller stays alive until
    // the answer is handled, and the reference goes with the finished request.
    auto self = me();
    kb_fetchMoney<KBQueryReceiveRedEnvelopeModel>(request, [self,
                                                            more](const Ref<VSAResult>& result) {
        // Rows and views are changed on the UI queue only. A missing result arrives in handleReply
        // as a null reply.
        Dispatch::ui([self, more, result] {
            self->handleReply(
                more, result ? vsa_cast<KBQueryReceiveRedEnvelopeModel>(result->value()) : nullptr);
        });
    });
}

void KBRedListViewController::handleReply(bool more,
                                          const Ref<KBQueryReceiveRedEnvelopeModel>& reply) {
    // Reset before any return; otherwise a single failed page would block all later loads.
    loading_ = false;
    // Only a load begun by the footer has a refresh to end; on the first answer there is no footer
    // yet.
    if (footer_ && more) footer_->endRefreshing();
    if (!footer_) {
        // Attached once the first page is handled, so it never races it.
        const Weak<KBRedListViewController> weak = me();
        // Weak, because the controller holds the footer and the footer holds this action.
        footer_ = LoadMoreFooter::footerWithAction(LoadMoreFooterKind::Auto, [weak] {
            if (auto s = weak.lock()) s->loadMoreData();
        });
        footer_->setTitle("没有更多了", RefreshState::NoMoreData);
        footer_->stateLabel()->setFont(UIFont::systemFontOfSize(14));
        footer_->attach(tableView_);
    }
    // Leaves rows, index_ and totals untouched, so what is already listed stays. A reply without a
    // text, or no reply at all, shows no message.
    if (!kb_moneySucceeded(reply.get())) {
        const std::string msg = reply ? reply->msg.value_or("") : "";
        if (!msg.empty()) RXHUD::showMessageBttom(msg, view());
        return;
    }
    footer_->setHidden(false);
    auto data = reply->dataModel();
    // A full page may have a successor, a shorter one ends the list. With 23 receivers the pages
    // bring 10, 10 and 3 rows; with exactly 20 a third, empty page is needed to find the end.
    if (int64_t(data.rows.size()) == kPageSize)
        ++index_;
    else
        footer_->endRefreshingWithNoMoreData();
    kbArry_.insert(kbArry_.end(), data.rows.begin(), data.rows.end());
    // The totals come from the first reply that succeeds, whichever load.
    if (!textmodel_) textmodel_ = data;
    // Reloads the whole table, since the first answer also changes the summary in row 0.
    tableView_->reloadData();
}

// Empty until a reply has succeeded, so row 0 is blank at first. In a group, 3 of 5 shares taken
// give "已领取3/5个" followed by the total; missing counts read as 0.
std::string KBRedListViewController::summaryText() const {
    if (!textmodel_) return "";
    const auto& d = *textmodel_;
    // A total below zero is no total: it reads as a missing amount.
    const int64_t amountTotal = std::max<int64_t>(0, d.amountTotal.value_or(0));
    if (KBChatUtManage::shared()->chatMode() == 1) {
        const std::string total = kb_moneyTwoDecimals(amountTotal);
        // A received amount that is missing or zero means the partner has not taken the packet
        // yet, so the waiting text is added.
        return d.receiveAmount.value_or(0) > 0 ? "红包金额" + total + "元"
                                               : "红包金额" + total + "元,等待对方领取";
    }
    // The group summary always states the packet's total.
    return "已领取" + std::to_string(d.receiveNum.value_or(0)) + "/" +
           std::to_string(d.numTotal.value_or(0)) + "个,共" + kb_moneyTwoDecimals(amountTotal) +
           "元";
}

int64_t KBRedListViewController::numberOfRowsInSection(UITableView&, int64_t) {
    // The extra row is the summary, which is there even while no receiver is loaded.
    return int64_t(kbArry_.size()) + 1;
}

Ref<UITableViewCell> KBRedListViewController::cellForRowAtIndexPath(UITableView& table,
                                                                    const NSIndexPath& indexPath) {
    if (indexPath.row == 0) {
        auto cell = std::dynamic_pointer_cast<KBRedHeadTableViewCell>(
            table.dequeueReusableCellWithIdentifier(KBRedHeadTableViewCell::kIdentifier));
        cell->fillText(summaryText());
        return cell;
    }
    auto cell = std::dynamic_pointer_cast<KBRedListTableViewCell>(
        table.dequeueReusableCellWithIdentifier(KBRedListTableViewCell::kIdentifier));
    // Row 0 belongs to the summary, so table row 1 shows kbArry_[0].
    cell->fillWithModel(kbArry_[size_t(indexPath.row - 1)]);
    // A single share has no luckiest one.
    if (!textmodel_ || textmodel_->numTotal.value_or(0) <= 1) cell->uibest();
    return cell;
}

std::optional<CGFloat> KBRedListViewController::heightForRowAtIndexPath(
    UITableView&, const NSIndexPath& indexPath) {
    // 41 for the summary line and 60 for a receiver, whose 48-point avatar then has 6 points above
    // and below.
    return indexPath.row == 0 ? 41 : 60;
}
