/*
 * Shows the shared conversation list as a table and acts on taps and swipes, without a copy of its
 * own. Rows are looked up by index in KBChatManager at the moment of asking, so an index is good
 * only until the list changes; the delete alert therefore carries the conversation itself and
 * finds its row again. Changes go to the manager first and to the table after, because the table
 * counts its rows again while it updates. The header takes a separate path: a network notice
 * reaches reloadNetwork, which has addSearchBar build a new one.
 */
#include "PhoneClient/Modules/Chat/V/ZVChatRootView.h"

#include "Component/AlertManager/RXAlertManager.h"
#include "PhoneClient/Modules/Chat/M/Conversations/KBChatManager.h"
#include "PhoneClient/Modules/Chat/M/Conversations/KBMSGConversation.h"
#include "PhoneClient/Modules/Chat/V/ZVChatRootCell.h"
#include "UIKit/Text/UIFont.h"
#include "UIKit/UIActivityIndicatorView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UIScreen.h"
#include "Vessa/Dispatch/Dispatch.h"
#include "app/Base/ZVAppHooks.h"
#include "app/Base/ZVOpeners.h"
#include "modules/contacts/View/ZVSearchView.h"
#include "ui/Category/UIColorHex.h"

namespace {

constexpr const char* kNetworkHaveChanged = "networkHaveChanged";
constexpr const char* kBannerColour = "#987137";

// The factor from the 375-point design to this screen. A width of 414 gives 1.104, so a 65-point
// row becomes 71.76 points high.
CGFloat listScale() {
    return UIScreen::mainScreen()->bounds().size.width / 375.0;
}

// Gives null for a row outside the list and for an entry of another type. The tap and swipe
// handlers stop on null, while cellForRowAtIndexPath passes it on to the cell.
Ref<KBMSGConversation> conversationAt(int64_t row) {
    const auto& items = KBChatManager::sharedManager()->allItems();
    if (row < 0 || size_t(row) >= items.size()) return nullptr;
    return std::dynamic_pointer_cast<KBMSGConversation>(items[size_t(row)]);
}

}  // namespace

// ---- banner ----------------------------------------------------------------

void ZVNoNetworkView::init() {
    UIView::init();
    configUI();
}

void ZVNoNetworkView::initWithFrame(CGRect frame) {
    UIView::initWithFrame(frame);
    configUI();
}

void ZVNoNetworkView::configUI() {
    // Both initialisers end here. If one of them runs through the other, the second call finds the
    // label and adds nothing twice.
    if (networklab_) return;
    setBackgroundColor(ColorWithHexString("#F7E3B7"));
    networklab_ = alloc<UILabel>();
    networklab_->initWithFrame(CGRectZero);
    networklab_->setText(kText);
    networklab_->setFont(UIFont::systemFontOfSize(15, UIFontWeightMedium));
    networklab_->setTextColor(ColorWithHexString(kBannerColour));
    networklab_->setTextAlignment(NSTextAlignment::Center);
    addSubview(networklab_);

    activityIndicator_ = alloc<UIActivityIndicatorView>();
    activityIndicator_->initWithActivityIndicatorStyle(UIActivityIndicatorViewStyle::Gray);
    activityIndicator_->setColor(ColorWithHexString(kBannerColour));
    activityIndicator_->setBackgroundColor(UIColor::clearColor());
    activityIndicator_->setHidesWhenStopped(false);
    activityIndicator_->startAnimating();
    addSubview(activityIndicator_);
    setNeedsLayout();
}

// Needs configUI to have run, since the label and the spinner are used unchecked. The text is
// centred and the spinner sits directly to its left: with a width of 375 and a text 175 wide, x is
// 100 and the spinner spans 60 to 100.
void ZVNoNetworkView::layoutSubviews() {
    UIView::layoutSubviews();
    const CGSize size = bounds().size;
    const CGSize text = networklab_->sizeThatFits(CGSizeMake(size.width, size.height));
    const CGFloat x = (size.width - text.width) / 2;
    networklab_->setFrame(CGRectMake(x, (size.height - text.height) / 2, text.width, text.height));
    activityIndicator_->setFrame(CGRectMake(x - 40, (size.height - 40) / 2, 40, 40));
}

// ---- list --------------------------------------------------------------------

void ZVChatRootView::initWithFrame(CGRect frame, Block block) {
    UITableView::initWithFrame(frame, UITableViewStyle::Plain);
    block_ = std::move(block);
    // The view is its own delegate and data source and holds itself there weakly, as a strong
    // reference would be a cycle that keeps it alive for good. A Ref must already own the view
    // here, or the lock gives null.
    auto self = weakFrom(this).lock();
    setDelegate(Weak<UITableViewDelegate>(self));
    setDataSource(Weak<UITableViewDataSource>(self));
    registerClassForCellReuseIdentifier(ZVChatRootCell::classInfo(), kZVChatRootCellIdentifier);
    setSeparatorStyle(UITableViewCellSeparatorStyle::None);
    const Weak<ZVChatRootView> weakSelf = self;
    // The handler holds the view weakly too, so the registration does not prolong its life; a
    // notice that comes after the view is gone does nothing.
    NSNotificationCenter::defaultCenter()->addObserver(weakSelf, kNetworkHaveChanged, nullptr,
                                                       [weakSelf](const NSNotification& note) {
                                                           if (auto me = weakSelf.lock())
                                                               me->reloadNetwork(note);
                                                       });
    // The app's watch reported before this view existed (a sign-in makes
    // the list later): the header starts from what it said.
    addSearchBar(ZVAppHooks::haveInternet());
}

// Counts as offline unless the flag clearly says otherwise: a missing object, a missing "network"
// entry or a value that is neither boolean nor number leaves online false. True and 1 mean online,
// 0 and the text "1" mean offline.
void ZVChatRootView::reloadNetwork(const NSNotification& notification) {
    bool online = false;
    if (const JsonValue* object = notification.objectJson()) {
        if (object->is_object() && object->contains("network")) {
            const JsonValue& flag = (*object)["network"];
            online = flag.is_boolean() ? flag.get<bool>() : (flag.is_number() && flag != 0);
        }
    }
    addSearchBar(online);
}

void ZVChatRootView::addSearchBar(bool online) {
    const CGFloat w = UIScreen::mainScreen()->bounds().size.width;
    const CGFloat s = listScale();
    // The banner's height is fixed while the search box scales. On a 414-point screen the box is
    // 48.576 high, so the header is 88.576 offline and 48.576 online.
    const CGFloat h = online ? 0 : ZVNoNetworkView::kHeight;
    auto header = alloc<UIView>();
    header->initWithFrame(CGRectMake(0, 0, w, h + 44 * s));
    if (!online) {
        networkView_ = alloc<ZVNoNetworkView>();
        networkView_->initWithFrame(CGRectMake(0, 0, w, ZVNoNetworkView::kHeight));
        header->addSubview(networkView_);
    } else if (networkView_) {
        networkView_->removeFromSuperview();
    }
    searchView_ = alloc<ZVSearchView>();
    searchView_->initWithFrame(CGRectMake(0, h, w, 44 * s));
    // Captures nothing, so the search box holds no reference back to this view. The navigation
    // controller is looked up at the time of the tap, and without one, or without a search screen
    // to push, the tap does nothing.
    searchView_->setBlock([](const std::string&) {
        auto nav = ZVAppHooks::currentNav();
        if (!nav) return;
        if (auto search = ZVOpeners::shared().ZVMainSearchVc.make())
            nav->pushViewController(search, true);
    });
    header->addSubview(searchView_);
    setTableHeaderView(header);
}

// Must agree with the rows the table believes it has, so a change to the shared list has to be
// followed by reloadData or a matching row update.
int64_t ZVChatRootView::numberOfRowsInSection(UITableView&, int64_t) {
    return int64_t(KBChatManager::sharedManager()->allItems().size());
}

std::optional<int64_t> ZVChatRootView::numberOfSectionsInTableView(UITableView&) {
    return 1;
}

Ref<UITableViewCell> ZVChatRootView::cellForRowAtIndexPath(UITableView& tableView,
                                                           const NSIndexPath& indexPath) {
    auto cell = std::dynamic_pointer_cast<ZVChatRootCell>(
        tableView.dequeueReusableCellWithIdentifier(kZVChatRootCellIdentifier, indexPath));
    // Also covers a dequeued cell of another class, for which the cast gives null.
    if (!cell) {
        cell = alloc<ZVChatRootCell>();
        cell->initWithStyle(UITableViewCellStyle::Default, kZVChatRootCellIdentifier);
    }
    cell->setModel(conversationAt(indexPath.row));
    return cell;
}

std::optional<CGFloat> ZVChatRootView::heightForRowAtIndexPath(UITableView&, const NSIndexPath&) {
    return 65 * listScale();
}

std::optional<bool> ZVChatRootView::canEditRowAtIndexPath(UITableView&, const NSIndexPath&) {
    return true;
}

std::optional<std::string> ZVChatRootView::titleForDeleteConfirmationButtonForRowAtIndexPath(
    UITableView&, const NSIndexPath&) {
    return std::string("删除");
}

void ZVChatRootView::didSelectRowAtIndexPath(UITableView& tableView, const NSIndexPath& indexPath) {
    // Without a receiver the tap has no effect at all: the unread count stays as it is and no
    // receipt is queued.
    if (!block_) return;
    // A chat screen is being pushed already: a second tap opens nothing,
    // sends no second receipt.
    if (busy_ && busy_()) return;
    auto conversation = conversationAt(indexPath.row);
    if (!conversation) return;
    auto manager = KBChatManager::sharedManager();
    // The count is kept as text, hence "0". It is cleared before the steps below, so the list, the
    // cell, the store and the receiver all get the record with nothing unread.
    conversation->unread = "0";
    manager->replaceItem(conversation);
    // Refills just the tapped row instead of reloading the table. This asks the table for its
    // existing cell, which is null when the row is off screen; the row is then filled from the
    // list when it next appears.
    if (auto cell =
            std::dynamic_pointer_cast<ZVChatRootCell>(tableView.cellForRowAtIndexPath(indexPath)))
        cell->setModel(conversation);
    // The closure owns a reference to the conversation, so the receipt can still be sent if the
    // list drops the record before it runs.
    Dispatch::async(
        [conversation] { KBChatManager::sharedManager()->readConversation(conversation); });
    (void)manager->updateConversation(conversation);
    manager->updateAllConversation();
    block_(conversation);
}

// Only asks the question; nothing is deleted until an answer is chosen. The answers hold the
// conversation and not the index path, because rows can move while the alert is up, and hold the
// view weakly.
void ZVChatRootView::commitEditingStyle(UITableView&, UITableViewCellEditingStyle style,
                                        const NSIndexPath& indexPath) {
    if (style != UITableViewCellEditingStyle::Delete) return;
    auto conversation = conversationAt(indexPath.row);
    if (!conversation) return;
    const Weak<ZVChatRootView> weakSelf = weakFrom(this);
    auto action = [&](const char* title, int64_t styleNumber, std::function<void()> run) {
        auto a = alloc<RXAlertAction>();
        a->title = title;
        a->style = styleNumber;
        // Cancel passes a null function, so its action gets no block and choosing it changes
        // nothing here.
        if (run) a->block = [run](const Ref<UIAlertAction>&) { run(); };
        return a;
    };
    auto all = action(kDeleteAll, 0, [weakSelf, conversation] {
        if (auto me = weakSelf.lock()) me->deleteConversationAt(conversation, true);
    });
    auto only = action(kDeleteConversationOnly, 0, [weakSelf, conversation] {
        if (auto me = weakSelf.lock()) me->deleteConversationAt(conversation, false);
    });
    auto cancel = action(kCancel, 1, nullptr);
    alloc<RXAlertManager>()->alertMessage("", kDeleteTitle, {all, only, cancel});
}

// The row has to be found before removeItem, as the record is no longer in the list afterwards.
// With A, B and C listed, deleting B finds row 1, leaves A and C in the list and then takes row 1
// out of the table.
void ZVChatRootView::deleteConversationAt(const Ref<KBMSGConversation>& conversation,
                                          bool withMessages) {
    auto manager = KBChatManager::sharedManager();
    // The row as it stands now: the list may have changed while the alert
    // was up.
    std::ptrdiff_t row = -1;
    const auto& items = manager->allItems();
    for (size_t i = 0; i < items.size(); ++i) {
        if (items[i] && items[i]->uniqueID() == conversation->uniqueID()) {
            row = std::ptrdiff_t(i);
            break;
        }
    }
    (void)manager->deleteConversation(conversation);
    manager->removeItem(conversation);
    if (withMessages) (void)conversation->deleteAllMessages();
    // The conversation had already left the list, so there is no row to animate out and the whole
    // table is read again.
    if (row < 0) {
        reloadData();
        return;
    }
    // The table checks its row count when the updates end: after one deletion from three rows
    // numberOfRowsInSection must answer 2. That holds only because removeItem ran first.
    beginUpdates();
    deleteRowsAtIndexPaths({NSIndexPath::indexPathForRow(row, 0)}, UITableViewRowAnimation::Left);
    endUpdates();
}
