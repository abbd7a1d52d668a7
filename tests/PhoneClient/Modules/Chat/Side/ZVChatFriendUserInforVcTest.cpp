// "聊天信息" against the local service host with the real store: the header,
// the switches (what the host gets, the conversation they update, a refusal
// or a lost friend putting the switch back, one change at a time) and
// clearing the history (the server first, the device after).
#include "PhoneClient/Modules/Chat/C/Side/ZVChatFriendUserInforVc.h"

#include "Automation/Gestures.h"
#include "Automation/Query.h"
#include "Foundation/NSNotificationCenter.h"
#include "PhoneClient/Modules/Chat/C/Side/ZVChatSideInstall.h"
#include "PhoneClient/Modules/Chat/M/Conversations/KBChatManager.h"
#include "PhoneClient/Modules/Chat/M/Conversations/KBMSGConversation.h"
#include "PhoneClient/Modules/Chat/M/Messages/KBMsgListItemModel.h"
#include "PhoneClient/Modules/Chat/M/Store/BGStore.h"
#include "UIKit/UINavigationController.h"
#include "app/Base/ZVOpeners.h"
#include "modules/me/Views/ZVMeRootHeadView.h"
#include "modules/me/Views/ZVPrivateSettingCell.h"
#include "tests/PhoneClient/Modules/Chat/C/ChatsTabFixture.h"

namespace chatstab {
namespace {

// kUpdate carries the switch changes and kListDel the clearing of the history. Tests count the
// requests to each to prove that one was sent, or that none was.
constexpr const char* kUpdate = "/api/srvc/v1/friendUpdate";
constexpr const char* kListDel = "/api/srvc/v1/msgListDel";

bool showing(const std::string& text) {
    automation::Query query;
    query.text = text;
    return automation::find(query) != nullptr;
}

// The checks compare up to four places after an action: the switch on screen, the controller's
// model, the local conversation and the host's record. A change has to reach all of them, and a
// refused one must leave none of them altered.
class ChatInfoTest : public ChatsTabTest {
  protected:
    void SetUp() override {
        ChatsTabTest::SetUp();
        ZVChatSideScreens::install();
        signIn();
        syncContacts();
        showTab(5);
    }

    // Opens the screen for a user and waits until the friend has been loaded into model(). It
    // suits real friends only: for anyone else the model stays null and the wait would fail.
    Ref<ZVChatFriendUserInforVc> open(const std::string& userId) {
        auto nav = tab_->navigationController();
        ZVOpeners::shared().ZVChatFriendUserInforVc.pushFromVC(tab_, userId);
        settle(1);
        auto vc = std::dynamic_pointer_cast<ZVChatFriendUserInforVc>(nav->topViewController());
        EXPECT_TRUE(vc);
        if (vc) {
            EXPECT_TRUE(waitUntil([&] { return vc->model() != nullptr; }));
        }
        return vc;
    }

    Ref<ZVPrivateSettingCell> row(const Ref<ZVChatFriendUserInforVc>& vc, int64_t section,
                                  int64_t row) {
        // The helper takes the section first, while indexPathForRow takes the row first, so the
        // two are swapped here.
        return std::dynamic_pointer_cast<ZVPrivateSettingCell>(
            vc->myTableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(row, section)));
    }

    // Flips a switch as a finger would: the switch moves, then reports.
    void flip(const Ref<ZVChatFriendUserInforVc>& vc, int64_t r, bool on) {
        // Both switches are in section 0: row 0 mutes the chat and row 1 pins it.
        auto cell = row(vc, 0, r);
        ASSERT_TRUE(cell);
        // Setting the switch from code does not report the change, so switchChange is called after
        // it. The order matters, because the handler must find the switch in its new position.
        cell->mySwitch()->setOn(on);
        cell->switchChange(cell->mySwitch().get());
    }

    // Reads the cell anew on each call, so a reload in between is seen. A missing cell counts as
    // off.
    bool switchOn(const Ref<ZVChatFriendUserInforVc>& vc, int64_t r) {
        auto cell = row(vc, 0, r);
        return cell && cell->mySwitch()->isOn();
    }

    devhost::FriendEdge edge(const std::string& friendId) {
        devhost::FriendEdge e;
        server_->withState([&](devhost::State& st) {
            // Copies Dave's side of the friendship out of the host's state. If there is no such
            // record, the default one is returned.
            if (auto* f = st.friendEdge(kDave, friendId)) e = *f;
        });
        return e;
    }

    void fault(const std::string& path, devhost::Json action) {
        devhost::FaultRule rule;
        rule.method = "POST";
        rule.path = path;
        rule.action = std::move(action);
        server_->withState([&](devhost::State& st) { st.faults.push_back(rule); });
    }

    // In the order of the log, so back() is the latest request.
    std::vector<devhost::Json> bodies(const std::string& path) {
        std::vector<devhost::Json> out;
        for (const auto& e : requestLog(path)) out.push_back(e.body);
        return out;
    }
};

TEST_F(ChatInfoTest, HeaderAndSwitchesShowTheCachedFriend) {
    auto vc = open(kEve);
    ASSERT_TRUE(vc);
    // The remark 小E is shown in place of Eve's own name.
    EXPECT_EQ(vc->headView()->nameLabel()->text(), "小E");
    EXPECT_EQ(vc->headView()->detailsLabel()->text(), "佐维号: M000000005");
    EXPECT_TRUE(vc->headView()->markLa()->isHidden());
    EXPECT_FALSE(vc->headView()->im()->isHidden());
    EXPECT_FALSE(switchOn(vc, 0));
    EXPECT_TRUE(switchOn(vc, 1)) << "Eve is pinned";
    EXPECT_EQ(row(vc, 1, 0)->titelLabel()->text(), "清空聊天记录");
    // The clearing row uses the same kind of cell as the switches, so its switch has to be hidden.
    EXPECT_TRUE(row(vc, 1, 0)->mySwitch()->isHidden());
    screenshot("chat_info.png");

    // Without a remark the name shows.
    tab_->navigationController()->popViewControllerAnimated(false);
    auto frank = open(kFrank);
    ASSERT_TRUE(frank);
    EXPECT_EQ(frank->headView()->nameLabel()->text(), "Frank");
}

TEST_F(ChatInfoTest, ASwitchSendsBothFlagsAndUpdatesTheConversation) {
    auto vc = open(kEve);
    ASSERT_TRUE(vc);
    flip(vc, 0, true);
    // Set as soon as the flip is reported, before the host can answer. This is what holds off a
    // second change.
    EXPECT_TRUE(vc->updating());
    ASSERT_TRUE(waitUntil([&] { return edge(kEve).is_mute == "1"; }));
    // The host stores the change before its reply reaches the app, so a second wait is needed
    // before the local side is read.
    ASSERT_TRUE(waitUntil([&] { return !vc->updating(); }));
    EXPECT_EQ(edge(kEve).is_top, "1") << "the pin flag went with it unchanged";
    EXPECT_EQ(edge(kEve).user_alias, "小E");
    auto fields = bodies(kUpdate).back()["fields"];
    // The comparison covers the order of the names as well. The unchanged fields are sent too,
    // which is why the checks above look at the pin and the remark.
    EXPECT_EQ(fields, (devhost::Json{"is_mute", "is_top", "user_id", "user_alias"}));
    auto conversation = KBChatManager::sharedManager()->getConversationForChatRoom(kDaveEve);
    ASSERT_TRUE(conversation);
    // The local conversation follows the host's record, so the chat list can show the new state
    // without another sync.
    EXPECT_EQ(conversation->is_mute, "1");
    EXPECT_EQ(conversation->is_top, "1");
    EXPECT_EQ(conversation->title, "小E");
    EXPECT_TRUE(switchOn(vc, 0));

    // Frank has no remark: the body leaves "user_alias" out only when the
    // record lacks it, and the conversation keeps its title.
    tab_->navigationController()->popViewControllerAnimated(false);
    auto frank = open(kFrank);
    ASSERT_TRUE(frank);
    // Uses the other switch this time, the pin, on a friend who was not pinned before.
    flip(frank, 1, true);
    ASSERT_TRUE(waitUntil([&] { return edge(kFrank).is_top == "1"; }));
    ASSERT_TRUE(waitUntil([&] { return !frank->updating(); }));
    auto row = KBChatManager::sharedManager()->getConversationForChatRoom(kDaveFrank);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->title, "Frank");
    EXPECT_EQ(row->is_top, "1");
}

TEST_F(ChatInfoTest, ARefusedChangePutsTheFlagAndTheSwitchBack) {
    auto vc = open(kEve);
    ASSERT_TRUE(vc);
    fault(kUpdate, {{"reply", {{"s", "-1"}, {"m", "操作太频繁"}}}});
    flip(vc, 0, true);
    // One change at a time: a second flip while the first runs is not taken.
    flip(vc, 1, false);
    ASSERT_TRUE(waitUntil([&] { return showing("操作太频繁"); }));
    settle(0.5);
    // The second flip never became a request; it was dropped, not queued until the first had
    // ended.
    EXPECT_EQ(requestLog(kUpdate).size(), 1u);
    EXPECT_FALSE(switchOn(vc, 0));
    // flip() had already moved this switch to off, so finding it on shows that the change not
    // taken was undone on screen as well.
    EXPECT_TRUE(switchOn(vc, 1));
    // The flag is changed back in the model too. Otherwise the next request, which sends both
    // flags, would carry the refused value.
    EXPECT_EQ(vc->model()->is_mute, "0");
    EXPECT_EQ(vc->model()->is_top, "1");
    EXPECT_EQ(edge(kEve).is_mute, "0");
    auto conversation = KBChatManager::sharedManager()->getConversationForChatRoom(kDaveEve);
    ASSERT_TRUE(conversation);
    EXPECT_NE(conversation->is_mute, "1");
}

TEST_F(ChatInfoTest, SomeoneNotInTheFriendListGetsTheToastAndNoRequest) {
    auto nav = tab_->navigationController();
    // Pushed by hand instead of through open(), which would wait for a model that never comes.
    ZVOpeners::shared().ZVChatFriendUserInforVc.pushFromVC(tab_, "10000099");
    settle(1);
    auto vc = std::dynamic_pointer_cast<ZVChatFriendUserInforVc>(nav->topViewController());
    ASSERT_TRUE(vc);
    ASSERT_TRUE(waitUntil([&] { return showing("该用户已不是你好友"); }));
    EXPECT_FALSE(vc->model());
    // There is no friend to update, so the flip must be undone without asking the host.
    flip(vc, 0, true);
    settle(0.5);
    EXPECT_FALSE(switchOn(vc, 0)) << "the switch shows what is in effect";
    EXPECT_TRUE(requestLog(kUpdate).empty());
    // Clearing needs a friend too.
    vc->didSelectRowAtIndexPath(*vc->myTableView(), NSIndexPath::indexPathForRow(0, 1));
    settle(0.5);
    // The confirmation box must not even appear when there is no friend.
    EXPECT_FALSE(showing("确认清空聊天记录?"));
}

TEST_F(ChatInfoTest, ClearingAsksTheServerFirstAndDropsTheLocalHistoryAfter) {
    auto vc = open(kEve);
    ASSERT_TRUE(vc);
    auto conversation = KBMSGConversation::groupConversationWithGroupId(kDaveEve);
    // Counts the rows in the conversation's own message table. A count that cannot be read is
    // taken as 0, so the check for 1 after the insert also proves that the table is there.
    auto stored = [&] {
        return chat::store::BGStore::shared()->count(conversation->messageTableName()).value_or(0);
    };
    auto message = alloc<KBMsgListItemModel>();
    message->msg_id = std::string("1");
    message->chatroom = std::string(kDaveEve);
    message->msg = std::string("旧消息");
    ASSERT_TRUE(conversation->insertMessage(*message));
    ASSERT_EQ(stored(), 1);
    int removed = 0;
    // Counts the notices that the history was removed; just the confirmed clearing may post one.
    auto token = NSNotificationCenter::defaultCenter()->addObserverForName(
        "kRemoveMessage", nullptr, nullptr, [&](const NSNotification&) { ++removed; });

    struct Case {
        const char* name;
        const char* button;
        std::optional<devhost::Json> fault;
        const char* toast;
        // The request log is not reset between cases, so this and removedAfter are running totals:
        // 0 requests after the cancel, 1 after the refusal, 2 after the confirmed clearing.
        size_t requests;
        int64_t rowsAfter;
        int removedAfter;
    };
    // The order matters, as all cases share one stored message. The cancel and the refusal must
    // leave it in place, so that the last case still has something to delete.
    const Case cases[] = {
        {"cancel", "取消", std::nullopt, nullptr, 0, 1, 0},
        {"refused", "确认", devhost::Json{{"reply", {{"s", "-1"}, {"m", "清空失败了"}}}},
         "清空失败了", 1, 1, 0},
        {"confirmed", "确认", std::nullopt, nullptr, 2, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set just before the tap, so that it meets this case's request.
        if (c.fault) fault(kListDel, *c.fault);
        vc->didSelectRowAtIndexPath(*vc->myTableView(), NSIndexPath::indexPathForRow(0, 1));
        settle(0.5);
        ASSERT_TRUE(showing("确认清空聊天记录?"));
        // A total of 2 belongs to the last case alone, so the box is pictured once.
        if (c.requests == 2) screenshot("chat_info_clear_box.png");
        automation::Query button;
        button.text = c.button;
        ASSERT_TRUE(automation::tap(automation::find(button)));
        if (c.toast) {
            EXPECT_TRUE(waitUntil([&] { return showing(c.toast); }));
        }
        // For the cancel this holds at once with 0 requests. The settle after it leaves time for a
        // late request or deletion to show up in the counts.
        EXPECT_TRUE(waitUntil([&] { return requestLog(kListDel).size() == c.requests; }));
        settle(2.5);
        // After the refusal the request was sent but the row is still there: the local history
        // goes only once the host has agreed.
        EXPECT_EQ(stored(), c.rowsAfter);
        EXPECT_EQ(removed, c.removedAfter);
    }
    // The host moved Dave's clear marker of the room.
    int64_t marker = 0;
    server_->withState(
        [&](devhost::State& st) { marker = st.marker(st.clearMarkers, kDave, kDaveEve).msg_id; });
    // Still 0 if the host had not recorded the clearing; the exact message id is not checked.
    EXPECT_GT(marker, 0);
}

}  // namespace
}  // namespace chatstab
