// The chats tab against the host with the real store: the rows of the
// seed, the badges, the banner, taps, swipes, pushes, the account number
// arriving late, and a relaunch.
#include <algorithm>
#include <map>

#include "Automation/ControllerAutomation.h"
#include "Automation/Gestures.h"
#include "Automation/Query.h"
#include "Automation/TableAutomation.h"
#include "Foundation/NSNotificationCenter.h"
#include "Kits/Logging/LogFacade.h"
#include "PhoneClient/Modules/Chat/C/ZVChatVcOpening.h"
#include "PhoneClient/Modules/Chat/M/Contacts/ZVDetermineFriend.h"
#include "PhoneClient/Modules/Chat/M/Contacts/ZVFriendListModel.h"
#include "PhoneClient/Modules/Chat/M/Conversations/KBChatManager.h"
#include "PhoneClient/Modules/Chat/M/Conversations/KBMSGConversation.h"
#include "PhoneClient/Modules/Chat/M/Store/BGStore.h"
#include "UIKit/Image/UIImage.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UIUserNotificationSettings.h"
#include "Vessa/Networking/Session/RXLogonSingleton.h"
#include "app/Base/ZVAppHooks.h"
#include "app/Base/ZVOpeners.h"
#include "devhost/TestClient.h"
#include "tests/PhoneClient/Modules/Chat/C/ChatsTabFixture.h"
#include "ui/Category/UIColorHex.h"
#include "ui/Labels/ZVListLabels.h"
#include "ui/UserHeader/ZVUserHeaderView.h"

namespace chatstab {
namespace {

using chat::store::BGStore;

// The badge as a person sees it: its text, or "" when it does not show.
std::string badgeOf(const Ref<ZVChatRootCell>& row) {
    return row->numberLabel()->alpha() > 0 ? row->numberLabel()->text() : "";
}

bool pinnedLook(const Ref<ZVChatRootCell>& row) {
    return row->contentView()->backgroundColor() == ColorWithHexString("#F5F6F9");
}

int64_t storedRows(const std::string& table) {
    auto store = BGStore::shared();
    return store ? store->count(table).value_or(-1) : -1;
}

class ChatsTab : public ChatsTabTest {};

TEST_F(ChatsTab, ShowsTheSeededRoomsWithTitlesPreviewsBadgesPinsAndMutes) {
    ZVAppHooks::setHaveInternet(true);
    signIn();
    syncContacts();
    showTab(5);

    struct Row {
        const char* title;
        const char* preview;
        const char* badge;  // "" when hidden
        bool muted;
        bool pinned;
    };
    // Pinned first, then the newest first. One-to-one titles are the
    // remarks Dave gave his friends, else their names; the group's its name.
    const Row expected[] = {
        {"小E", "晚上吃饭？", "2", false, true},
        {"Grace", "路上注意安全", "", false, false},  // the last message is Dave's own
        {"Frank", "[视频]", "2", false, false},
        {"周末徒步", "[红包]", "2", false, false},
        {"Heidi", "[语音]", "1", true, false},
    };
    auto shown = rows();
    ASSERT_EQ(shown.size(), std::size(expected));
    for (size_t i = 0; i < shown.size(); ++i) {
        const Row& e = expected[i];
        SCOPED_TRACE(e.title);
        EXPECT_EQ(shown[i]->nameLabel()->text(), e.title);
        EXPECT_EQ(shown[i]->detailsLabel()->text(), e.preview);
        EXPECT_EQ(badgeOf(shown[i]), e.badge);
        EXPECT_EQ(!shown[i]->closeImage()->isHidden(), e.muted);
        if (e.muted) {
            EXPECT_TRUE(shown[i]->closeImage()->image());
        }
        EXPECT_EQ(pinnedLook(shown[i]), e.pinned);
        EXPECT_FALSE(shown[i]->timeLabel()->text().empty());
    }

    // The tab badge and the icon badge: the sum of the unread counts.
    EXPECT_EQ(tabBadge(), std::optional<std::string>("7"));
    EXPECT_EQ(UIApplication::sharedApplication()->applicationIconBadgeNumber(), 7);
    const auto registered = platform::testing::registeredUserNotificationTypes();
    ASSERT_FALSE(registered.empty());
    for (uint64_t types : registered)
        EXPECT_EQ(types, uint64_t(UIUserNotificationTypeAlert | UIUserNotificationTypeBadge |
                                  UIUserNotificationTypeSound));
    // Grace's row, whose last message is Dave's, sent its read receipt.
    EXPECT_TRUE(waitUntil([&] { return !requestLog("/api/srvc/v1/msgRead").empty(); }));
    // The rows are stored in Dave's table, which the store observer watches.
    EXPECT_EQ(storedRows(kDaveAccount), 5);
    EXPECT_EQ(tab_->observedTable(), kDaveAccount);
    EXPECT_TRUE(BGStore::shared()->hasChangeObserver(kDaveAccount, "change"));
    screenshot("chats-tab-online.png");
}

// The tab's seed with the group's own avatar, Ivan (not a friend of Dave's)
// writing to him, and Dave's own last word to Eve.
class ChatsTabRows : public ChatsTab {
  protected:
    devhost::Json hostSeed() const override {
        devhost::Json s = seed();
        s["users"].push_back({{"user_id", "10000009"},
                              {"zv_id", "M000000009"},
                              {"password", "test-only-9"},
                              {"user_name", "Ivan"}});
        s["files"] = devhost::Json::array(
            {{{"file_key", "hike-avatar"},
              {"type", "group_avatar"},
              {"mime", "image/png"},
              {"owners", {kHike}},
              {"data",
               "iVBORw0KGgoAAAANSUhEUgAAAAQAAAAECAIAAAAmkwkpAAAAEElEQVR4nGM4YWMDRwzEcQAREhQBbrq"
               "BkwAAAABJRU5ErkJggg=="}}});
        s["groups"][0]["avatar"] = {{"file_key", "hike-avatar"}};
        s["messages"].push_back({{"private", {kDave, "10000009"}},
                                 {"sender", "10000009"},
                                 {"msg", "好久不见"},
                                 {"age_ms", 50000}});
        s["messages"].push_back(
            {{"private", {kDave, kEve}}, {"sender", kDave}, {"msg", "好的"}, {"age_ms", 40000}});
        return s;
    }
};

// Each row shows its conversation, whoever spoke last: a group its name's
// letters under the group's own avatar, a friend her own letters, and a
// stranger his name.
TEST_F(ChatsTabRows, EachRowShowsItsConversationNotTheLastSender) {
    ZVAppHooks::setHaveInternet(true);
    signIn();
    syncContacts();
    showTab(6);
    struct Case {
        const char* title;
        const char* letters;
        const char* avatarId;
    };
    const Case cases[] = {
        {"周末徒步", "周末", kHike},  // the red packet came from Frank
        {"Ivan", "Iv", "10000009"},   // not a friend: no cached name
        {"小E", "小E", kEve},         // Dave's own word is the last
        {"Frank", "Fr", kFrank},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        auto row = rowTitled(c.title);
        ASSERT_TRUE(row);
        EXPECT_EQ(row->headLabel()->text(), c.letters);
        EXPECT_EQ(row->headLabel()->userId().value_or(""), c.avatarId);
    }
    // The group's seeded avatar arrives and shows over the letters.
    EXPECT_TRUE(waitUntil([&] {
        auto row = rowTitled("周末徒步");
        return row && row->headLabel()->headImage() && row->headLabel()->headImage()->image();
    }));
    screenshot("chats-tab-rows.png");
}

// One kind of last message per case, each once in a group of its own and
// once in a one-to-one room with a friend of its own, so that a group row
// can be held against the one-to-one row of the same kind.
struct LastMessageKind {
    const char* key;      // names the group and the friend
    const char* msgType;  // "" for a plain text
    devhost::Json body;   // the message body, or a text under "msg"
    bool recalled;
    const char* preview;
};

const std::vector<LastMessageKind>& lastMessageKinds() {
    static const std::vector<LastMessageKind> kinds = {
        {"文字", "", {{"msg", "周六见"}}, false, "周六见"},
        {"图片", "img", {{"src", "img-2"}, {"width", 640}, {"height", 480}}, false, "[图片]"},
        {"语音", "audio", {{"src", "voice-2"}, {"time", "4"}}, false, "[语音]"},
        {"视频",
         "video",
         {{"src", "video-2"}, {"time", "00:03"}, {"width", 640}, {"height", 360}, {"size", "1024"}},
         false,
         "[视频]"},
        {"红包", "groupRed", {{"id", "r-2"}, {"remark", "喝水"}, {"num", "3"}}, false, "[红包]"},
        {"转账", "friendTransfer", {{"id", "t-2"}, {"money", "5.00"}}, false, "[转账]"},
        {"名片",
         "groupCard",
         {{"user_name", "Grace"}, {"zv_id", "M000000007"}, {"user_id", "10000007"}},
         false,
         "[名片]"},
        // A slip (body "type" the number 1) and a report (any other type).
        {"注单",
         "share",
         {{"type", 1}, {"username", "Eve"}, {"betType", 2}, {"data", devhost::Json::array()}},
         false,
         "[分享了一个数据]"},
        {"报表",
         "share",
         {{"type", 2}, {"username", "Frank"}, {"data", devhost::Json::array()}},
         false,
         "[分享了一个数据]"},
        // A recalled message reads as its kind.
        {"撤回", "img", {{"src", "img-3"}, {"width", 10}, {"height", 10}}, true, "[图片]"},
        {"改名",
         "notice",
         {{"m", "updateGroupName"}, {"group_name", "新名"}},
         false,
         "修改群名称为新名"},
        {"离开", "notice", {{"m", "groupLeave"}}, false, "群已经解散"},
    };
    return kinds;
}

class ChatsTabLastMessageKinds : public ChatsTab {
  protected:
    static std::string two(size_t i) { return (i < 10 ? "0" : "") + std::to_string(i); }
    static std::string groupOf(size_t i) { return "20000001" + two(i); }
    static std::string friendOf(size_t i) { return "100001" + two(i); }

    devhost::Json hostSeed() const override {
        devhost::Json s = seed();
        const auto& kinds = lastMessageKinds();
        int64_t age = 90000;  // after the base seed's messages
        for (size_t i = 0; i < kinds.size(); ++i) {
            const LastMessageKind& k = kinds[i];
            const std::string peer = friendOf(i);
            s["users"].push_back({{"user_id", peer},
                                  {"zv_id", "M1" + peer},
                                  {"password", "test-only-" + two(i)},
                                  {"user_name", std::string("友") + k.key}});
            s["friends"].push_back({{"a", kDave}, {"b", peer}});
            s["groups"].push_back(
                {{"group_id", groupOf(i)},
                 {"group_no", "6001" + two(i)},
                 {"group_name", std::string("群") + k.key},
                 {"members",
                  {{{"user_id", kDave}, {"role", "3"}}, {{"user_id", peer}, {"role", "1"}}}}});
            for (bool group : {true, false}) {
                devhost::Json m{{"sender", peer}, {"age_ms", age -= 1000}};
                if (group)
                    m["chatroom"] = groupOf(i);
                else
                    m["private"] = {kDave, peer};
                if (*k.msgType) {
                    m["msg_type"] = k.msgType;
                    m["body"] = k.body;
                } else {
                    m["msg"] = k.body["msg"];
                }
                if (k.recalled) m["del"] = "1";
                s["messages"].push_back(m);
            }
        }
        // A group whose shared slip is followed by a plan: the plan is its
        // last message, and a plan has no preview.
        const std::string planGroup = groupOf(kinds.size());
        s["groups"].push_back(
            {{"group_id", planGroup},
             {"group_no", "6001" + two(kinds.size())},
             {"group_name", "群方案"},
             {"members",
              {{{"user_id", kDave}, {"role", "3"}}, {{"user_id", kFrank}, {"role", "1"}}}}});
        s["messages"].push_back({{"chatroom", planGroup},
                                 {"sender", kFrank},
                                 {"msg_type", "share"},
                                 {"body", {{"type", 1}, {"data", devhost::Json::array()}}},
                                 {"age_ms", age -= 1000}});
        s["messages"].push_back({{"chatroom", planGroup},
                                 {"sender", kFrank},
                                 {"msg_type", "plan"},
                                 {"body", {{"playId", "P9"}, {"playName", "稳"}}},
                                 {"age_ms", age -= 1000}});
        return s;
    }
};

// A group's row previews its last message as a one-to-one row previews the
// same kind; the sender is never part of the preview.
TEST_F(ChatsTabLastMessageKinds, AGroupRowPreviewsEachKindAsAOneToOneRowDoes) {
    ZVAppHooks::setHaveInternet(true);
    signIn();
    syncContacts();
    showTab();
    const auto& kinds = lastMessageKinds();
    ASSERT_TRUE(waitUntil([&] { return rowCount() == int64_t(5 + 2 * kinds.size() + 1); }))
        << "rows: " << rowCount();
    // More rows than the screen holds: each is scrolled into view to be read.
    std::map<std::string, std::string> previews;
    auto table = tab_->chatView();
    for (int64_t i = 0; i < rowCount(); ++i) {
        const auto at = NSIndexPath::indexPathForRow(i, 0);
        table->scrollToRowAtIndexPath(at, UITableViewScrollPosition::Middle, false);
        table->layoutIfNeeded();
        auto row = std::dynamic_pointer_cast<ZVChatRootCell>(table->cellForRowAtIndexPath(at));
        ASSERT_TRUE(row) << "row " << i;
        previews[row->nameLabel()->text()] = row->detailsLabel()->text();
        EXPECT_FALSE(row->timeLabel()->text().empty()) << row->nameLabel()->text();
    }
    for (const LastMessageKind& k : kinds) {
        SCOPED_TRACE(k.key);
        const std::string group = std::string("群") + k.key, single = std::string("友") + k.key;
        ASSERT_TRUE(previews.count(group));
        ASSERT_TRUE(previews.count(single));
        EXPECT_EQ(previews[group], k.preview);
        EXPECT_EQ(previews[single], k.preview);
    }
    // Only groups carry plans; their row keeps its title and time and shows
    // no preview, not the share before the plan.
    ASSERT_TRUE(previews.count("群方案"));
    EXPECT_EQ(previews["群方案"], "");
}

TEST_F(ChatsTab, TheBadgeSumsEveryRowAndCapsAt99) {
    signIn();
    showTab();
    struct Case {
        std::vector<const char*> unread;
        std::optional<std::string> tab;
        int64_t icon;
    };
    const Case cases[] = {
        {{"100", "10"}, "99+", 99},   {{"90", "9"}, "99", 99}, {{"1"}, "1", 1},
        {{"0", ""}, std::nullopt, 0}, {{}, std::nullopt, 0},
    };
    auto manager = KBChatManager::sharedManager();
    for (const auto& c : cases) {
        std::vector<RXListItemRef> items;
        int n = 0;
        for (const char* unread : c.unread) {
            auto conversation = alloc<KBMSGConversation>();
            conversation->chatroom = "20000000" + std::to_string(10 + n++);
            conversation->unread = unread;
            items.push_back(conversation);
        }
        manager->setAllItems(items);
        tab_->updateBage();
        EXPECT_EQ(tabBadge(), c.tab);
        EXPECT_EQ(UIApplication::sharedApplication()->applicationIconBadgeNumber(), c.icon);
    }
}

TEST_F(ChatsTab, TheOfflineBannerFollowsTheNetwork) {
    ZVAppHooks::setHaveInternet(false);
    signIn();
    syncContacts();
    showTab(5);
    auto table = tab_->chatView();
    const CGFloat s = 375.0 / 375.0;
    // Made while offline: the banner over the search box from the start.
    ASSERT_TRUE(table->tableHeaderView());
    EXPECT_DOUBLE_EQ(table->tableHeaderView()->frame().size.height, 40 + 44 * s);
    automation::Query banner;
    banner.text = ZVNoNetworkView::kText;
    EXPECT_TRUE(automation::find(banner));
    screenshot("chats-tab-offline.png");

    auto post = [](bool online) {
        NSNotificationCenter::defaultCenter()->postNotificationName("networkHaveChanged",
                                                                    JsonValue{{"network", online}});
    };
    post(true);
    settle();
    EXPECT_DOUBLE_EQ(table->tableHeaderView()->frame().size.height, 44 * s);
    EXPECT_FALSE(automation::find(banner));
    post(false);
    settle();
    EXPECT_TRUE(automation::find(banner));
}

// A test double of the chat screen's opening: records each call and pushes
// a plain screen, as the chat screen does.
struct OpenedChats {
    std::vector<std::any> params;
};

TEST_F(ChatsTab, ARowTapClearsItsBadgeMarksItReadAndOpensTheChatOnce) {
    signIn();
    syncContacts();
    showTab(5);
    auto opened = std::make_shared<OpenedChats>();
    ZVChatVcOpening::pushFromVC().set(
        [opened](const Ref<UIViewController>& from, const std::any& params, std::function<void()>) {
            opened->params.push_back(params);
            auto chat = alloc<UIViewController>();
            chat->init();
            from->navigationController()->pushViewController(chat, true);
        });
    const size_t receiptsBefore = requestLog("/api/srvc/v1/msgRead").size();
    auto eve = rowTitled("小E");
    ASSERT_TRUE(eve);
    ASSERT_EQ(badgeOf(eve), "2");
    // Two selections in one turn, as two quick taps land before the push
    // has shown anything: the second, with the chat screen on its way,
    // does nothing.
    auto table = tab_->chatView();
    const auto eveRow = NSIndexPath::indexPathForRow(0, 0);
    table->didSelectRowAtIndexPath(*table, eveRow);
    table->didSelectRowAtIndexPath(*table, eveRow);
    EXPECT_EQ(badgeOf(eve), "");
    settle(1);
    ASSERT_EQ(opened->params.size(), 1u);
    auto conversation = std::any_cast<Ref<KBMSGConversation>>(opened->params.front());
    EXPECT_EQ(conversation->chatroom, kDaveEve);
    EXPECT_EQ(conversation->unread, "0");
    EXPECT_EQ(tab_->navigationController()->viewControllers().size(), 2u);
    // Sent on a later turn: Eve's messages are read on the host now.
    EXPECT_TRUE(
        waitUntil([&] { return requestLog("/api/srvc/v1/msgRead").size() > receiptsBefore; }));
    EXPECT_TRUE(waitUntil([&] { return hostUnread(kDaveEve) == "0"; }));
    EXPECT_EQ(hostUnread(kHike), "2");
    // The cleared count is stored, and the tab badge no longer counts it.
    EXPECT_EQ(KBChatManager::sharedManager()->getConversationForChatRoom(kDaveEve)->unread, "0");
    EXPECT_EQ(tabBadge(), std::optional<std::string>("5"));
}

TEST_F(ChatsTab, WithoutAChatScreenARowTapLogsTheMissingScreenAndOpensNothing) {
    signIn();
    syncContacts();
    showTab(5);
    ASSERT_FALSE(ZVChatVcOpening::pushFromVC().isSet());
    ASSERT_TRUE(automation::tap(rowTitled("Frank")));
    ASSERT_TRUE(automation::tap(rowTitled("Frank")));
    settle(1);
    EXPECT_EQ(tab_->navigationController()->viewControllers().size(), 1u);
    const auto warnings = logs_.texts(kits::LogFlag::Warning);
    EXPECT_EQ(std::count_if(warnings.begin(), warnings.end(),
                            [](const std::string& t) {
                                return t.find("ZVChatVc.pushFromVC") != std::string::npos;
                            }),
              1);
}

TEST_F(ChatsTab, OnlyIdsThatCanNameATableOpenAChat) {
    signIn();
    showTab();
    auto opened = std::make_shared<OpenedChats>();
    ZVChatVcOpening::pushFromVC().set(
        [opened](const Ref<UIViewController>&, const std::any& params, std::function<void()>) {
            opened->params.push_back(params);
        });
    struct Case {
        std::string id;
        bool opens;
    };
    const Case cases[] = {
        {"1000000410000005", true},
        {"2000000002", true},
        {"a_b-C9", true},
        {"", false},
        {"../x", false},
        {"x\"; DROP TABLE y; --", false},
        {"2000 0002", false},
        {"群", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        opened->params.clear();
        tab_->pushVc(c.id);
        auto conversation = alloc<KBMSGConversation>();
        conversation->chatroom = c.id;
        tab_->pushVc(conversation);
        EXPECT_EQ(opened->params.size(), c.opens ? 2u : 0u);
    }
}

// The "+" menu: each item reaches its screen through its opener.
TEST_F(ChatsTab, ThePlusMenuOpensNewGroupAddFriendAndScan) {
    signIn();
    showTab();
    auto& openers = ZVOpeners::shared();
    std::vector<std::string> calls;
    std::function<void(const std::any&)> pickerDone;
    openers.ZVFriendDeleteVc.pushFromVC.set([&](const Ref<UIViewController>& from, const std::any&,
                                                int64_t mode,
                                                std::function<void(const std::any&)> success) {
        calls.push_back("picker " + std::to_string(mode));
        pickerDone = std::move(success);
        auto picker = alloc<UIViewController>();
        picker->init();
        from->navigationController()->pushViewController(picker, true);
    });
    openers.ZVCreatZvGroupVc.pushFromVC.set(
        [&](const Ref<UIViewController>&, const JsonValue&, int64_t type) {
            calls.push_back("add " + std::to_string(type));
        });
    openers.ZVQrScanVc.make.set([&]() -> Ref<UIViewController> {
        calls.push_back("scan");
        auto scan = alloc<UIViewController>();
        scan->init();
        return scan;
    });
    auto opened = std::make_shared<OpenedChats>();
    ZVChatVcOpening::pushFromVC().set(
        [opened](const Ref<UIViewController>&, const std::any& params, std::function<void()>) {
            opened->params.push_back(params);
        });
    auto nav = tab_->navigationController();
    auto choose = [&](const char* title) {
        ASSERT_TRUE(automation::tap(tab_->addButton()));
        settle();
        automation::Query item;
        item.text = title;
        ASSERT_TRUE(automation::tap(automation::find(item))) << title;
        settle(1);
    };

    choose("添加佐友");
    EXPECT_EQ(calls, (std::vector<std::string>{"add 1"}));
    choose("扫一扫");
    EXPECT_EQ(calls.back(), "scan");
    EXPECT_EQ(nav->viewControllers().size(), 2u);
    nav->popToRootViewControllerAnimated(false);
    settle();

    choose("新建佐群");
    EXPECT_EQ(calls.back(), "picker 6");
    ASSERT_TRUE(pickerDone);
    // No group made: nothing happens.
    pickerDone(std::any{});
    pickerDone(std::string());
    settle();
    EXPECT_EQ(nav->viewControllers().size(), 2u);
    EXPECT_TRUE(opened->params.empty());
    // A new group: the picker goes and the group's chat opens.
    pickerDone(std::string("2000000009"));
    settle(1);
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    ASSERT_EQ(opened->params.size(), 1u);
    EXPECT_EQ(std::any_cast<std::string>(opened->params.front()), "2000000009");
}

TEST_F(ChatsTab, SwipeDeletionRemovesTheRowWithOrWithoutItsMessages) {
    struct Case {
        const char* choice;
        bool rowGoes;
        bool messagesStay;
    };
    const Case cases[] = {
        {ZVChatRootView::kDeleteConversationOnly, true, true},
        {ZVChatRootView::kDeleteAll, true, false},
        {ZVChatRootView::kCancel, false, true},
    };
    signIn();
    syncContacts();
    showTab(5);
    int64_t expectedRows = 5;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.choice);
        auto cells = rows();
        ASSERT_FALSE(cells.empty());
        auto row = cells.back();
        const std::string room = row->model()->chatroom.value_or("");
        auto stored = alloc<KBMsgListItemModel>();
        stored->msg_id = "1";
        stored->chatroom = room;
        stored->msg = "kept";
        ASSERT_TRUE(row->model()->insertMessage(*stored));
        ASSERT_TRUE(automation::swipeToDelete(tab_->chatView(),
                                              NSIndexPath::indexPathForRow(rowCount() - 1, 0)));
        automation::Query del;
        del.text = "删除";
        ASSERT_TRUE(automation::tap(automation::find(del)));
        settle();
        automation::Query title;
        title.text = ZVChatRootView::kDeleteTitle;
        ASSERT_TRUE(automation::find(title));
        ASSERT_TRUE(automation::tapAlertAction(c.choice));
        settle(1);
        if (c.rowGoes) --expectedRows;
        EXPECT_EQ(rowCount(), expectedRows);
        EXPECT_EQ(storedRows(kDaveAccount), expectedRows);
        EXPECT_EQ(storedRows("BG_" + room) > 0, c.messagesStay);
    }
    // Nothing of it went to the server.
    EXPECT_TRUE(requestLog("/api/srvc/v1/msgDel").empty());
}

TEST_F(ChatsTab, ADeletedConversationComesBackWithTheNextMessage) {
    signIn();
    syncContacts();
    showTab(5);
    ASSERT_TRUE(automation::swipeToDelete(tab_->chatView(), NSIndexPath::indexPathForRow(0, 0)));
    automation::Query del;
    del.text = "删除";
    ASSERT_TRUE(automation::tap(automation::find(del)));
    settle();
    ASSERT_TRUE(automation::tapAlertAction(ZVChatRootView::kDeleteConversationOnly));
    settle(1);
    ASSERT_FALSE(rowTitled("小E"));
    ASSERT_TRUE(waitUntil([] { return KBMessage::shared()->socketStatus() == 1; }));
    const size_t unreadCalls = requestLog("/api/srvc/v2/unreadListGet").size();
    sends(kEve, kDaveEve, "又是我");
    ASSERT_TRUE(waitUntil([&] { return rowTitled("小E") != nullptr; }));
    // One push, one unread request.
    EXPECT_EQ(requestLog("/api/srvc/v2/unreadListGet").size(), unreadCalls + 1);
    auto eve = rowTitled("小E");
    EXPECT_EQ(eve->detailsLabel()->text(), "又是我");
    EXPECT_EQ(rows().front(), eve);
}

TEST_F(ChatsTab, APushedMessageRaisesTheBadgeThroughOneUnreadRequest) {
    signIn();
    syncContacts();
    showTab(5);
    ASSERT_TRUE(waitUntil([] { return KBMessage::shared()->socketStatus() == 1; }));
    const size_t unreadCalls = requestLog("/api/srvc/v2/unreadListGet").size();
    sends(kHeidi, kDaveHeidi, "明天见");
    ASSERT_TRUE(waitUntil([&] { return badgeOf(rowTitled("Heidi")) == "2"; }));
    EXPECT_EQ(requestLog("/api/srvc/v2/unreadListGet").size(), unreadCalls + 1);
    EXPECT_EQ(tabBadge(), std::optional<std::string>("8"));
    // The newest conversation moves up behind the pinned one.
    EXPECT_EQ(titles(), (std::vector<std::string>{"小E", "Heidi", "Grace", "Frank", "周末徒步"}));
}

TEST_F(ChatsTab, DataWaitsForTheAccountNumberAndSurvivesARelaunch) {
    // A partner sign-in: a session, but no profile and no account number yet.
    signIn(/*profile=*/false);
    syncContacts();
    showTab();
    settle(1);
    // Nothing asked or stored while the table's name is unknown.
    EXPECT_TRUE(requestLog("/api/srvc/v2/unreadListGet").empty());
    EXPECT_EQ(rowCount(), 0);
    EXPECT_EQ(tab_->observedTable(), "");

    // The me tab brings the profile and with it the number.
    profileArrives();
    ASSERT_TRUE(waitUntil([&] { return rowCount() == 5; }));
    EXPECT_EQ(tab_->observedTable(), kDaveAccount);
    ASSERT_TRUE(waitUntil([&] { return storedRows(kDaveAccount) == 5; }));
    const auto shownBefore = titles();

    relaunch();
    ASSERT_EQ(RXLogonSingleton::shared()->zv_id(), std::optional<std::string>(kDaveAccount));
    showTab(5);
    EXPECT_EQ(titles(), shownBefore);
    EXPECT_EQ(tabBadge(), std::optional<std::string>("7"));
}

TEST_F(ChatsTab, ANewAccountNumberMovesTheStoreObserverToItsTable) {
    signIn();
    showTab();
    ASSERT_EQ(tab_->observedTable(), kDaveAccount);
    auto store = BGStore::shared();
    ASSERT_TRUE(store->hasChangeObserver(kDaveAccount, "change"));
    // Another account's number, as the profile of another sign-in brings it.
    RXLogonSingleton::shared()->setZv_id(std::string("M000000005"));
    NSNotificationCenter::defaultCenter()->postNotificationName(kChangeLoginList, nullptr);
    settle();
    EXPECT_EQ(tab_->observedTable(), "M000000005");
    EXPECT_TRUE(store->hasChangeObserver("M000000005", "change"));
    EXPECT_FALSE(store->hasChangeObserver(kDaveAccount, "change"));
    // The observer goes with the screen (the tab bar goes, as at sign-out).
    auto replacement = alloc<UIViewController>();
    replacement->init();
    window_->setRootViewController(replacement);
    tab_.reset();
    tabs_.reset();
    settle();
    EXPECT_FALSE(store->hasChangeObserver("M000000005", "change"));
}

TEST_F(ChatsTab, RowsTakeTitlesPinsAndMutesWhenTheContactListsArrive) {
    // A fresh device: the unread list arrives before any friend or group list.
    signIn();
    showTab(5);
    // Until then a one-to-one row names the peer as the record can: by his
    // own name when he spoke last, else by his id; the group waits for its
    // name.
    EXPECT_EQ(titles(), (std::vector<std::string>{kGrace, "Eve", "Frank", "", "Heidi"}));
    EXPECT_FALSE(pinnedLook(rows().front()));

    syncContacts();
    ASSERT_TRUE(waitUntil([&] { return rowTitled("小E") != nullptr; }));
    settle();
    EXPECT_EQ(titles(), (std::vector<std::string>{"小E", "Grace", "Frank", "周末徒步", "Heidi"}));
    EXPECT_TRUE(pinnedLook(rows().front()));
    EXPECT_FALSE(rowTitled("Heidi")->closeImage()->isHidden());
    // Stored too: a relaunch shows them at once.
    auto stored = KBChatManager::sharedManager()->getConversationForChatRoom(kDaveEve);
    ASSERT_TRUE(waitUntil([&] {
        stored = KBChatManager::sharedManager()->getConversationForChatRoom(kDaveEve);
        return stored && stored->title == "小E";
    }));
    EXPECT_EQ(stored->is_top, "1");
}

// A remark changes while the list is on screen: the row takes it at once,
// whichever way the cached friend list learns of it (the friend-list sync,
// or a screen that stores the edited record itself), with no new visit of
// the tab. The stored row follows, and a cleared remark gives her name.
TEST_F(ChatsTab, AFriendsRowFollowsHerRemarkWhileTheListIsShown) {
    signIn();
    syncContacts();
    showTab(5);
    ASSERT_TRUE(waitUntil([&] { return rowTitled("小E") != nullptr; }));
    auto eveRow = [&] {
        for (const auto& row : rows())
            if (row->model() && row->model()->chatroom == kDaveEve) return row;
        return Ref<ZVChatRootCell>();
    };

    // Set on another device: the host has it, the sync brings it.
    devhost::testing::TestClient client(server_->port());
    auto reply =
        client.send("POST", "/api/srvc/v1/friendUpdate",
                    devhost::Json{{"d", {{"user_id", kEve}, {"user_alias", "E姐"}}}}.dump(),
                    {{"Content-Type", "application/json"},
                     {"random", "a0123456789"},
                     {"pAuthorization", token_}});
    ASSERT_TRUE(reply.ok && reply.status == 200) << reply.body;
    syncContacts();
    ASSERT_TRUE(waitUntil([&] { return rowTitled("E姐") != nullptr; }));
    EXPECT_EQ(rowTitled("E姐"), eveRow());
    EXPECT_FALSE(rowTitled("小E"));
    EXPECT_TRUE(pinnedLook(eveRow()));
    ASSERT_TRUE(waitUntil([&] {
        auto stored = KBChatManager::sharedManager()->getConversationForChatRoom(kDaveEve);
        return stored && stored->title == "E姐";
    }));

    // Stored by a profile screen without a sync: the remark cleared.
    auto cached = ZVFriendListArarryModel::getData();
    ASSERT_TRUE(cached);
    Ref<ZVFriendListModel> eve;
    for (const auto& r : cached->dataAr)
        if (r && r->user_id == kEve) eve = r;
    ASSERT_TRUE(eve);
    eve->user_alias = std::string();
    ZVDetermineFriend::upFrienDataListWithModel(eve);
    ASSERT_TRUE(waitUntil([&] { return eveRow() && eveRow()->nameLabel()->text() == "Eve"; }));
    EXPECT_EQ(titles(), (std::vector<std::string>{"Eve", "Grace", "Frank", "周末徒步", "Heidi"}));
}

}  // namespace
}  // namespace chatstab
