// The conversation list follows what arrives: every pushed message makes the
// chats tab run the unread synchronisation, whose reply sets the
// conversation's unread count and summary; after the push socket was down,
// the unread and history synchronisations fill the gap without losing or
// duplicating a message.
#include <algorithm>

#include "PhoneClient/Modules/Chat/M/Conversations/KBChatManager.h"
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

    // The history synchronisation the chat screen runs: asks for what lies
    // before the conversation's latest id + 1 and stores it through the
    // conversation.
    bool historySync(const Ref<KBMSGConversation>& conversation) {
        auto done = std::make_shared<int>(0);
        auto rows = std::make_shared<std::vector<Ref<KBMsgListItemModel>>>();
        alloc<KBMsgListGetReuqest>()->post(
            KBMsgListGetReuqest::parametersFor(*conversation->chatroom, conversation->msg_id),
            [done, rows](const Ref<VSAResult>& r) {
                if (auto page = r ? vsa_cast<KBMsgListGetModel>(r->value()) : nullptr)
                    *rows = page->dataAr;
                ++*done;
            });
        if (!waitFor([done] { return *done > 0; })) return false;
        if (!rows->empty()) conversation->saveDBModelNSArray(*rows);
        return true;
    }

    static std::vector<std::string> ids(const std::vector<Ref<KBMsgListItemModel>>& list) {
        std::vector<std::string> out;
        for (const auto& m : list) out.push_back(m->msg_id.value_or("?"));
        return out;
    }

    std::shared_ptr<ChatsTab> tab_ = std::make_shared<ChatsTab>();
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

}  // namespace
}  // namespace chate2e
