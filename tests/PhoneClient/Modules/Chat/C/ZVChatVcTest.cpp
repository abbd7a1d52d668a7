// The chat screen against the host with the real store, opened from the
// chats tab as a person opens it: the history and its pages, pushed
// messages, sending text through the send gate and its refusals, mentions,
// the long-press menu, recall, deletion and resend.
#include <algorithm>
#include <set>

#include "Automation/Gestures.h"
#include "Automation/Query.h"
#include "Automation/TableAutomation.h"
#include "Automation/Typing.h"
#include "Kits/Logging/LogFacade.h"
#include "PhoneClient/Modules/Chat/C/ZVChatScreensInstall.h"
#include "PhoneClient/Modules/Chat/C/ZVChatVc.h"
#include "PhoneClient/Modules/Chat/C/ZVChatVcOpening.h"
#include "PhoneClient/Modules/Chat/M/Conversations/KBMSGConversation.h"
#include "PhoneClient/Modules/Chat/M/Engine/KBChatEngine.h"
#include "PhoneClient/Modules/Chat/M/Messages/KBChatBaseMessage.h"
#include "PhoneClient/Modules/Chat/M/Messages/KBMsgListItemModel.h"
#include "PhoneClient/Modules/Chat/M/Store/BGStore.h"
#include "PhoneClient/Modules/Chat/M/Members/ZVGroupItemsDatModel.h"
#include "PhoneClient/Modules/Chat/V/KBChatBar/KBChatCell/KBChatSystemCell.h"
#include "PhoneClient/Modules/Chat/V/KBChatBar/KBChatExpressionNotification.h"
#include "app/Base/ZVOpeners.h"
#include "PhoneClient/Modules/Chat/V/KBChatBar/KBChatViewModel.h"
#include "UIKit/UIAlertController.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIKeyboard.h"
#include "UIKit/UILabel.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UIPasteboard.h"
#include "UIKit/UIRefreshControl.h"
#include "UIKit/UITableView.h"
#include "UIKit/UIWindow.h"
#include "Vessa/Networking/Config/AppConfig.h"
#include "app/Base/ZVAppHooks.h"
#include "devhost/TestClient.h"
#include "devhost/WsClient.h"
#include "tests/PhoneClient/Modules/Chat/C/ChatsTabFixture.h"
#include "ui/Popup/JTPopupView.h"
#include "ui/ZVShowBoxView/ZVShowBoxView.h"

namespace chatstab {
namespace {

using devhost::Json;

constexpr int kOlderEve = 50;

// The tab's small seed, with fifty older texts from Eve (30 s apart, so one
// time label dates them all) and Dave's own last word to her.
Json chatSeed() {
    Json seed = chatstab::seed();
    for (int i = 0; i < kOlderEve; ++i)
        seed["messages"].push_back(Json{{"private", {kDave, kEve}},
                                        {"sender", kEve},
                                        {"msg", "旧消息" + std::to_string(i)},
                                        {"age_ms", 60000000 - i * 30000}});
    seed["messages"].push_back(Json{
        {"private", {kDave, kEve}}, {"sender", kDave}, {"msg", "我的消息"}, {"age_ms", 500000}});
    // The host takes them oldest first.
    auto& messages = seed["messages"];
    std::stable_sort(messages.begin(), messages.end(), [](const Json& a, const Json& b) {
        return a["age_ms"].get<int64_t>() > b["age_ms"].get<int64_t>();
    });
    return seed;
}

class ChatScreen : public ChatsTabTest {
  protected:
    devhost::Json hostSeed() const override { return chatSeed(); }
    void SetUp() override {
        ChatsTabTest::SetUp();
        if (HasFatalFailure()) return;
        ZVChatScreens::install();
        ZVAppHooks::setHaveInternet(true);
    }

    // Signs in, shows the tab and taps the row titled `title`; waits for
    // the chat screen and its first page.
    void openChat(const std::string& title, const std::string& storedRoom = "") {
        signIn();
        syncContacts();
        if (!storedRoom.empty()) storeHistory(storedRoom);
        showTab(5);
        auto row = rowTitled(title);
        ASSERT_TRUE(row) << title;
        auto table = tab_->chatView();
        auto path = table->indexPathForCell(row);
        ASSERT_TRUE(path);
        table->didSelectRowAtIndexPath(*table, *path);
        ASSERT_TRUE(waitUntil([&] {
            auto top = tab_->navigationController()->topViewController();
            chat_ = std::dynamic_pointer_cast<ZVChatVc>(top);
            return chat_ && !chat_->chatViewModel()->messages.empty();
        }));
        settle(1);
    }

    // What a device that has been receiving holds: every message the host
    // has in `room`, in the room's table of the store.
    void storeHistory(const std::string& room) {
        std::vector<Ref<NSObject>> rows;
        server_->withState([&](devhost::State& st) {
            for (const auto& m : st.rooms.at(room).messages)
                if (auto r = RXJSONModel::modelWithDictionary<KBMsgListItemModel>(
                        devhost::State::messageJson(m)))
                    rows.push_back(r);
        });
        ASSERT_EQ(rows.size(), size_t(kOlderEve + 3));
        auto table = KBMSGConversation::conversationWithTarget(room)->messageTableName();
        chat::store::BGStore::shared()->writeAll(table, rows,
                                                 chat::store::BGWriteMode::InsertOrUpdate);
    }

    std::vector<Ref<KBChatBaseMessage>>& list() { return chat_->chatViewModel()->messages; }

    std::vector<std::string> contents() {
        std::vector<std::string> out;
        for (const auto& m : list())
            if (m->type != KBChatMessageTypeTime) out.push_back(m->content);
        return out;
    }

    size_t bubblesWith(const std::string& content) {
        return size_t(std::count_if(list().begin(), list().end(), [&](const auto& m) {
            return m->type == KBChatMessageTypeText && m->content == content;
        }));
    }

    // Types into the input bar and presses return, as the keyboard does.
    void typeAndSend(const std::string& text) {
        auto input = chat_->chatBar->textView();
        input->becomeFirstResponder();
        input->insertText(text);
        input->insertText("\n");
    }

    // A fault rule of the host.
    void fault(const Json& rule) {
        devhost::testing::TestClient client(server_->port());
        auto reply = client.send("POST", "/__dev/fault", rule.dump(),
                                 {{"Content-Type", "application/json"}});
        ASSERT_TRUE(reply.ok && reply.status == 200) << reply.body;
    }

    // The host's messages of a room with this text.
    size_t hostMessages(const std::string& room, const std::string& text) {
        size_t n = 0;
        server_->withState([&](devhost::State& st) {
            auto it = st.rooms.find(room);
            if (it == st.rooms.end()) return;
            for (const auto& m : it->second.messages)
                if (m.msg == text) ++n;
        });
        return n;
    }

    // Whether a view showing exactly `text` is on screen (a toast).
    static bool showing(const std::string& text) {
        automation::Query query;
        query.text = text;
        return automation::find(query) != nullptr;
    }

    // Waits for real replies and lets virtual time pass between the waits
    // (the send service marks a failure half a second after it).
    bool eventually(const std::function<bool()>& pred) {
        for (int i = 0; i < 40; ++i) {
            if (waitUntil(pred, 0.5)) return true;
            settle(0.5);
        }
        return pred();
    }

    void clearFaults() {
        devhost::testing::TestClient client(server_->port());
        client.send("DELETE", "/__dev/fault", "", {});
    }

    Ref<ZVChatVc> chat_;
};

TEST_F(ChatScreen, ARowTapOpensTheChatWithItsNewestPageUnderATimeLabel) {
    openChat("小E", kDaveEve);
    EXPECT_EQ(chat_->title(), "小E");
    EXPECT_EQ(chat_->chatMode(), 1);
    ASSERT_FALSE(list().empty());
    EXPECT_EQ(list().front()->type, KBChatMessageTypeTime);
    // The newest page of the store: 22 messages, oldest first, ending with
    // Dave's own.
    const auto shown = contents();
    ASSERT_EQ(shown.size(), 22u);
    EXPECT_EQ(shown.back(), "我的消息");
    EXPECT_EQ(shown[shown.size() - 2], "晚上吃饭？");
    EXPECT_EQ(list().back()->owner, KBChatMessageOwnerSelf);
    // The table shows them, scrolled to the newest.
    auto table = chat_->tableView();
    EXPECT_EQ(table->numberOfRowsInSection(0), int64_t(list().size()));
    EXPECT_TRUE(chat_->control && chat_->control->superview());
    EXPECT_EQ(chat_->index, 2);
    screenshot("chat_private_eve.png");
}

// Nothing stored yet: the server's newest page is stored and listed, each
// message once, whichever of the store and the server answers last.
TEST_F(ChatScreen, OnAFreshDeviceTheServersNewestPageShowsEachMessageOnce) {
    openChat("小E");
    ASSERT_TRUE(waitUntil([&] { return contents().size() == 20; }));
    settle(1);
    const auto shown = contents();
    ASSERT_EQ(shown.size(), 20u);
    EXPECT_EQ(std::set<std::string>(shown.begin(), shown.end()).size(), shown.size());
    EXPECT_EQ(shown.back(), "我的消息");
    EXPECT_EQ(list().front()->type, KBChatMessageTypeTime);
    // The store now holds them, for the next opening.
    auto table = KBMSGConversation::conversationWithTarget(kDaveEve)->messageTableName();
    EXPECT_EQ(chat::store::BGStore::shared()->count(table).value_or(0), 20);
}

TEST_F(ChatScreen, PullingDownAddsOlderPagesEachMessageOnceUntilTheControlGoes) {
    openChat("小E", kDaveEve);
    std::vector<size_t> sizes;
    for (int pulls = 0; pulls < 5 && chat_->control->superview(); ++pulls) {
        chat_->refreshStateChange(chat_->control.get());
        settle(0.5);
        sizes.push_back(contents().size());
    }
    // Pages of 21 and then the rest: 22 + 21 + 10 = every one of the 53.
    EXPECT_EQ(sizes, (std::vector<size_t>{43, 53}));
    EXPECT_FALSE(chat_->control->superview());
    const auto shown = contents();
    EXPECT_EQ(std::set<std::string>(shown.begin(), shown.end()).size(), shown.size());
    EXPECT_EQ(shown.front(), "旧消息0");
    EXPECT_EQ(shown.back(), "我的消息");
    // Each older block keeps its own time label at its top.
    EXPECT_EQ(list().front()->type, KBChatMessageTypeTime);
}

// A fresh device and a long history on the server: two hundred older texts
// from Eve, 30 s apart, before the tab's own messages.
constexpr int kLongHistory = 200;

class ChatHistory : public ChatScreen {
  protected:
    devhost::Json hostSeed() const override {
        Json seed = chatstab::seed();
        for (int i = 0; i < kLongHistory; ++i)
            seed["messages"].push_back(Json{{"private", {kDave, kEve}},
                                            {"sender", kEve},
                                            {"msg", "历史" + std::to_string(i)},
                                            {"age_ms", 90000000 - i * 30000}});
        auto& messages = seed["messages"];
        std::stable_sort(messages.begin(), messages.end(), [](const Json& a, const Json& b) {
            return a["age_ms"].get<int64_t>() > b["age_ms"].get<int64_t>();
        });
        return seed;
    }

    // The texts of Eve's room as the host holds them, oldest first.
    std::vector<std::string> hostTexts() {
        std::vector<std::string> out;
        server_->withState([&](devhost::State& st) {
            for (const auto& m : st.rooms.at(kDaveEve).messages) out.push_back(m.msg);
        });
        return out;
    }

    // One pull at the top; waits until its pages have come in.
    void pull() {
        chat_->refreshStateChange(chat_->control.get());
        ASSERT_TRUE(waitUntil([&] { return !chat_->isLoadingOlder(); }));
        settle(0.2);
    }

    size_t storedRows() {
        auto table = KBMSGConversation::conversationWithTarget(kDaveEve)->messageTableName();
        return size_t(chat::store::BGStore::shared()->count(table).value_or(0));
    }

    void reopen() {
        tab_->navigationController()->popViewControllerAnimated(false);
        chat_.reset();
        settle(0.5);
        auto table = tab_->chatView();
        auto row = rowTitled("小E");
        ASSERT_TRUE(row);
        table->didSelectRowAtIndexPath(*table, *table->indexPathForCell(row));
        ASSERT_TRUE(waitUntil([&] {
            chat_ = std::dynamic_pointer_cast<ZVChatVc>(
                tab_->navigationController()->topViewController());
            return chat_ && !chat_->chatViewModel()->messages.empty();
        }));
        settle(1);
    }
};

// The store holds only the server's newest page; pulling down goes on with
// the server's older pages, each stored and listed once, in order, until
// the server has nothing older and the control goes. Opened again, the
// chat starts from the newest page, not from the history stored last.
TEST_F(ChatHistory, PullingDownPagesTheServersHistoryToTheEndEachMessageOnce) {
    openChat("小E");
    ASSERT_TRUE(waitUntil([&] { return contents().size() == 20; }));
    settle(1);
    const auto all = hostTexts();
    ASSERT_EQ(all.size(), size_t(kLongHistory + 2));
    std::vector<size_t> sizes;
    for (int pulls = 0; pulls < 30 && chat_->control->superview(); ++pulls) {
        pull();
        if (HasFatalFailure()) return;
        sizes.push_back(contents().size());
    }
    // Server pages of 20, then one pull that finds nothing older.
    ASSERT_GE(sizes.size(), 2u);
    EXPECT_EQ(sizes.back(), all.size());
    EXPECT_EQ(sizes[sizes.size() - 2], all.size());
    EXPECT_EQ(sizes.front(), 40u);
    EXPECT_FALSE(chat_->control->superview());
    EXPECT_EQ(contents(), all);
    EXPECT_EQ(list().front()->type, KBChatMessageTypeTime);
    EXPECT_EQ(storedRows(), all.size());

    reopen();
    ASSERT_TRUE(waitUntil([&] { return contents().size() >= 22; }));
    settle(1);
    EXPECT_EQ(contents(), std::vector<std::string>(all.end() - 22, all.end()));
    // And the pages from the store follow on from there.
    pull();
    EXPECT_EQ(contents(), std::vector<std::string>(all.end() - 43, all.end()));
}

// A page whose reply never comes leaves the list and the control as they
// were; the next pull asks for the same page again and lists it once.
TEST_F(ChatHistory, ADroppedOlderPageIsAskedForAgainByTheNextPull) {
    openChat("小E");
    ASSERT_TRUE(waitUntil([&] { return contents().size() == 20; }));
    settle(1);
    const auto all = hostTexts();
    fault(Json{{"match", {{"path", "/api/srvc/v2/msgListGet"}}},
               {"count", 1},
               {"action", {{"drop", "before_reply"}}}});
    pull();
    EXPECT_EQ(contents(), std::vector<std::string>(all.end() - 20, all.end()));
    ASSERT_TRUE(chat_->control->superview());
    pull();
    EXPECT_EQ(contents(), std::vector<std::string>(all.end() - 40, all.end()));
    EXPECT_TRUE(chat_->control->superview());
    EXPECT_EQ(storedRows(), 40u);
}

TEST_F(ChatScreen, TextGoesThroughTheGateAndTheServersEchoLeavesOneBubble) {
    openChat("小E");
    // Eve's own push socket: the other side of the chat.
    std::string eveToken;
    server_->withState(
        [&](devhost::State& st) { eveToken = st.createSession(kEve, std::nullopt).token; });
    devhost::testing::WsClient eve(server_->port(), "/ws/v3?token=" + eveToken);
    ASSERT_EQ(eve.status(), 101);
    const size_t gateBefore = requestLog("/api/srvc/v1/allowSend").size();
    typeAndSend("晚上见");
    ASSERT_TRUE(waitUntil([&] { return hostMessages(kDaveEve, "晚上见") == 1; }));
    int framesWithText = 0;
    for (auto frame = eve.next(10000); frame.kind == devhost::testing::WsEvent::Kind::Frame;
         frame = eve.next(1000))
        if (frame.text.find("晚上见") != std::string::npos) ++framesWithText;
    EXPECT_EQ(framesWithText, 1);
    EXPECT_EQ(requestLog("/api/srvc/v1/allowSend").size(), gateBefore + 1);
    ASSERT_TRUE(
        waitUntil([&] { return bubblesWith("晚上见") == 1 && !list().back()->msgID.empty(); }));
    settle(1);
    EXPECT_EQ(bubblesWith("晚上见"), 1u);
    EXPECT_EQ(list().back()->state(), KBChatMessageStateDone);
    // The input is empty once the message is listed.
    EXPECT_EQ(chat_->chatBar->textView()->text(), "");
    EXPECT_FALSE(chat_->isGateBusy());
}

// The server's echo of an own message takes its bubble's place and draws
// that row again; the rows above keep their cells.
TEST_F(ChatScreen, TheEchoOfAnOwnMessageRedrawsOnlyItsRow) {
    openChat("小E", kDaveEve);
    ASSERT_TRUE(waitUntil([] { return KBMessage::shared()->socketStatus() == 1; }));
    // The post is answered without storing, so the echo comes only when
    // the host is told to store and push it.
    fault(Json{{"match", {{"path", "/api/srvc/v2/msgSend"}}},
               {"count", 1},
               {"action", {{"reply", {{"s", "1"}, {"m", ""}, {"d", Json::object()}}}}}});
    typeAndSend("回声");
    ASSERT_TRUE(waitUntil([&] { return bubblesWith("回声") == 1; }));
    settle(1);
    const auto local = list().back();
    ASSERT_EQ(local->content, "回声");
    ASSERT_FALSE(local->uuid.empty());
    ASSERT_TRUE(local->msgID.empty());
    auto table = chat_->tableView();
    table->clearRecordedUpdates();
    const int64_t own = int64_t(list().size()) - 1;
    const auto above = NSIndexPath::indexPathForRow(own - 1, 0);
    const auto kept = table->cellForRowAtIndexPath(above);
    ASSERT_TRUE(kept);

    devhost::testing::TestClient client(server_->port());
    const Json echo{
        {"private", {kDave, kEve}}, {"sender", kDave}, {"msg", "回声"}, {"uuid", local->uuid}};
    auto reply =
        client.send("POST", "/__dev/message", echo.dump(), {{"Content-Type", "application/json"}});
    ASSERT_EQ(reply.status, 200) << reply.body;
    ASSERT_TRUE(waitUntil([&] { return !list().back()->msgID.empty(); }));
    settle(0.5);
    EXPECT_EQ(bubblesWith("回声"), 1u);
    EXPECT_EQ(list().size(), size_t(own + 1));
    const auto& updates = table->recordedUpdates();
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(updates[0].kind, UITableView::RecordedUpdate::Kind::ReloadRows);
    EXPECT_EQ(updates[0].rows, std::vector<NSIndexPath>{NSIndexPath::indexPathForRow(own, 0)});
    EXPECT_EQ(table->cellForRowAtIndexPath(above), kept);
    EXPECT_NEAR(table->contentOffset().y, std::max<CGFloat>(0, table->maximumContentOffset().y),
                1.0);
}

TEST_F(ChatScreen, ASecondReturnWhileTheGateDecidesSendsNothingMore) {
    openChat("小E");
    // The sticker's copy into the room answers at once; the gate is slow.
    fault(Json{{"match", {{"path", "/api/file/v2/set"}}},
               {"count", -1},
               {"action", {{"reply", {{"s", "1"}, {"m", ""}, {"file_key", "sticker-copy"}}}}}});
    fault(Json{{"match", {{"path", "/api/srvc/v1/allowSend"}}},
               {"count", 1},
               {"action", {{"delay_ms", 1500}}}});
    const size_t gateBefore = requestLog("/api/srvc/v1/allowSend").size();
    typeAndSend("一次");
    EXPECT_TRUE(chat_->isGateBusy());
    chat_->chatBar->textView()->insertText("\n");
    EXPECT_EQ(chat_->chatBar->textView()->text(), "一次");
    ASSERT_TRUE(waitUntil([&] { return hostMessages(kDaveEve, "一次") == 1; }));
    settle(1);
    EXPECT_EQ(requestLog("/api/srvc/v1/allowSend").size(), gateBefore + 1);
    EXPECT_EQ(hostMessages(kDaveEve, "一次"), 1u);
    EXPECT_EQ(bubblesWith("一次"), 1u);
}

// What the gate does with each answer of the host.
struct GateCase {
    const char* name;
    Json reply;  // null: no reply at all
    bool offline;
    // Listed: a failed bubble and a notice row with this code word or text.
    bool listed;
    const char* noticeCode;
    const char* noticeText;
    // Not listed: the input keeps its text and this toast shows.
    const char* toast;
};

TEST_F(ChatScreen, TheSendGateListsRefusalsAndKeepsTheTextOtherwise) {
    const std::vector<GateCase> cases = {
        {"noFriend", {{"s", "-1"}, {"m", "noFriend"}}, false, true, "noFriend", "", ""},
        {"blacklist", {{"s", "-1"}, {"m", "blacklist"}}, false, true, "blacklist", "", ""},
        {"blacklisted",
         {{"s", "-1"}, {"m", "blacklisted"}},
         false,
         true,
         "",
         "对方屏蔽了你的消息",
         ""},
        {"isBan", {{"s", "-1"}, {"m", "isBan"}}, false, true, "", "对方屏蔽了你的消息", ""},
        {"noGroupMember",
         {{"s", "-1"}, {"m", "noGroupMember"}},
         false,
         false,
         "",
         "",
         "你已不属于该佐群成员"},
        {"another word", {{"s", "-1"}, {"m", "稍后再试"}}, false, false, "", "", "稍后再试"},
        {"offline", nullptr, true, false, "", "", "当前断网断开, 无法发送消息"},
    };
    openChat("小E");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clearFaults();
        if (!c.reply.is_null())
            fault(Json{{"match", {{"path", "/api/srvc/v1/allowSend"}}},
                       {"count", 1},
                       {"action", {{"reply", c.reply}}}});
        ZVAppHooks::setHaveInternet(!c.offline);
        const size_t before = list().size();
        const size_t gateBefore = requestLog("/api/srvc/v1/allowSend").size();
        const std::string text = std::string("试试 ") + c.name;
        typeAndSend(text);
        ASSERT_TRUE(waitUntil([&] { return !chat_->isGateBusy(); }));
        settle(0.2);
        EXPECT_EQ(requestLog("/api/srvc/v1/allowSend").size(), gateBefore + (c.offline ? 0 : 1));
        if (c.listed) {
            ASSERT_GE(list().size(), before + 2);
            const auto& bubble = list()[list().size() - 2];
            EXPECT_EQ(bubble->content, text);
            EXPECT_EQ(bubble->state(), KBChatMessageStateFailed);
            EXPECT_EQ(bubble->substate(), KBChatMessageSubstateSendFailed);
            const auto& notice = list().back();
            EXPECT_EQ(notice->owner, KBChatMessageOwnerSystem);
            EXPECT_EQ(notice->msg, c.noticeCode);
            EXPECT_EQ(notice->content, c.noticeText);
            EXPECT_EQ(chat_->chatBar->textView()->text(), "");
        } else {
            EXPECT_EQ(list().size(), before);
            EXPECT_EQ(chat_->chatBar->textView()->text(), text);
            EXPECT_TRUE(showing(c.toast));
            chat_->chatBar->textView()->setText("");
        }
        EXPECT_EQ(hostMessages(kDaveEve, text), 0u);
    }
    // The four refusals as the person sees them.
    ZVAppHooks::setHaveInternet(true);
    chat_->handleKeyhiddenKeybord();
    settle(3);
    screenshot("chat_refusal_notices.png");
}

TEST_F(ChatScreen, PushedMessagesAppearAtTheBottomInOrderWithoutTimeLabels) {
    openChat("小E");
    const size_t before = list().size();
    sends(kEve, kDaveEve, "第一条");
    sends(kEve, kDaveEve, "第二条");
    ASSERT_TRUE(waitUntil([&] { return list().size() >= before + 2; }));
    settle(0.5);
    ASSERT_EQ(list().size(), before + 2);
    EXPECT_EQ(list()[before]->content, "第一条");
    EXPECT_EQ(list()[before + 1]->content, "第二条");
    EXPECT_EQ(list()[before]->owner, KBChatMessageOwnerOther);
}

// Each pushed message adds its own row at the end: the bubbles already on
// screen keep their cells (nothing of them is drawn again) and the list
// stays scrolled to its end, showing the newest bubble.
TEST_F(ChatScreen, PushedMessagesAddTheirRowsAndKeepTheShownCells) {
    openChat("小E", kDaveEve);
    auto table = chat_->tableView();
    ASSERT_TRUE(waitUntil([] { return KBMessage::shared()->socketStatus() == 1; }));
    settle(0.5);
    table->clearRecordedUpdates();
    const size_t before = list().size();
    const auto lastBefore = NSIndexPath::indexPathForRow(int64_t(before) - 1, 0);
    const auto kept = table->cellForRowAtIndexPath(lastBefore);
    ASSERT_TRUE(kept);
    const char* texts[] = {"一", "二", "三", "四", "五"};
    for (const char* text : texts) sends(kEve, kDaveEve, text);
    ASSERT_TRUE(waitUntil([&] { return list().size() >= before + std::size(texts); }));
    settle(0.5);
    ASSERT_EQ(list().size(), before + std::size(texts));
    EXPECT_EQ(table->numberOfRowsInSection(0), int64_t(list().size()));

    const auto& updates = table->recordedUpdates();
    ASSERT_EQ(updates.size(), std::size(texts));
    for (size_t i = 0; i < updates.size(); ++i) {
        EXPECT_EQ(updates[i].kind, UITableView::RecordedUpdate::Kind::InsertRows);
        EXPECT_EQ(updates[i].rows,
                  std::vector<NSIndexPath>{NSIndexPath::indexPathForRow(int64_t(before + i), 0)});
    }
    // The bubble that was last is still shown, in the same cell.
    EXPECT_EQ(table->cellForRowAtIndexPath(lastBefore), kept);
    // At the end, the newest bubble in full view.
    EXPECT_NEAR(table->contentOffset().y, std::max<CGFloat>(0, table->maximumContentOffset().y),
                0.5);
    const auto newest = NSIndexPath::indexPathForRow(int64_t(list().size()) - 1, 0);
    const CGRect rect = table->rectForRowAtIndexPath(newest);
    EXPECT_LE(CGRectGetMaxY(rect), table->contentOffset().y + table->bounds().size.height + 0.5);
    EXPECT_EQ(list().back()->content, "五");
}

// The notice of a refused text offers the friend request while the
// keyboard is still up from typing: the alert sits above the keys, so a
// finger reaches both of its buttons, and "确定" sends the request.
TEST_F(ChatScreen, TheFriendRequestAlertOfANoticeSitsAboveTheKeyboard) {
    openChat("小E");
    fault(Json{{"match", {{"path", "/api/srvc/v1/allowSend"}}},
               {"count", 1},
               {"action", {{"reply", {{"s", "-1"}, {"m", "noFriend"}}}}}});
    typeAndSend("在吗");
    ASSERT_TRUE(waitUntil([&] { return !chat_->isGateBusy(); }));
    settle(0.5);
    ASSERT_EQ(list().back()->msg, "noFriend");
    const auto& keyboard = platform::Keyboard::current();
    ASSERT_TRUE(keyboard.isVisible());
    auto table = chat_->tableView();
    const auto last = NSIndexPath::indexPathForRow(int64_t(list().size()) - 1, 0);
    auto notice = std::dynamic_pointer_cast<KBChatSystemCell>(table->cellForRowAtIndexPath(last));
    ASSERT_TRUE(notice && notice->tapBtn);
    ASSERT_TRUE(automation::tap(notice->tapBtn));
    settle(1);
    Ref<UIAlertController> alert;
    for (auto vc = tab_->navigationController()->presentedViewController(); vc && !alert;
         vc = vc->presentedViewController())
        alert = std::dynamic_pointer_cast<UIAlertController>(vc);
    if (!alert)
        alert = std::dynamic_pointer_cast<UIAlertController>(
            window_->rootViewController()->presentedViewController());
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "添加佐友");
    ASSERT_TRUE(keyboard.isVisible());
    const CGFloat keysTop = CGRectGetMinY(keyboard.frame());
    Ref<UIButton> confirm;
    for (const auto& action : alert->actions()) {
        SCOPED_TRACE(action->title());
        auto button = alert->buttonForAction(action);
        ASSERT_TRUE(button);
        const CGRect onScreen = button->convertRectToView(button->bounds(), nullptr);
        EXPECT_LE(CGRectGetMaxY(onScreen), keysTop);
        if (action->title() == "确定") confirm = button;
    }
    ASSERT_TRUE(confirm);
    screenshot("chat_friend_request_over_keyboard.png");
    // A finger at the button's place on the screen, through whatever window
    // lies on top there.
    const size_t invitesBefore = requestLog("/api/srvc/v1/friendInvite").size();
    const CGRect onScreen = confirm->convertRectToView(confirm->bounds(), nullptr);
    ASSERT_TRUE(automation::tap(CGPointMake(CGRectGetMidX(onScreen), CGRectGetMidY(onScreen))));
    EXPECT_TRUE(
        eventually([&] { return requestLog("/api/srvc/v1/friendInvite").size() > invitesBefore; }));
}

// The own bubble of `text`, once listed with its server id.
Ref<KBChatBaseMessage> sentBubble(std::vector<Ref<KBChatBaseMessage>>& list,
                                  const std::string& text) {
    for (const auto& m : list)
        if (m->owner == KBChatMessageOwnerSelf && m->content == text && !m->msgID.empty()) return m;
    return nullptr;
}

TEST_F(ChatScreen, ALongPressOnABubbleOffersItsEntriesAndCopyPutsTheTextOnThePasteboard) {
    openChat("小E", kDaveEve);
    auto table = chat_->tableView();
    const auto at = std::find_if(list().begin(), list().end(),
                                 [](const auto& m) { return m->content == "晚上吃饭？"; });
    ASSERT_NE(at, list().end());
    const auto path = NSIndexPath::indexPathForRow(int64_t(at - list().begin()), 0);
    ASSERT_TRUE(automation::scrollTableTo(table, path));
    auto cell = std::dynamic_pointer_cast<KBChatCell>(table->cellForRowAtIndexPath(path));
    ASSERT_TRUE(cell);
    ASSERT_TRUE(automation::longPress(cell->messageContentView));
    settle(0.5);
    // Eve's text: copy, forward and delete; no recall, no sticker.
    for (const char* entry : {"复制", "转发", "删除"}) EXPECT_TRUE(showing(entry)) << entry;
    EXPECT_FALSE(showing("撤回"));
    EXPECT_FALSE(showing("添加到表情"));
    screenshot("chat_long_press_sheet.png");
    automation::Query copy;
    copy.text = "复制";
    ASSERT_TRUE(automation::tap(automation::find(copy)));
    settle(0.3);
    EXPECT_EQ(UIPasteboard::generalPasteboard()->string(),
              std::optional<std::string>("晚上吃饭？"));
    EXPECT_TRUE(showing("已复制成功"));
    // The list scrolls again once the press is over.
    EXPECT_TRUE(table->isScrollEnabled());
}

TEST_F(ChatScreen, RecallTurnsTheOwnBubbleIntoANoticeInPlace) {
    openChat("小E");
    typeAndSend("撤回我");
    ASSERT_TRUE(waitUntil([&] { return sentBubble(list(), "撤回我") != nullptr; }));
    auto bubble = sentBubble(list(), "撤回我");
    const size_t at = size_t(std::find(list().begin(), list().end(), bubble) - list().begin());
    const size_t length = list().size();
    chat_->performMenuEntry("撤回", bubble, NSIndexPath::indexPathForRow(int64_t(at), 0));
    ASSERT_TRUE(waitUntil([&] { return bubble->owner == KBChatMessageOwnerSystem; }));
    EXPECT_EQ(bubble->type, KBChatMessageTypeSystem);
    EXPECT_EQ(bubble->content, "您撤回了一条消息");
    // In its place: the bubble itself, or the host's recall push of it,
    // whichever came last.
    EXPECT_EQ(list()[at]->msgID, bubble->msgID);
    EXPECT_EQ(list()[at]->owner, KBChatMessageOwnerSystem);
    EXPECT_EQ(requestLog("/api/srvc/v1/msgRecall").size(), 1u);
    // The host's recall push comes back with the same id: still one row.
    settle(1);
    EXPECT_EQ(list().size(), length);
    EXPECT_EQ(list()[at]->msgID, bubble->msgID);
    EXPECT_EQ(list()[at]->owner, KBChatMessageOwnerSystem);
}

// Deleting asks first; the time label above goes only with nothing under
// it, and the row stays gone when the chat opens again.
TEST_F(ChatScreen, DeletingKeepsATimeLabelThatStillDatesARow) {
    openChat("小E", kDaveEve);
    // The first old text has more old texts under its label: the label
    // stays. "在吗" has the next label right under it, and "我的消息" ends
    // the list: each takes its label along.
    struct Case {
        std::string text;
        bool labelGoes;
    };
    const std::string firstOld = contents().front();
    for (const Case& c : {Case{firstOld, false}, Case{"在吗", true}, Case{"我的消息", true}}) {
        SCOPED_TRACE(c.text);
        auto at = std::find_if(list().begin(), list().end(),
                               [&](const auto& m) { return m->content == c.text; });
        ASSERT_NE(at, list().end());
        ASSERT_EQ((*(at - 1))->type, KBChatMessageTypeTime);
        const size_t before = list().size();
        const auto path = NSIndexPath::indexPathForRow(int64_t(at - list().begin()), 0);
        chat_->performMenuEntry("删除", *at, path);
        settle(0.5);
        automation::Query confirm;
        confirm.text = "确认";
        if (c.labelGoes) screenshot("chat_delete_alert.png");
        ASSERT_TRUE(automation::tap(automation::find(confirm)));
        settle(0.5);
        EXPECT_EQ(list().size(), before - (c.labelGoes ? 2 : 1));
        EXPECT_EQ(bubblesWith(c.text), 0u);
    }
    EXPECT_EQ(list().back()->content, "晚上吃饭？");
    EXPECT_EQ(list()[list().size() - 2]->type, KBChatMessageTypeTime);
    // Opened again: the deleted rows stay deleted.
    tab_->navigationController()->popViewControllerAnimated(false);
    chat_.reset();
    settle(0.5);
    auto table = tab_->chatView();
    auto row = rowTitled("小E");
    ASSERT_TRUE(row);
    table->didSelectRowAtIndexPath(*table, *table->indexPathForCell(row));
    ASSERT_TRUE(waitUntil([&] {
        chat_ =
            std::dynamic_pointer_cast<ZVChatVc>(tab_->navigationController()->topViewController());
        return chat_ && !chat_->chatViewModel()->messages.empty();
    }));
    settle(1);
    for (const auto& text : {firstOld, std::string("在吗"), std::string("我的消息")})
        EXPECT_EQ(bubblesWith(text), 0u) << text;
}

TEST_F(ChatScreen, AFailedBubbleResendsOnceUnderItsOwnId) {
    openChat("小E");
    // The host refuses the first post.
    fault(Json{{"match", {{"path", "/api/srvc/v2/msgSend"}}},
               {"count", 1},
               {"action", {{"reply", {{"s", "0"}, {"m", "busy"}}}}}});
    typeAndSend("再发一次");
    Ref<KBChatBaseMessage> bubble;
    ASSERT_TRUE(eventually([&] {
        for (const auto& m : list())
            if (m->content == "再发一次" && m->owner == KBChatMessageOwnerSelf &&
                m->state() == KBChatMessageStateFailed)
                bubble = m;
        return bubble != nullptr;
    }));
    auto table = chat_->tableView();
    const auto row = int64_t(std::find(list().begin(), list().end(), bubble) - list().begin());
    auto cell = std::dynamic_pointer_cast<KBChatCell>(
        table->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(row, 0)));
    ASSERT_TRUE(cell);
    settle(0.5);
    screenshot("chat_failed_bubble.png");
    // The failed bubble shows at the list's end, above the bar.
    EXPECT_NEAR(table->contentOffset().y, table->maximumContentOffset().y, 1);
    chat_->messageAngSend(cell);
    settle(0.5);
    EXPECT_TRUE(showing("重发该消息"));
    screenshot("chat_resend_prompt.png");
    automation::Query resend;
    resend.text = "重发";
    ASSERT_TRUE(automation::tap(automation::find(resend)));
    ASSERT_TRUE(eventually([&] { return bubble->state() == KBChatMessageStateDone; }));
    settle(1);
    // One message on the host, one bubble in the list.
    EXPECT_EQ(hostMessages(kDaveEve, "再发一次"), 1u);
    EXPECT_EQ(bubblesWith("再发一次"), 1u);
}

TEST_F(ChatScreen, MentionsInAGroupGoOutWithTheirIdsAndDeleteAsOne) {
    openChat("周末徒步");
    EXPECT_EQ(chat_->chatMode(), 2);
    // Dave owns the group: both choices.
    ASSERT_TRUE(waitUntil([&] { return chat_->hostType == std::optional<std::string>("1"); }));
    auto input = chat_->chatBar->textView();
    input->becomeFirstResponder();
    input->insertText("@");
    settle(0.5);
    EXPECT_EQ(input->text(), "");
    EXPECT_TRUE(showing("@所有人"));
    EXPECT_TRUE(showing("选择成员"));
    screenshot("chat_mention_sheet.png");
    automation::Query everyone;
    everyone.text = "@所有人";
    ASSERT_TRUE(automation::tap(automation::find(everyone)));
    settle(0.5);
    EXPECT_EQ(input->text(), "@所有人 ");
    ASSERT_EQ(chat_->atArry.size(), 1u);
    // A backspace behind the mention's blank takes the whole mention.
    input->setSelectedRange(NSRange{input->attributedText().length(), 0});
    input->deleteBackward();
    EXPECT_EQ(input->text(), "");
    EXPECT_TRUE(chat_->atArry.empty());

    // A chosen member, then the text, sent: the member's id goes along.
    ZVOpeners::shared().ZVChooseAllGroupVc.pushFromVC.set(
        [](const Ref<UIViewController>&, const std::vector<Ref<ZVGroupItemsDatModel>>& members,
           std::function<void(const Ref<ZVGroupItemsDatModel>&)> chosen) {
            for (const auto& m : members)
                if (m->user_id == std::optional<std::string>(kFrank)) chosen(m);
        });
    input->insertText("@");
    settle(0.5);
    automation::Query member;
    member.text = "选择成员";
    ASSERT_TRUE(automation::tap(automation::find(member)));
    settle(0.5);
    EXPECT_EQ(input->text(), "@Frank ");
    const size_t before = list().size();
    input->insertText("出发了");
    input->insertText("\n");
    ASSERT_TRUE(waitUntil([&] { return hostMessages(kHike, "@Frank 出发了") == 1; }));
    Json atUids;
    server_->withState([&](devhost::State& st) {
        for (const auto& m : st.rooms.at(kHike).messages)
            if (m.msg == "@Frank 出发了") atUids = m.at_uids;
    });
    EXPECT_EQ(atUids, Json::array({kFrank}));
    EXPECT_TRUE(chat_->atArry.empty());
    // Listed only when the host pushes it back, and then once.
    ASSERT_TRUE(waitUntil([&] { return bubblesWith("@Frank 出发了") == 1; }));
    settle(1);
    EXPECT_EQ(bubblesWith("@Frank 出发了"), 1u);
    EXPECT_EQ(list().size(), before + 1);
}

TEST_F(ChatScreen, AStickerIsSentOnceAndARefusedOneListsNothing) {
    openChat("小E");
    fault(Json{{"match", {{"path", "/api/file/v2/set"}}},
               {"count", -1},
               {"action", {{"reply", {{"s", "-1"}, {"m", "noFile"}}}}}});
    const size_t before = list().size();
    const size_t gateBefore = requestLog("/api/srvc/v1/allowSend").size();
    // Two taps on one sticker before the first answer: one request.
    KBPostChatExpression(KBChatExpressionAction::Sticker, std::string("sticker-1"));
    KBPostChatExpression(KBChatExpressionAction::Sticker, std::string("sticker-1"));
    ASSERT_TRUE(waitUntil([&] { return requestLog("/api/file/v2/set").size() == 1; }));
    settle(0.3);
    EXPECT_TRUE(showing("noFile"));
    settle(1);
    EXPECT_EQ(requestLog("/api/file/v2/set").size(), 1u);
    EXPECT_EQ(requestLog("/api/srvc/v1/allowSend").size(), gateBefore);
    EXPECT_EQ(list().size(), before);
}

// The second tap of a double tap can come after the sticker's file has
// answered but while the send gate still decides: it sends nothing more.
TEST_F(ChatScreen, AStickerTappedAgainWhileTheGateDecidesIsSentOnce) {
    openChat("小E");
    // The sticker's copy into the room answers at once; the gate is slow.
    fault(Json{{"match", {{"path", "/api/file/v2/set"}}},
               {"count", -1},
               {"action", {{"reply", {{"s", "1"}, {"m", ""}, {"file_key", "sticker-copy"}}}}}});
    fault(Json{{"match", {{"path", "/api/srvc/v1/allowSend"}}},
               {"count", 1},
               {"action", {{"delay_ms", 1500}}}});
    const size_t sends = requestLog("/api/srvc/v2/msgSend").size();
    KBPostChatExpression(KBChatExpressionAction::Sticker, std::string("sticker-1"));
    ASSERT_TRUE(waitUntil([&] { return requestLog("/api/srvc/v1/allowSend").size() >= 1; }));
    KBPostChatExpression(KBChatExpressionAction::Sticker, std::string("sticker-1"));
    ASSERT_TRUE(waitUntil([&] { return requestLog("/api/srvc/v2/msgSend").size() == sends + 1; }));
    settle(1);
    EXPECT_EQ(requestLog("/api/file/v2/set").size(), 1u);
    EXPECT_EQ(requestLog("/api/srvc/v2/msgSend").size(), sends + 1);
    // Once the gate has answered, a new tap is a new send.
    KBPostChatExpression(KBChatExpressionAction::Sticker, std::string("sticker-1"));
    EXPECT_TRUE(waitUntil([&] { return requestLog("/api/srvc/v2/msgSend").size() == sends + 2; }));
}

// The long-press entries by type, owner and age.
TEST(ChatMenu, EntriesFollowTheTypeTheOwnerAndTheRecallWindow) {
    struct Case {
        uint64_t type, owner;
        double ageSeconds;
        std::vector<std::string> entries;
    };
    const double now = 1768442400000.0;
    const std::vector<Case> cases = {
        {100, 2, 86400, {"复制", "转发", "删除", "撤回"}},
        {100, 2, 86401, {"复制", "转发", "删除"}},
        {102, 3, 10, {"转发", "删除", "添加到表情"}},
        {101, 3, 10, {"转发", "删除"}},
        {103, 2, 10, {"删除", "撤回"}},
        {103, 3, 10, {"删除"}},
        {104, 3, 10, {"删除"}},
        {105, 3, 10, {"删除"}},
        {106, 3, 10, {"删除"}},
        {110, 3, 10, {"删除"}},
        {1, 1, 10, {}},
    };
    for (const auto& c : cases) {
        auto m = KBChatBaseMessage::initWithtype(c.type, KBChatMessageStateDone, c.owner);
        m->time = now - c.ageSeconds * 1000;
        EXPECT_EQ(ZVChatVc::menuEntriesFor(*m, now), c.entries)
            << c.type << "/" << c.owner << "/" << c.ageSeconds;
    }
}

TEST(ChatOpening, APrivateRoomJoinsBothIdsSmallerTextFirst) {
    EXPECT_EQ(ZVChatVc::privateRoom("7", "12"), "127");
    EXPECT_EQ(ZVChatVc::privateRoom("10000004", "10000005"), "1000000410000005");
    EXPECT_EQ(ZVChatVc::privateRoom("10000005", "10000004"), "1000000410000005");
}

TEST(ChatText, ALongTextSplitsAroundItsTwentyFirstCharacter) {
    EXPECT_EQ(ZVChatVc::getLongStr("短"), std::vector<std::string>{});
    EXPECT_EQ(ZVChatVc::getLongStr("一二三四五六七八九十一二三四五六七八九十X尾巴"),
              (std::vector<std::string>{"一二三四五六七八九十一二三四五六七八九十", "尾巴"}));
}

}  // namespace
}  // namespace chatstab
