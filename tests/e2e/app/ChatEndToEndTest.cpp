// The chat screen as a person uses it, through the run command's headless
// mode and the control socket only: the default seed on its own devhost,
// the app's real store, and Eve's own push socket watching what reaches
// her. These are the roads where a message can be lost or doubled: sending
// offline, a reply that never arrives and the resend after it, recall and
// delete, pushes into the open chat and frames no client should trust.
#include <gtest/gtest.h>

#include <signal.h>
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "devhost/WsClient.h"
#include "tests/e2e/app/SpawnedApp.h"

namespace chate2e {

namespace fs = std::filesystem;
using e2eapp::centre;

constexpr const char* kUserId = "10000004";
constexpr const char* kEveId = "10000005";
constexpr const char* kEveRoom = "1000000410000005";
constexpr const char* kOfflineToast = "当前断网断开, 无法发送消息";
constexpr const char* kOfflineBanner = "网络状态检测中，请稍后...";

class ChatEndToEndTest : public e2eapp::SpawnedAppTest {
  protected:
    // Signed in as Dave with the push socket open, in Eve's chat.
    void openEvesChat() {
        signIn();
        openChat("小E", "Eve");
    }
    // Opens the chat of the row titled `title` (or `otherTitle`: a friend's
    // row shows his name until the friend list brings the remark), scrolling
    // the list up until the row shows.
    void openChat(const std::string& title, const std::string& otherTitle = "") {
        const auto shown = [&] {
            if (shows(title)) return title;
            if (!otherTitle.empty() && shows(otherTitle)) return otherTitle;
            return std::string();
        };
        for (int i = 0; i < 6 && !platform::testing::waitFor([&] { return !shown().empty(); }, 4);
             ++i)
            drive({{"cmd", "swipe"}, {"from", {187, 520}}, {"to", {187, 280}}, {"seconds", 0.3}});
        ASSERT_TRUE(platform::testing::waitFor([&] { return !shown().empty(); }, 20)) << title;
        // A tap while the list's screen is still coming back opens nothing:
        // tap again until the chat shows.
        for (int i = 0; i < 4 && find({{"className", "KBChatBar"}}).empty(); ++i) {
            if (const std::string t = shown(); !t.empty()) tap(t);
            (void)waitForShown({{"className", "KBChatBar"}}, 5);
        }
        ASSERT_FALSE(find({{"className", "KBChatBar"}}).empty()) << title;
        settle();
    }
    // Signed in, with the push socket open.
    void signIn() {
        SpawnedAppTest::signIn();
        ASSERT_TRUE(platform::testing::waitFor([&] { return pushSockets(kUserId) > 0; }, 20));
    }
    // Types `text` into the chat's input and presses return.
    void typeAndSend(const std::string& text) {
        drive({{"cmd", "tap"}, {"className", "RichTextView"}});
        drive({{"cmd", "type"}, {"text", text}});
        drive({{"cmd", "return"}});
    }

    size_t pushSockets(const std::string& userId) {
        auto r = devhost::testing::TestClient(port_).send("GET", "/__dev/ws/sessions");
        if (!r.ok || r.status != 200) return 0;
        const auto body = JsonValue::parse(r.body, nullptr, false);
        if (body.is_discarded() || !body.contains("sessions")) return 0;
        size_t n = 0;
        for (const auto& s : body["sessions"]) n += s.value("user_id", "") == userId;
        return n;
    }
    // Eve's own push socket, as her phone would hold it.
    std::unique_ptr<devhost::testing::WsClient> eveSocket() {
        const auto session = host("/__dev/session", {{"user_id", kEveId}});
        const std::string token =
            JsonValue::parse(session.body, nullptr, false).value("token", "");
        auto ws = std::make_unique<devhost::testing::WsClient>(port_, "/ws/v3?token=" + token);
        EXPECT_EQ(ws->status(), 101);
        return ws;
    }
    // The frames Eve's socket receives until it stays quiet for `quietMs`
    // (or a minute has passed: frames that never stop end the count too)
    // whose text holds `marker`.
    static size_t framesWith(devhost::testing::WsClient& ws, const std::string& marker,
                             int firstMs = 15000, int quietMs = 2000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        size_t n = 0;
        for (auto f = ws.next(firstMs);
             f.kind == devhost::testing::WsEvent::Kind::Frame &&
             std::chrono::steady_clock::now() < end;
             f = ws.next(quietMs))
            n += f.text.find(marker) != std::string::npos;
        return n;
    }

    // The host's stored messages (a dump's seed messages).
    JsonValue hostMessages() {
        auto r = devhost::testing::TestClient(port_).send("GET", "/__dev/dump");
        const auto body = JsonValue::parse(r.body, nullptr, false);
        if (!body.is_object() || !body.contains("seed")) return JsonValue::array();
        return body["seed"].value("messages", JsonValue::array());
    }
    // How many stored messages carry exactly the text `msg`.
    size_t hostCopies(const std::string& msg) {
        size_t n = 0;
        for (const auto& m : hostMessages()) n += m.value("msg", "") == msg;
        return n;
    }
    // The message the friend writes, stored and pushed by the host; its id.
    std::string eveWrites(const JsonValue& extra) {
        JsonValue body = {{"private", {kUserId, kEveId}}, {"sender", kEveId}};
        body.update(extra);
        const auto r = host("/__dev/message", body);
        return JsonValue::parse(r.body, nullptr, false).value("msg_id", "");
    }

    // The first column of every row `sql` answers from the app's store.
    std::vector<std::string> query(const std::string& sql) const {
        std::vector<std::string> out;
        const std::string path = home_ + "/Documents/RXMSG_Dir.db";
        if (!fs::exists(path)) return out;
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_busy_timeout(db, 5000);
            sqlite3_stmt* st = nullptr;
            if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK)
                while (sqlite3_step(st) == SQLITE_ROW) {
                    const unsigned char* t = sqlite3_column_text(st, 0);
                    out.emplace_back(t ? reinterpret_cast<const char*>(t) : "");
                }
            sqlite3_finalize(st);
        }
        sqlite3_close(db);
        return out;
    }
    std::vector<std::string> storedIds() {
        return query(std::string("SELECT BG_msg_id FROM \"BG_") + kEveRoom + "\"");
    }
    bool waitForStored(const std::string& id) {
        return platform::testing::waitFor(
            [&] {
                const auto ids = storedIds();
                return std::find(ids.begin(), ids.end(), id) != ids.end();
            },
            20);
    }

    // The visible views showing the image named `name`.
    JsonValue imagesNamed(const std::string& name) {
        JsonValue out = JsonValue::array();
        for (const auto& v : find({{"className", "UIImageView"}}))
            if (v.value("image", "") == name) out.push_back(v);
        return out;
    }
};

// Offline, a send keeps the typed text in the input with nothing sent;
// back online the same text goes out once. The chats tab says when the
// device is offline.
TEST_F(ChatEndToEndTest, OfflineSendKeepsTheTextAndSendsItOnceBackOnline) {
    openEvesChat();
    auto eve = eveSocket();
    drive({{"cmd", "network"}, {"state", "offline"}});
    turns(5);

    const std::string text = "断网时写下的话";
    typeAndSend(text);
    waitFor(kOfflineToast, 10);
    turns(5);
    EXPECT_EQ(hostCopies(text), 0u);
    EXPECT_EQ(framesWith(*eve, text, 1500, 500), 0u);
    EXPECT_FALSE(find({{"className", "RichTextView"}, {"text", text}}).empty())
        << "the typed text stays in the input";

    drive({{"cmd", "network"}, {"state", "online"}});
    turns(5);
    drive({{"cmd", "return"}});
    EXPECT_EQ(framesWith(*eve, text), 1u);
    EXPECT_EQ(hostCopies(text), 1u);
    EXPECT_TRUE(waitForShown({{"className", "RichTextLabel"}, {"textContains", text}}));
    EXPECT_TRUE(find({{"className", "RichTextView"}, {"text", text}}).empty())
        << "the input empties once the message is listed";

    drive({{"cmd", "tapBack"}});
    drive({{"cmd", "network"}, {"state", "offline"}});
    waitFor(kOfflineBanner);
    screenshot("e2e_chats_offline.png");
    drive({{"cmd", "network"}, {"state", "online"}});
    EXPECT_TRUE(platform::testing::waitFor([&] { return !shows(kOfflineBanner); }, 10));
}

// A send whose connection drops, before the host handled it or after it
// stored the message: whichever way, the person ends with one bubble, the
// host with one message and Eve with one frame. Where the bubble failed,
// the resend from its mark reuses the message's uuid, which the host
// recognises.
TEST_F(ChatEndToEndTest, ADroppedSendEndsAsOneMessageAfterAtMostOneResend) {
    openEvesChat();
    auto eve = eveSocket();
    struct Case {
        const char* drop;
        const char* text;
        bool mustFail;  // the host stored nothing, so only a resend delivers it
    };
    const Case cases[] = {
        {"before_reply", "连接在处理前断开", true},
        {"after_handler", "连接在保存后断开", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.drop);
        host("/__dev/fault", {{"match", {{"method", "POST"}, {"path", "/api/srvc/v2/msgSend"}}},
                              {"count", 1},
                              {"action", {{"drop", c.drop}}}});
        typeAndSend(c.text);
        const bool failed = platform::testing::waitFor(
            [&] { return !imagesNamed("message_send_failed").empty(); }, c.mustFail ? 30 : 8);
        if (c.mustFail) {
            ASSERT_TRUE(failed) << client_->command({{"cmd", "dump"}}).dump();
            EXPECT_EQ(hostCopies(c.text), 0u);
            screenshot("e2e_chat_send_failed.png");
        }
        if (failed) {
            const auto at = centre(imagesNamed("message_send_failed")[0]);
            drive({{"cmd", "tap"}, {"point", {at[0], at[1]}}});
            waitFor("重发", 10);
            screenshot("e2e_chat_resend_prompt.png");
            tap("重发");
            EXPECT_TRUE(platform::testing::waitFor(
                [&] { return imagesNamed("message_send_failed").empty(); }, 20));
        }
        EXPECT_EQ(framesWith(*eve, c.text), 1u);
        EXPECT_EQ(hostCopies(c.text), 1u);
        turns(5);
        EXPECT_EQ(
            find({{"className", "RichTextLabel"}, {"textContains", c.text}}).size(), 1u);
    }
}

// While the chat is open Eve writes, including frames no client should
// trust: a card whose body is not JSON, an image of absurd
// size, an unknown kind, a script link and a 64 KiB text that is one word.
// The app stays up, stores every message once, and a text after them still
// arrives.
TEST_F(ChatEndToEndTest, PushesIntoTheOpenChatSurviveHostileFrames) {
    openEvesChat();
    const size_t before = storedIds().size();
    std::vector<std::string> ids;
    ids.push_back(eveWrites({{"msg", "打开聊天时收到的第一条"}}));
    ids.push_back(eveWrites({{"msg_type", "card"}, {"msg", "{not json"}}));
    ids.push_back(eveWrites(
        {{"msg_type", "img"}, {"body", {{"src", "nothing"}, {"width", 1e9}, {"height", -5}}}}));
    ids.push_back(eveWrites({{"msg_type", "hologram"}, {"msg", "未知种类"}}));
    ids.push_back(eveWrites({{"msg", "javascript:alert(1)"}}));
    ids.push_back(eveWrites({{"msg", std::string(64 * 1024, 'x')}}));
    ids.push_back(eveWrites({{"msg", "打开聊天时收到的最后一条"}}));
    for (const auto& id : ids) ASSERT_FALSE(id.empty());
    EXPECT_TRUE(waitForShown({{"textContains", "打开聊天时收到的最后一条"}}));
    // Every one of them reaches the app's store.
    EXPECT_TRUE(platform::testing::waitFor(
        [&] {
            const auto stored = storedIds();
            return std::all_of(ids.begin(), ids.end(), [&](const std::string& id) {
                return std::find(stored.begin(), stored.end(), id) != stored.end();
            });
        },
        90));
    turns(10);
    screenshot("e2e_chat_hostile_pushes.png");
    // Each message once, every earlier row kept.
    const auto stored = storedIds();
    for (const auto& id : ids) EXPECT_EQ(std::count(stored.begin(), stored.end(), id), 1) << id;
    EXPECT_EQ(stored.size(), before + ids.size());
    // Still answering, and the script link opens nothing when tapped.
    EXPECT_FALSE(find({{"className", "KBChatBar"}}).empty());
    if (const auto link = find({{"textContains", "javascript:"}}); !link.empty()) {
        const auto at = centre(link[0]);
        drive({{"cmd", "tap"}, {"point", {at[0], at[1]}}});
        turns(5);
        EXPECT_FALSE(find({{"className", "KBChatBar"}}).empty());
    }
}

// Dave recalls his own text: the row turns into the notice and Eve's socket
// gets the recall frame. Eve recalls hers: that row turns into a notice in
// place, with no second copy.
TEST_F(ChatEndToEndTest, RecallsTurnRowsIntoNoticesOnBothSides) {
    openEvesChat();
    auto eve = eveSocket();
    const std::string text = "马上就撤回";
    typeAndSend(text);
    ASSERT_EQ(framesWith(*eve, text), 1u);
    turns(5);
    const auto bubbles = find({{"className", "KBChatTextMessageView"}});
    ASSERT_FALSE(bubbles.empty());
    const auto at = centre(bubbles[bubbles.size() - 1]);
    drive({{"cmd", "longPress"}, {"point", {at[0], at[1]}}});
    waitFor("撤回", 10);
    screenshot("e2e_chat_long_press.png");
    tap("撤回");
    EXPECT_TRUE(waitForShown({{"textContains", "您撤回了一条消息"}}));
    size_t recallFrames = 0;
    for (auto f = eve->next(10000); f.kind == devhost::testing::WsEvent::Kind::Frame;
         f = eve->next(2000))
        recallFrames += f.text.find("\"msgRecall\"") != std::string::npos;
    EXPECT_EQ(recallFrames, 1u);

    const std::string id = eveWrites({{"msg", "她也要撤回"}});
    ASSERT_TRUE(waitForStored(id));
    host("/__dev/as", {{"user_id", kEveId},
                       {"path", "/api/srvc/v1/msgRecall"},
                       {"body", {{"chatroom", kEveRoom}, {"msg_id", id}}}});
    EXPECT_TRUE(platform::testing::waitFor(
        [&] { return !find({{"textContains", "小E撤回了一条消息"}}).empty(); }, 20));
    screenshot("e2e_chat_recalled.png");
    const auto stored = storedIds();
    EXPECT_EQ(std::count(stored.begin(), stored.end(), id), 1);
}

// A refused send lists a failed bubble and a notice that acts: the blocked
// user's notice lifts the block and the next send passes.
TEST_F(ChatEndToEndTest, RefusalNoticesActAndTheNextSendPasses) {
    signIn();
    openChat("Judy");
    const std::string blocked = "写给被我屏蔽的人";
    typeAndSend(blocked);
    const bool notice = waitForShown({{"textContains", "点击 进行解除"}});
    screenshot("e2e_chat_blacklist_notice.png");
    ASSERT_TRUE(notice) << client_->command({{"cmd", "dump"}}).dump();
    EXPECT_TRUE(platform::testing::waitFor(
        [&] { return !imagesNamed("message_send_failed").empty(); }, 10));
    EXPECT_EQ(hostCopies(blocked), 0u);
    const auto unblock =
        centre(find({{"textContains", "点击 进行解除"}})[0]);
    drive({{"cmd", "tap"}, {"point", {unblock[0], unblock[1]}}});
    waitFor("黑名单解除成功");
    const std::string after = "解除之后再发一条";
    typeAndSend(after);
    EXPECT_TRUE(platform::testing::waitFor([&] { return hostCopies(after) == 1; }, 20));
}

// The refusal notice of a friend Dave deleted (who still lists him) sends a
// friend request, which makes them friends again.
TEST_F(ChatEndToEndTest, TheNoFriendNoticeSendsAFriendRequest) {
    signIn();
    openChat("还在吗？", "Ivan");
    typeAndSend("还不是朋友的时候");
    ASSERT_TRUE(waitForShown({{"textContains", "这里马上发送朋友申请"}}));
    EXPECT_EQ(hostCopies("还不是朋友的时候"), 0u);
    const auto request =
        centre(find({{"textContains", "这里马上发送朋友申请"}})[0]);
    drive({{"cmd", "tap"}, {"point", {request[0], request[1]}}});
    waitFor("添加佐友");
    screenshot("e2e_chat_friend_request_alert.png");
    drive({{"cmd", "tapAlertAction"}, {"title", "确定"}});
    const auto invited = [&] {
        auto r = devhost::testing::TestClient(port_).send("GET", "/__dev/dump");
        const auto body = JsonValue::parse(r.body, nullptr, false);
        if (!body.is_object() || !body.contains("seed")) return false;
        // Ivan still lists Dave, so the request passes at once: Dave lists
        // him again.
        for (const auto& f : body["seed"].value("friends", JsonValue::array())) {
            const std::string a = f.value("a", ""), b = f.value("b", "");
            if ((a == kUserId && b == "10000009") || (a == "10000009" && b == kUserId))
                return true;
            if (f.value("owner", "") == kUserId && f.value("friend", "") == "10000009")
                return true;
        }
        return false;
    };
    EXPECT_TRUE(platform::testing::waitFor(invited, 20));
}

// Dave deletes his own newest text: the row goes, and neither reopening the
// chat nor the history the host still holds brings it back.
TEST_F(ChatEndToEndTest, ADeletedMessageStaysGoneAfterTheChatReopens) {
    openEvesChat();
    auto eve = eveSocket();
    const std::string text = "这条要删掉";
    typeAndSend(text);
    ASSERT_EQ(framesWith(*eve, text), 1u);
    const JsonValue bubble = {{"className", "RichTextLabel"}, {"textContains", text}};
    ASSERT_TRUE(waitForShown(bubble));
    const auto bubbles = find({{"className", "KBChatTextMessageView"}});
    ASSERT_FALSE(bubbles.empty());
    const auto at = centre(bubbles[bubbles.size() - 1]);
    drive({{"cmd", "longPress"}, {"point", {at[0], at[1]}}});
    waitFor("删除", 10);
    tap("删除");
    waitFor("确认", 10);
    screenshot("e2e_chat_delete_alert.png");
    drive({{"cmd", "tapAlertAction"}, {"title", "确认"}});
    EXPECT_TRUE(platform::testing::waitFor([&] { return find(bubble).empty(); }, 10));

    // Back once the alert has gone.
    settle();
    drive({{"cmd", "tapBack"}});
    openChat("小E", "Eve");
    // The history sync of the opening runs and answers.
    drive({{"cmd", "chatSync"}, {"chatroom", kEveRoom}});
    turns(10);
    EXPECT_TRUE(find(bubble).empty()) << "the deleted message came back";
    screenshot("e2e_chat_after_delete.png");
}

}  // namespace chate2e
