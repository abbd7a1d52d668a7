// The conversation list follows what arrives: every pushed message makes the
// chats tab run the unread synchronisation, whose reply sets the
// conversation's unread count and summary; after the push socket was down,
// the unread and history synchronisations fill the gap without losing or
// duplicating a message.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

#include "PhoneClient/Modules/Chat/M/Conversations/KBChatManager.h"
#include "PhoneClient/Modules/Chat/M/Conversations/KBChatSync.h"
#include "PhoneClient/Modules/Chat/M/Conversations/KBHistoryMarks.h"
#include "PhoneClient/Modules/Chat/M/Conversations/KBPendingRecalls.h"
#include "PhoneClient/Modules/Chat/M/Conversations/KBMSGConversation.h"
#include "PhoneClient/Modules/Chat/M/Messages/KBChatinfoData.h"
#include "PhoneClient/Modules/Chat/M/Messages/KBMsgRequests.h"
#include "Vessa/Result/VSACast.h"
#include "Vessa/Result/VSAResult.h"
#include "tests/e2e/chat/ChatE2EFixture.h"

namespace chate2e {
namespace {

using devhost::Json;
using platform::testing::advance;
using platform::testing::waitFor;

class ConversationSyncTest : public ChatE2ETest {
  protected:
    void SetUp() override {
        ChatE2ETest::SetUp();
        if (HasFatalFailure()) return;
        socket()->addDelegate(tab_, std::nullopt);
    }

    static Ref<KBMSGConversation> listed(const std::string& room) {
        for (const auto& c : KBChatManager::sharedManager()->conversations())
            if (c->chatroom == room) return c;
        return nullptr;
    }

    // Bob sends; waits until Alice stored it and the tab's sync finished.
    std::string bobSendsAndAliceSyncs(const std::string& room, const std::string& type,
                                      const std::string& msg) {
        auto reply = bobSends(room, type, msg);
        EXPECT_EQ(reply.value("s", ""), "1") << reply.dump();
        const std::string id = latestHostId(room);
        EXPECT_TRUE(waitForRow(room, id)) << "not stored";
        EXPECT_TRUE(tab_->settle());
        return id;
    }

    // The id of the newest message of a room on the host.
    std::string latestHostId(const std::string& room) {
        std::string id;
        server_->withState([&](devhost::State& st) {
            if (auto* r = st.findRoom(room); r && !r->messages.empty())
                id = std::to_string(r->messages.back().msg_id);
        });
        return id;
    }

    // The history synchronisation the chat screen runs, to its end; true
    // when it finished without a failed request.
    static bool historySync(const Ref<KBMSGConversation>& conversation) {
        auto outcome = std::make_shared<std::optional<bool>>();
        KBChatSync::syncHistory(conversation, [outcome](bool ok) { *outcome = ok; });
        return waitFor([outcome] { return outcome->has_value(); }) && **outcome;
    }

    // Alice's push socket closed by the client; true once the host no
    // longer holds a socket of hers, so nothing more reaches her.
    bool aliceGoesAway() {
        socket()->webSocketClose();
        return waitFor([&] {
            for (const auto& s : wsSessions())
                if (s.value("user_id", "") == kAlice) return false;
            return true;
        });
    }
    bool aliceComesBack() {
        socket()->connectServer();
        return waitFor([&] { return socket()->socketStatus() == 1; });
    }

    // Bob sends `n` text messages; their ids on the host, oldest first.
    std::vector<std::string> bobSendsMany(const std::string& room, int n) {
        std::vector<std::string> out;
        for (int i = 0; i < n; ++i) {
            auto reply = bobSends(room, "msg", "missed " + std::to_string(i));
            EXPECT_EQ(reply.value("s", ""), "1") << reply.dump();
            out.push_back(latestHostId(room));
        }
        return out;
    }

    // The stored ids of a room, by number (the order rows were stored in
    // depends on which sync brought them).
    std::vector<std::string> storedIdsInOrder(const std::string& room) {
        auto stored = ids(rows(room));
        std::sort(stored.begin(), stored.end(), [](const std::string& a, const std::string& b) {
            return std::stoll(a) < std::stoll(b);
        });
        return stored;
    }

    static std::vector<std::string> ids(const std::vector<Ref<KBMsgListItemModel>>& list) {
        std::vector<std::string> out;
        for (const auto& m : list) out.push_back(m->msg_id.value_or("?"));
        return out;
    }

    std::shared_ptr<ChatsTab> tab_ = std::make_shared<ChatsTab>();
};

// A chats tab that does nothing with what arrives.
struct Silent : KBMSGMessageDelegate {
    void onReceiveMessage(const Ref<NSObject>&) override {}
};

TEST_F(ConversationSyncTest, EachReceivedMessageUpdatesUnreadCountAndSummary) {
    const std::string image =
        bobUploads(kAliceBob, "message", std::string(1500, '\x42'), "p.jpg", "image/jpg");
    const std::string voice =
        bobUploads(kAliceBob, "audio", std::string(900, '\x21'), "v.mp3", "audio/mpeg");
    struct Case {
        std::string type, msg, summary;
    } cases[] = {
        {"msg", "第一条消息", "第一条消息"},
        {"img", Json{{"src", image}, {"width", 10}, {"height", 20}}.dump(), "[图片]"},
        {"audio", Json{{"src", voice}, {"time", "2"}}.dump(), "[语音]"},
        {"friendCard",
         Json{{"user_id", kCarol}, {"user_name", "Carol"}, {"zv_id", "M000000003"}}.dump(),
         "[名片]"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        const std::string id = bobSendsAndAliceSyncs(kAliceBob, c.type, c.msg);
        ++n;
        auto conversation = listed(kAliceBob);
        ASSERT_TRUE(conversation);
        EXPECT_EQ(conversation->unread, std::to_string(n));
        EXPECT_EQ(conversation->msg_id, id);
        EXPECT_EQ(conversation->sender, kBob);
        EXPECT_EQ(conversation->msg_type, c.type);
        EXPECT_EQ(conversation->conversationType, 1);
        EXPECT_EQ(KBChatinfoData::configMsgType(conversation->msg_type, conversation->msg),
                  c.summary);
    }
    EXPECT_EQ(KBChatManager::sharedManager()->getNumber(), std::to_string(n));

    // The first request asked for the whole list, every later one only for
    // what changed since the previous reply.
    auto sent = requestLog("/api/srvc/v2/unreadListGet");
    ASSERT_EQ(sent.size(), static_cast<size_t>(n));
    EXPECT_EQ(sent[0].body.dump().find("time"), std::string::npos) << sent[0].body.dump();
    for (size_t i = 1; i < sent.size(); ++i)
        EXPECT_NE(sent[i].body.dump().find("time"), std::string::npos) << sent[i].body.dump();

    // A group message adds the group's conversation beside it.
    bobSendsAndAliceSyncs(kGroup, "msg", "群消息");
    auto group = listed(kGroup);
    ASSERT_TRUE(group);
    EXPECT_EQ(group->conversationType, 2);
    EXPECT_EQ(group->unread, "1");
    EXPECT_EQ(KBChatManager::sharedManager()->getNumber(), std::to_string(n + 1));

    // The list was stored under Alice's account number: loading it again
    // from the database gives the same conversations.
    bool loaded = false;
    KBChatManager::sharedManager()->getAllConversationFromDBComplete([&] { loaded = true; });
    ASSERT_TRUE(waitFor([&] { return loaded; }));
    EXPECT_EQ(KBChatManager::sharedManager()->conversations().size(), 2u);
    ASSERT_TRUE(listed(kAliceBob));
    EXPECT_EQ(listed(kAliceBob)->unread, std::to_string(n));
    EXPECT_EQ(listed(kAliceBob)->loginState, "M000000001");
    EXPECT_EQ(listed(kGroup)->unread, "1");
}

TEST_F(ConversationSyncTest, AfterTheSocketWasDownSyncsLoseAndDuplicateNothing) {
    const std::string first = bobSendsAndAliceSyncs(kAliceBob, "msg", "before the drop");

    // Drop Alice's socket while the host refuses the first reconnect, so she
    // stays away for the 2 s of the next back-off step.
    control("/__dev/ws/refuse", Json{{"count", 1}, {"status", 503}});
    control("/__dev/ws/abort", Json{{"user_id", kAlice}});
    ASSERT_TRUE(waitFor([&] {
        return socket()->webScoket() == nullptr && socket()->reConnectTime() == 2 &&
               requestLog("/ws/v3").size() == 2;
    }));

    std::vector<std::string> missed;
    for (const char* text : {"while away 1", "while away 2", "while away 3"}) {
        auto reply = bobSends(kAliceBob, "msg", text);
        ASSERT_EQ(reply.value("s", ""), "1");
        missed.push_back(latestHostId(kAliceBob));
    }
    EXPECT_EQ(rows(kAliceBob).size(), 1u);  // nothing is replayed to an absent socket

    advance(2);
    ASSERT_TRUE(waitFor([&] { return socket()->socketStatus() == 1; }));

    // What the app does on reconnecting: the unread list, then the history
    // of each conversation it names.
    tab_->sync();
    ASSERT_TRUE(tab_->settle());
    auto conversation = listed(kAliceBob);
    ASSERT_TRUE(conversation);
    EXPECT_EQ(conversation->unread, "4");
    EXPECT_EQ(conversation->msg_id, missed.back());
    ASSERT_TRUE(historySync(conversation));

    std::vector<std::string> expected{first};
    expected.insert(expected.end(), missed.begin(), missed.end());
    EXPECT_EQ(ids(rows(kAliceBob)), expected);
    for (const auto& row : rows(kAliceBob)) EXPECT_EQ(row->chatroom, kAliceBob);

    // A message pushed after the gap and a second history pass add exactly
    // that message.
    const std::string later = bobSendsAndAliceSyncs(kAliceBob, "msg", "after reconnect");
    ASSERT_TRUE(historySync(listed(kAliceBob)));
    expected.push_back(later);
    EXPECT_EQ(ids(rows(kAliceBob)), expected);
    EXPECT_EQ(listed(kAliceBob)->unread, "5");
}

TEST_F(ConversationSyncTest, AfterALongAbsenceEveryMissedMessageIsFetched) {
    // More missed messages than two history pages hold.
    constexpr int kMissed = 2 * int(KBChatSync::kHistoryPageSize) + 5;
    const std::string first = bobSendsAndAliceSyncs(kAliceBob, "msg", "before leaving");
    ASSERT_TRUE(aliceGoesAway());
    const auto missed = bobSendsMany(kAliceBob, kMissed);
    ASSERT_EQ(rows(kAliceBob).size(), 1u);
    ASSERT_TRUE(aliceComesBack());

    tab_->sync();
    ASSERT_TRUE(tab_->settle());
    auto conversation = listed(kAliceBob);
    ASSERT_TRUE(conversation);
    EXPECT_EQ(conversation->msg_id, missed.back());
    ASSERT_TRUE(historySync(conversation));

    std::vector<std::string> expected{first};
    expected.insert(expected.end(), missed.begin(), missed.end());
    EXPECT_EQ(storedIdsInOrder(kAliceBob), expected);
    // Three pages: two full ones, then the one that reaches the message
    // stored before leaving.
    EXPECT_EQ(requestLog("/api/srvc/v2/msgListGet").size(), 3u);

    // Once caught up, a further pass asks once and stores nothing new.
    ASSERT_TRUE(historySync(listed(kAliceBob)));
    EXPECT_EQ(requestLog("/api/srvc/v2/msgListGet").size(), 4u);
    EXPECT_EQ(rows(kAliceBob).size(), expected.size());
}

// The hole below a newer push: after a gap, the first message pushed on the
// new connection lands on top of everything missed. The walk must still go
// down to where the history was whole before the gap, not stop at the first
// stored row it meets.
TEST_F(ConversationSyncTest, MessagesMissedBelowANewerPushAreFetchedOnce) {
    constexpr int kMissed = 2 * int(KBChatSync::kHistoryPageSize) + 7;
    const std::string first = bobSendsAndAliceSyncs(kAliceBob, "msg", "before leaving");
    ASSERT_TRUE(historySync(listed(kAliceBob)));
    ASSERT_TRUE(aliceGoesAway());
    const auto missed = bobSendsMany(kAliceBob, kMissed);
    ASSERT_TRUE(aliceComesBack());
    // Pushed on the new connection, stored before any sync runs.
    const std::string pushed = bobSendsAndAliceSyncs(kAliceBob, "msg", "after coming back");

    ASSERT_TRUE(historySync(listed(kAliceBob)));
    std::vector<std::string> expected{first};
    expected.insert(expected.end(), missed.begin(), missed.end());
    expected.push_back(pushed);
    EXPECT_EQ(storedIdsInOrder(kAliceBob), expected);

    // Whole again: the next pass asks once.
    const size_t asked = requestLog("/api/srvc/v2/msgListGet").size();
    ASSERT_TRUE(historySync(listed(kAliceBob)));
    EXPECT_EQ(requestLog("/api/srvc/v2/msgListGet").size(), asked + 1);
    EXPECT_EQ(rows(kAliceBob).size(), expected.size());
}

// The same when the host drops the socket while Bob keeps writing, and the
// room was live (caught up on that connection) before the drop.
TEST_F(ConversationSyncTest, ASocketDroppedByTheHostLosesNothing) {
    const std::string first = bobSendsAndAliceSyncs(kAliceBob, "msg", "before the drop");
    tab_->sync();
    ASSERT_TRUE(tab_->settle());
    ASSERT_TRUE(historySync(listed(kAliceBob)));
    ASSERT_TRUE(KBHistoryMarks::isLive(kAliceBob));
    const std::string live = bobSendsAndAliceSyncs(kAliceBob, "msg", "while live");

    control("/__dev/ws/abort", Json{{"user_id", kAlice}});
    ASSERT_TRUE(waitFor([&] { return socket()->socketStatus() != 1; }));
    EXPECT_FALSE(KBHistoryMarks::isLive(kAliceBob));
    const auto missed = bobSendsMany(kAliceBob, int(KBChatSync::kHistoryPageSize) + 3);
    // The client reconnects by itself after its back-off.
    for (int i = 0; i < 30 && socket()->socketStatus() != 1; ++i) {
        advance(2);
        (void)waitFor([&] { return socket()->socketStatus() == 1; }, 1.0);
    }
    ASSERT_EQ(socket()->socketStatus(), 1);
    const std::string pushed = bobSendsAndAliceSyncs(kAliceBob, "msg", "after the drop");

    tab_->sync();
    ASSERT_TRUE(tab_->settle());
    ASSERT_TRUE(historySync(listed(kAliceBob)));
    std::vector<std::string> expected{first, live};
    expected.insert(expected.end(), missed.begin(), missed.end());
    expected.push_back(pushed);
    EXPECT_EQ(storedIdsInOrder(kAliceBob), expected);
}

// Bob never pauses: the host drops the socket while his messages keep
// coming, more than two history pages are missed, and he goes on writing
// while the client reconnects, so pushes of the new connection land on top
// of the hole before any sync runs. Every message the host holds ends up
// stored once.
TEST_F(ConversationSyncTest, ASocketDroppedWhileMessagesKeepComingLosesNothing) {
    bobSendsAndAliceSyncs(kAliceBob, "msg", "before the drop");
    tab_->sync();
    ASSERT_TRUE(tab_->settle());
    ASSERT_TRUE(historySync(listed(kAliceBob)));
    ASSERT_TRUE(KBHistoryMarks::isLive(kAliceBob));

    std::atomic<bool> writing{true}, paused{false};
    std::atomic<size_t> sent{0};
    std::thread bobWrites([&] {
        while (writing) {
            if (paused) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            auto reply =
                control("/__dev/message", Json{{"private", {kAlice, kBob}},
                                               {"sender", kBob},
                                               {"msg", "steady " + std::to_string(sent.load())}});
            if (reply.is_object() && reply.contains("msg_id")) ++sent;
        }
    });
    auto sentAtLeast = [&](size_t n) { return waitFor([&] { return sent >= n; }, 30); };
    const size_t page = KBChatSync::kHistoryPageSize;
    EXPECT_TRUE(sentAtLeast(sent + 5));
    control("/__dev/ws/abort", Json{{"user_id", kAlice}});
    EXPECT_TRUE(waitFor([&] { return socket()->socketStatus() != 1; }));
    EXPECT_TRUE(sentAtLeast(sent + 2 * page + 1));
    // The client reconnects by itself after its back-off. Virtual time moves
    // only while Bob holds back: moving it runs the loop until nothing is
    // left to do, which a steady stream of pushes never allows.
    for (int i = 0; i < 30; ++i) {
        if (waitFor([&] { return socket()->socketStatus() == 1; }, 1.0)) break;
        paused = true;
        advance(2);
        paused = false;
    }
    EXPECT_EQ(socket()->socketStatus(), 1);
    EXPECT_TRUE(sentAtLeast(sent + page));
    writing = false;
    bobWrites.join();
    ASSERT_EQ(socket()->socketStatus(), 1);
    // The last pushes are stored before the syncs start.
    ASSERT_TRUE(waitForRow(kAliceBob, latestHostId(kAliceBob)));

    tab_->sync();
    ASSERT_TRUE(tab_->settle());
    ASSERT_TRUE(historySync(listed(kAliceBob)));
    std::vector<std::string> expected;
    server_->withState([&](devhost::State& st) {
        for (const auto& m : st.findRoom(kAliceBob)->messages)
            expected.push_back(std::to_string(m.msg_id));
    });
    EXPECT_GT(expected.size(), 3 * page);
    EXPECT_EQ(storedIdsInOrder(kAliceBob), expected);
}

TEST_F(ConversationSyncTest, AHistoryOfFewerThanAPageIsFetchedInOneCall) {
    // A conversation Alice has never stored anything of.
    ASSERT_TRUE(aliceGoesAway());
    const auto missed = bobSendsMany(kAliceBob, 3);
    ASSERT_TRUE(aliceComesBack());
    tab_->sync();
    ASSERT_TRUE(tab_->settle());
    ASSERT_TRUE(listed(kAliceBob));
    ASSERT_TRUE(historySync(listed(kAliceBob)));
    EXPECT_EQ(ids(rows(kAliceBob)), missed);
    EXPECT_EQ(requestLog("/api/srvc/v2/msgListGet").size(), 1u);
}

TEST_F(ConversationSyncTest, ARecallThatOvertakesTheHistoryReplyIsApplied) {
    bobSendsAndAliceSyncs(kAliceBob, "msg", "known room");
    ASSERT_TRUE(aliceGoesAway());
    const std::string recalled = bobSendsMany(kAliceBob, 1).front();
    ASSERT_TRUE(aliceComesBack());
    tab_->sync();
    ASSERT_TRUE(tab_->settle());
    auto conversation = listed(kAliceBob);
    ASSERT_TRUE(conversation);

    // The history reply is made now, with the message not yet recalled, and
    // held back while Bob recalls it.
    control("/__dev/fault", Json{{"match", {{"path", "/api/srvc/v2/msgListGet"}}},
                                 {"action", {{"delay_ms", 3000}}}});
    auto outcome = std::make_shared<std::optional<bool>>();
    KBChatSync::syncHistory(conversation, [outcome](bool ok) { *outcome = ok; });
    ASSERT_TRUE(waitFor([&] { return requestLog("/api/srvc/v2/msgListGet").size() == 1; }));
    auto reply = call(bobToken_, "/api/srvc/v1/msgRecall",
                      Json{{"p", "msgRecall"},
                           {"d", {{"chatroom", kAliceBob}, {"msg_id", recalled}}},
                           {"r", "ios1767225600998"}});
    ASSERT_EQ(reply.value("s", ""), "1") << reply.dump();
    ASSERT_TRUE(waitFor([&] { return KBPendingRecalls::shared().contains(kAliceBob, recalled); }));
    ASSERT_FALSE(outcome->has_value()) << "the reply was not held back";

    ASSERT_TRUE(waitFor([outcome] { return outcome->has_value(); }));
    ASSERT_TRUE(**outcome);
    auto row = waitForRow(kAliceBob, recalled);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->del, "1");
    EXPECT_EQ(row->del_by, kBob);
    EXPECT_EQ(row->p, "msgRecall");
    EXPECT_FALSE(KBPendingRecalls::shared().contains(kAliceBob, recalled));
    // The conversation's loaded list shows it recalled too.
    const auto loaded = conversation->messages();
    auto shown = std::find_if(loaded.begin(), loaded.end(),
                              [&](const auto& m) { return m->msg_id == recalled; });
    ASSERT_NE(shown, loaded.end());
    EXPECT_EQ((*shown)->del, "1");
}

TEST_F(ConversationSyncTest, AnOvertakenUnreadReplyTakesNothingBack) {
    // The tab's own syncs on each push would race the ones this test
    // orders, so it leaves the socket's receivers.
    auto silent = std::make_shared<Silent>();
    socket()->addDelegate(silent, std::nullopt);
    const std::string older = bobSendsMany(kAliceBob, 1).front();
    ASSERT_TRUE(waitForRow(kAliceBob, older));

    // The first reply is made with one message and held back; the second,
    // made after Bob's next message, arrives first.
    control("/__dev/fault", Json{{"match", {{"path", "/api/srvc/v2/unreadListGet"}}},
                                 {"action", {{"delay_ms", 3000}}}});
    auto first = std::make_shared<std::optional<bool>>();
    KBChatSync::syncUnread([first](bool ok) { *first = ok; });
    ASSERT_TRUE(waitFor([&] { return requestLog("/api/srvc/v2/unreadListGet").size() == 1; }));
    const std::string newer = bobSendsMany(kAliceBob, 1).front();
    auto second = std::make_shared<std::optional<bool>>();
    KBChatSync::syncUnread([second](bool ok) { *second = ok; });
    ASSERT_TRUE(waitFor([second] { return second->has_value(); }));
    ASSERT_FALSE(first->has_value()) << "the first reply was not held back";
    const auto newerT = KBUnreadListGetModel::getMsg()->t;
    ASSERT_TRUE(waitFor([first] { return first->has_value(); }));

    auto conversation = listed(kAliceBob);
    ASSERT_TRUE(conversation);
    EXPECT_EQ(conversation->msg_id, newer);
    EXPECT_EQ(conversation->unread, "2");
    EXPECT_EQ(KBChatManager::sharedManager()->getNumber(), "2");
    EXPECT_EQ(KBUnreadListGetModel::getMsg()->t, newerT) << "the cached time went back";

    // The stored row is the newer one as well.
    bool loaded = false;
    KBChatManager::sharedManager()->getAllConversationFromDBComplete([&] { loaded = true; });
    ASSERT_TRUE(waitFor([&] { return loaded; }));
    ASSERT_TRUE(listed(kAliceBob));
    EXPECT_EQ(listed(kAliceBob)->msg_id, newer);

    // The read receipt names the newest message: the host's read marker
    // (which only moves forward) lands on it.
    KBChatManager::sharedManager()->readConversation(listed(kAliceBob));
    int64_t marker = 0;
    ASSERT_TRUE(waitFor([&] {
        server_->withState([&](devhost::State& st) {
            marker = st.marker(st.readMarkers, kAlice, kAliceBob).msg_id;
        });
        return marker != 0;
    }));
    EXPECT_EQ(std::to_string(marker), newer);
}

}  // namespace
}  // namespace chate2e
