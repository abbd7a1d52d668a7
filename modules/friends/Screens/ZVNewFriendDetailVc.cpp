/*
 * Shows one person's details and, in a bar under the table, what can be done about them: answer a
 * friend request, ask to be friends, open a chat or decide on a group application. pushFromVC()
 * stores what the caller passed according to the type, and load() later uses that type to choose
 * between showing a given record and requesting one. A loaded record goes through applyRecord(),
 * which sets the rows, the header and the bar. The bar's blocks then call the action methods, some
 * of which replace the bar when the host accepts. types_, userModel_ and postDic_ are the state
 * these steps share.
 */
#include "modules/friends/Screens/ZVNewFriendDetailVc.h"

#include "Component/HUD/RXHUD.h"
#include "PhoneClient/Modules/Chat/C/ZVChatVcOpening.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UITabBar.h"
#include "UIKit/UITabBarController.h"
#include "app/Base/ZVScreenScale.h"
#include "app/Tools/ZVStringTools.h"
#include "modules/friends/Model/ZVFriendRequests.h"
#include "modules/friends/Screens/ZVFriendsCommon.h"
#include "modules/friends/Screens/ZVInviteThread.h"
#include "modules/friends/Screens/ZVSendMsgVc.h"
#include "modules/groups/Model/ZVGroupRequests.h"
#include "modules/friends/Views/ZVFriendRowViews.h"
#include "Vessa/Networking/Session/KBAccountGetModel.h"
#include "modules/me/Views/ZVInformationCell.h"
#include "modules/me/Views/ZVMeRootHeadView.h"
#include "ui/Category/UIColorHex.h"
#include "ui/Labels/ZVListLabels.h"
#include "ui/ZVShowBoxView/ZVShowBoxView.h"

using zv::s;

// shared_from_this() gives a pointer to a base type, so the cast goes down in two unchecked steps.
// It works only once a shared pointer owns the screen, so it can't be called from a constructor.
Ref<ZVNewFriendDetailVc> ZVNewFriendDetailVc::me() {
    return std::static_pointer_cast<ZVNewFriendDetailVc>(
        std::static_pointer_cast<NSObject>(shared_from_this()));
}

// The type decides what requestParams must hold: 0 a list row, 1 and 3 a loaded record, 2 and 4 a
// JSON object, any other value a user id as std::string. The pointer form of any_cast gives null
// for a different type instead of throwing, so a mismatch leaves the field unset and the screen
// still opens. The match is exact: a string literal does not count as std::string.
Ref<ZVNewFriendDetailVc> ZVNewFriendDetailVc::pushFromVC(const Ref<UIViewController>& from,
                                                         const std::any& requestParams,
                                                         bool andGroup, uint64_t type) {
    auto vc = alloc<ZVNewFriendDetailVc>();
    vc->init();
    vc->isGroup_ = andGroup;
    vc->types_ = type;
    if (type == 0) {
        if (const auto* r = std::any_cast<Ref<ZVNewFriendListItemModel>>(&requestParams)) {
            // The row is kept as well as its user id: its invite_state later picks the bar, while
            // the id is what load() asks with.
            vc->nowFriendModel_ = *r;
            if (*r) vc->userId_ = (*r)->user_id.value_or("");
        }
    } else if (type == 1 || type == 3) {
        if (const auto* r = std::any_cast<Ref<ZVNewFriendDetaiModel>>(&requestParams))
            vc->userModel_ = *r;
    } else if (type == 2 || type == 4) {
        if (const auto* d = std::any_cast<JsonValue>(&requestParams)) vc->postDic_ = *d;
    } else if (const auto* id = std::any_cast<std::string>(&requestParams)) {
        vc->userId_ = *id;
    }
    // Pushed last, because viewDidLoad() and load() read the fields set above. Without a
    // navigation controller nothing is pushed, but the caller still gets the screen.
    if (from && from->navigationController())
        from->navigationController()->pushViewController(vc, true);
    return vc;
}

void ZVNewFriendDetailVc::viewDidLoad() {
    ZVBasicVc::viewDidLoad();
    navigationItem()->setTitle("详细信息");
    view()->setBackgroundColor(ColorWithHexString("#F5F5F9"));
    const CGFloat W = zv::screenWidth();
    const auto self = me();
    headView_ = alloc<ZVMeRootHeadView>();
    headView_->initWithFrame(CGRectMake(0, 0, W, s(125)));
    headView_->im()->setHidden(true);
    // Outside a group the header is lower, and two row titles are set at once, so the rows show
    // their fallback texts before a record arrives.
    if (!isGroup_) {
        CGRect f = headView_->frame();
        f.size.height = s(105);
        headView_->setFrame(f);
        dataAr_ = {"性别", "地区"};
    }
    myTableView_ = alloc<UITableView>();
    myTableView_->initWithFrame(CGRectMake(0, 0, W, zvfriends::listHeight()),
                                UITableViewStyle::Plain);
    myTableView_->setBackgroundColor(ColorWithHexString("#F5F5F9"));
    myTableView_->setSeparatorStyle(UITableViewCellSeparatorStyle::None);
    // The screen owns the table, so the table refers back to it weakly; strong references both
    // ways would keep the two alive for good.
    myTableView_->setDelegate(Weak<UITableViewDelegate>(self));
    myTableView_->setDataSource(Weak<UITableViewDataSource>(self));
    // cellForRowAtIndexPath() makes no cells itself and depends on this class being registered
    // under the identifier.
    myTableView_->registerClassForCellReuseIdentifier(ZVInformationCell::classInfo(),
                                                      ZVInformationCell::kIdentifier);
    myTableView_->setTableHeaderView(headView_);
    view()->addSubview(myTableView_);
    // Comes after the views are built, because for types 1 and 3 load() fills the header and the
    // footer before it returns.
    load();
}

void ZVNewFriendDetailVc::viewWillAppear(bool animated) {
    ZVBasicVc::viewWillAppear(animated);
    // Repeated on every appearance because the tab bar belongs to the tab controller, where
    // another screen may have shown it in the meantime.
    if (auto tabs = tabBarController()) tabs->tabBar()->setHidden(true);
}

// Types 1 and 3 show the record they were given; the other types each send a request and show
// nothing further until it succeeds. The replies hold the screen weakly, so one that arrives after
// the screen has gone is dropped.
void ZVNewFriendDetailVc::load() {
    if (types_ == 1 || types_ == 3) {
        fillHeader();
        addBottomView();
        return;
    }
    if (types_ == 2) {
        // A member of a group: the group's call gives the member's profile,
        // which the host shows only to those allowed to see the members.
        if (!postDic_.is_object()) {
            zvfriends::toast("传参有误!", zvfriends::firstWindow());
            return;
        }
        const Weak<ZVNewFriendDetailVc> weak = me();
        alloc<ZVGroupListDataTypeReuqest>()->post(postDic_, [weak](const Ref<VSAResult>& result) {
            auto self = weak.lock();
            if (!self) return;
            auto reply = zvfriends::replyOf<ZVNewFriendDetaiModel>(result);
            self->userModel_ = reply;
            if (!zvfriends::succeeded(reply)) {
                zvfriends::showFailure(result, reply, self->view());
                return;
            }
            // Reached only on success, so after a refusal this type has no bar and offers neither
            // a friend request nor a chat.
            self->applyRecord(reply);
        });
        return;
    }
    if (types_ == 4) {
        // An application to join a group, from the group notices.
        if (!postDic_.is_object()) return;
        RXHUD::showLoadingOn(view());
        const Weak<ZVNewFriendDetailVc> weak = me();
        alloc<ZVUserInforDetailReuqest>()->post(postDic_, [weak](const Ref<VSAResult>& result) {
            auto self = weak.lock();
            if (!self) return;
            // Hidden before the reply is judged, so the overlay goes away on success and on
            // failure alike.
            RXHUD::hideHUDForView(self->view(), true);
            auto reply = zvfriends::replyOf<ZVNewFriendDetaiModel>(result);
            // A refused or unreadable record leaves the screen empty and
            // without the decision bar: an application is only decided on a
            // record that loaded. A state the notice already told ("已同意加入
            // 群聊") still shows, since it offers nothing to decide.
            if (!zvfriends::succeeded(reply)) {
                zvfriends::showFailure(result, reply, self->view());
                if (!self->srt_.empty()) self->addBottomView();
                return;
            }
            self->userModel_ = reply;
            self->applyRecord(reply);
        });
        return;
    }
    // Type 0 and every type above 4 end up here. With no user id there is nobody to ask about, so
    // no request is sent.
    if (userId_.empty()) return;
    const Weak<ZVNewFriendDetailVc> weak = me();
    alloc<ZVNewFriendDetailRequest>()->post(
        JsonValue{{"target_id", userId_}}, [weak](const Ref<VSAResult>& result) {
            auto self = weak.lock();
            if (!self) return;
            auto reply = zvfriends::replyOf<ZVNewFriendDetaiModel>(result);
            self->userModel_ = reply;
            if (!zvfriends::succeeded(reply)) {
                zvfriends::showFailure(result, reply, self->view());
                return;
            }
            // Started only after userModel_ is set, because the thread takes the other person's
            // name from that record when it writes its lines.
            self->getUserMsgList();
            self->applyRecord(reply);
        });
}

// The key is both user ids joined without a separator, and typeRoles_ decides whose comes first.
// With own id "12" and userId_ "34" it is "1234" when typeRoles_ is set and "3412" when it is not,
// so the wrong role asks for a different thread.
std::string ZVNewFriendDetailVc::threadKey() const {
    auto own = KBAccountGetModel::getData();
    const std::string mine = own ? own->user_id.value_or("") : std::string();
    return typeRoles_ ? mine + userId_ : userId_ + mine;
}

// Made on first use, since only some types have a thread. The two callbacks hold the screen weakly
// because the screen owns the thread; they return an empty string once it has gone.
const std::shared_ptr<ZVInviteThread>& ZVNewFriendDetailVc::thread() {
    if (!thread_) {
        const Weak<ZVNewFriendDetailVc> weak = me();
        // The measures meet at the threshold. Leaving s() aside, a view 100 high gives a header of
        // 206, one of exactly 110 gives 81 + 110 + 15 = 206, and one of 150 gives 246, so the
        // header does not jump when the thread grows past the limit. Changing one number means
        // checking this sum again.
        thread_ = std::make_shared<ZVInviteThread>(
            ZVInviteThread::Layout{s(81), s(206), s(110), s(15), s(104)},
            [weak] {
                auto self = weak.lock();
                return self ? self->threadKey() : std::string();
            },
            [weak] {
                auto self = weak.lock();
                return self && self->userModel_ ? self->userModel_->user_name.value_or("")
                                                : std::string();
            });
    }
    return thread_;
}

// Like the two methods after it, needs the header and table from viewDidLoad().
void ZVNewFriendDetailVc::getUserMsgList() {
    thread()->fetch(headView_, myTableView_);
}

void ZVNewFriendDetailVc::addMsgView(const std::vector<Ref<ZVMsgItemModel>>& items) {
    thread()->add(items, headView_, myTableView_);
}

void ZVNewFriendDetailVc::replyMsg(const std::string& text) {
    thread()->reply(text, view(), headView_, myTableView_);
}

// The note's row exists only when there is a note to show. The titles' order matters, since
// cellDetalStringWithRow() picks each value by row number.
void ZVNewFriendDetailVc::applyRecord(const Ref<ZVNewFriendDetaiModel>& record) {
    if (record->note && !record->note->empty())
        dataAr_ = {"性别", "地区", "个性签名"};
    else
        dataAr_ = {"性别", "地区"};
    // The titles must be set before this call, because the table takes its row count from dataAr_.
    myTableView_->reloadData();
    fillHeader();
    addBottomView();
}

// Does nothing until both a record and the header exist.
void ZVNewFriendDetailVc::fillHeader() {
    if (!userModel_ || !headView_) return;
    headView_->userName(userModel_->user_name, userModel_->user_id, userModel_->zv_id,
                        std::nullopt);
}

std::string ZVNewFriendDetailVc::cellDetalStringWithRow(int64_t row) const {
    if (!userModel_) return "";
    switch (row) {
        case 0:
            // Every value other than "1" and "2" is shown as undisclosed.
            return userModel_->user_sex == "1" ? "男" : userModel_->user_sex == "2" ? "女" : "保密";
        case 1:
            // A missing area and an empty one are treated alike.
            return userModel_->user_area && !userModel_->user_area->empty() ? *userModel_->user_area
                                                                            : "未知";
        case 2:
            return userModel_->note.value_or("");
        default:
            return "";
    }
}

void ZVNewFriendDetailVc::setFooter(const Ref<UIView>& view) {
    myTableView_->setTableFooterView(view);
}

// Chooses the footer from the type and, for type 0, from the request's state. Each call starts
// from an empty view, so an earlier bar is gone even when no branch supplies a new one. The blocks
// hold the screen weakly, because the screen owns the table that holds the bar.
void ZVNewFriendDetailVc::addBottomView() {
    auto empty = alloc<UIView>();
    empty->init();
    setFooter(empty);
    const CGFloat W = zv::screenWidth();
    const Weak<ZVNewFriendDetailVc> weak = me();
    auto bar = alloc<ZVUserInforDetaiBottomView>();
    if (types_ == 0) {
        const std::string state =
            nowFriendModel_ ? nowFriendModel_->invite_state.value_or("") : std::string();
        // State "1" is a request still to be answered, and the value the bar reports is sent on
        // unchanged as the answer. States "5" and "6" lead to the chat. Every other state,
        // including a missing row or an empty state, offers a new friend request.
        if (state == "1") {
            bar->initWithFrame(CGRectMake(0, 0, W, s(70)), "拒绝邀请", "通过验证");
            bar->setBlock([weak](const std::string& v) {
                if (auto self = weak.lock()) self->upDateFriendType(v);
            });
        } else if (state == "6" || state == "5") {
            bar->initWithFrame(CGRectMake(0, 0, W, s(70)), "发送消息");
            bar->setBlock([weak](const std::string&) {
                if (auto self = weak.lock()) self->toChartVc();
            });
        } else {
            bar->initWithFrame(CGRectMake(0, 0, W, s(70)), "请求添加好友");
            bar->setBlock([weak](const std::string&) {
                if (auto self = weak.lock()) self->requestAddFriend();
            });
        }
    } else if (types_ == 1 || types_ == 3) {
        bar->initWithFrame(CGRectMake(0, 0, W, s(70)), "请求加为好友");
        bar->setBlock([weak](const std::string&) {
            if (auto self = weak.lock()) self->requestAddFriend();
        });
    } else if (types_ == 2) {
        bar->initWithFrameStacked(CGRectMake(0, 0, W, s(100)), "请求加为好友", "发消息");
        bar->setBlock([weak](const std::string& v) {
            auto self = weak.lock();
            if (!self) return;
            // The bar reports "0" for the friend request; every other value opens the chat.
            if (v == "0")
                self->requestAddFriend();
            else
                self->toChartVc();
        });
    } else if (types_ == 4 && !srt_.empty()) {
        // A text in srt_ means the application's outcome is already known, so it is shown in place
        // of the two buttons.
        auto label = alloc<ZVListBottomNumberLa>();
        label->init();
        label->setText(srt_);
        setFooter(label);
        return;
    } else if (types_ == 4) {
        bar->initWithFrame(CGRectMake(0, 0, W, s(70)), "拒绝", "同意");
        bar->setBlock([weak](const std::string& v) {
            if (auto self = weak.lock()) self->addGroup(v);
        });
    } else {
        return;
    }
    setFooter(bar);
}

// Sends the answer to a group application, with `accept` as "1" for yes. The applicant's id is
// read from "apply_id" but sent as "user_id".
void ZVNewFriendDetailVc::addGroup(const std::string& accept) {
    // One decision at a time: a second tap while it is out sends nothing.
    if (deciding_ || !postDic_.is_object()) return;
    deciding_ = true;
    RXHUD::showLoadingOn(view());
    // A strong capture, unlike the fetches in load(): the screen stays until the reply has run, so
    // the overlay and the flag are always handled on a live object.
    const auto self = me();
    // A key that is absent or holds something other than a string gives an empty string instead of
    // an exception.
    const auto text = [](const char* key, const JsonValue& d) {
        auto it = d.find(key);
        return it != d.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    alloc<ZVUpUserInforGroupDetailReuqest>()->post(
        JsonValue{{"group_id", text("group_id", postDic_)},
                  {"user_id", text("apply_id", postDic_)},
                  {"is_accept", accept}},
        [self, accept](const Ref<VSAResult>& result) {
            // Reset before the outcome is examined, so a failed decision can be tried again. After
            // a success the label replaces the bar, leaving no button to tap.
            self->deciding_ = false;
            RXHUD::hideHUDForView(self->view(), true);
            auto reply = zvfriends::replyOf<ZVNewFriendDetaiModel>(result);
            if (!zvfriends::succeeded(reply)) {
                // This one refusal has a wording of its own; all others go through showFailure().
                if (reply && reply->m && *reply->m == "noGroupMember")
                    zvfriends::toast("你已不属于该佐群成员", self->view());
                else
                    zvfriends::showFailure(result, reply, self->view());
                return;
            }
            auto label = alloc<ZVListBottomNumberLa>();
            label->init();
            label->setText(accept == "1" ? "已经同意加入群聊" : "已经拒绝加入群聊");
            self->setFooter(label);
        });
}

// Answers a friend request, which needs the list row that only type 0 stores; without one it
// returns before showing the overlay.
void ZVNewFriendDetailVc::upDateFriendType(const std::string& accept) {
    if (!nowFriendModel_) return;
    RXHUD::showLoadingOn(view());
    const auto self = me();
    alloc<ZVUpdateFriendTypeReuqest>()->post(
        JsonValue{{"is_accept", accept},
                  {"ship_id", ""},
                  {"user_id", nowFriendModel_->user_id.value_or("")}},
        [self, accept](const Ref<VSAResult>& result) {
            RXHUD::hideHUDForView(self->view(), true);
            auto reply = zvfriends::replyOf<RXJSONResponse>(result);
            if (!zvfriends::succeeded(reply)) {
                zvfriends::showFailure(result, reply, zvfriends::firstWindow());
                return;
            }
            // A declined request leaves nothing to do here, so the screen closes. An accepted one
            // stays open, and its two answer buttons give way to a single one that opens the chat.
            if (accept != "1") {
                if (auto nav = self->navigationController()) nav->popViewControllerAnimated(true);
                return;
            }
            auto bar = alloc<ZVUserInforDetaiBottomView>();
            bar->initWithFrame(CGRectMake(0, 0, zv::screenWidth(), s(70)), "发送消息");
            const Weak<ZVNewFriendDetailVc> weak = self;
            bar->setBlock([weak](const std::string&) {
                if (auto me = weak.lock()) me->toChartVc();
            });
            self->setFooter(bar);
        });
}

// The record goes to the message screen, whose callback tells how the request ended: "passed"
// offers a chat straight away, anything else only confirms that it was sent. Without a loaded
// record the tap does nothing.
void ZVNewFriendDetailVc::requestAddFriend() {
    auto record = userModel_;
    if (!record) return;
    const Weak<ZVNewFriendDetailVc> weak = me();
    ZVSendMsgVc::pushFromVC(me(), record, [weak](const std::string& m) {
        auto self = weak.lock();
        if (!self) return;
        if (m == "passed") {
            self->showFriendView(m);
            return;
        }
        zvfriends::promptBox("你的好友请求已发成功，送等待对方确认", "确认");
    });
}

// Asks whether to open the chat, and does so only when the box reports "1". The string argument is
// not used.
void ZVNewFriendDetailVc::showFriendView(const std::string&) {
    auto box = alloc<ZVShowBoxView>();
    box->initWithDetailleft("取消", "确认");
    const Weak<ZVNewFriendDetailVc> weak = me();
    box->setBlock([weak](const std::string& v) {
        if (v != "1") return;
        if (auto self = weak.lock()) self->toChartVc();
    });
    zvfriends::addToFirstWindow(box);
}

void ZVNewFriendDetailVc::toChartVc() {
    // The chat is opened by user id, so a record without one leads nowhere.
    if (!userModel_ || !userModel_->user_id) return;
    ZVChatVcOpening::pushFromVC()(me(), std::any(*userModel_->user_id), [] {});
}

// All rows sit in section 1; any other section is empty.
int64_t ZVNewFriendDetailVc::numberOfRowsInSection(UITableView&, int64_t section) {
    return section == 1 ? int64_t(dataAr_.size()) : 0;
}

Ref<UITableViewCell> ZVNewFriendDetailVc::cellForRowAtIndexPath(UITableView& table,
                                                                const NSIndexPath& indexPath) {
    auto cell = std::dynamic_pointer_cast<ZVInformationCell>(
        table.dequeueReusableCellWithIdentifier(ZVInformationCell::kIdentifier));
    // The row is a valid index because numberOfRowsInSection() returns the size of this same
    // vector.
    cell->withTitleString(dataAr_[size_t(indexPath.row)], cellDetalStringWithRow(indexPath.row),
                          true);
    if (indexPath.row == 2) cell->BQframeChenga();
    return cell;
}

// The note's row grows with its text: 60 plus the height measured for the note within the screen's
// width less 32. A measured height of 36 gives a row of 96. Unlike the fixed rows, this sum does
// not go through s().
std::optional<CGFloat> ZVNewFriendDetailVc::heightForRowAtIndexPath(UITableView&,
                                                                    const NSIndexPath& indexPath) {
    if (indexPath.section == 1 && indexPath.row == 2 && userModel_)
        return 60 + stringWithStirng(userModel_->note, 15, zv::screenWidth() - 32);
    return s(indexPath.section == 0 ? 64 : 43);
}

// Leaves a gap above the rows. The band made in viewForHeaderInSection() has the same height, so a
// change here belongs there too.
std::optional<CGFloat> ZVNewFriendDetailVc::heightForHeaderInSection(UITableView&,
                                                                     int64_t section) {
    return section == 1 ? s(24) : 0;
}

std::optional<Ref<UIView>> ZVNewFriendDetailVc::viewForHeaderInSection(UITableView&,
                                                                       int64_t section) {
    // Other sections have a header height of 0, so they get no view.
    if (section != 1) return std::nullopt;
    auto band = alloc<UIView>();
    band->initWithFrame(CGRectMake(0, 0, zv::screenWidth(), s(24)));
    band->setBackgroundColor(ColorWithHexString("#F5F5F9"));
    return Ref<UIView>(band);
}
