// The current-chat context and the chat screen's own requests: the exact
// bodies on the wire (a loopback server records them) and what the local
// service host does with them.
#include "PhoneClient/Modules/Chat/M/Current/KBChatRequests.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Core/Clock.h"
#include "PhoneClient/Modules/Chat/M/Current/KBChatUtManage.h"
#include "Vessa/Networking/Profile/ApiServerFixture.h"
#include "Vessa/Networking/Session/RXLogonSingleton.h"
#include "Vessa/Networking/Transport/RXTransportSettings.h"
#include "devhost/DevhostFixture.h"

namespace {

using apitest::jsonReply;
using nlohmann::json;

// The pointer taken on the first line is used for every read, while the later writes go through
// new `shared()` calls. The reads can only see those writes if each call hands out the same
// object.
TEST(KBChatUtManageTest, OneContextPerRuntimeStartingEmptyAndKeepingTheLastChat) {
    platform::testing::Harness harness;
    auto context = KBChatUtManage::shared();
    // Mode 0 is neither of the two modes set below (private reads back as 1), so it marks a
    // context that no chat has filled yet.
    EXPECT_EQ(context->chatMode(), 0);
    EXPECT_EQ(context->chatRoom(), "");
    EXPECT_EQ(context->name(), "");

    // A group chat comes into view, then a private one: readers see the
    // private chat at once.
    context->setChatMode(KBChatModeGroup);
    context->setChatRoom("2000000001");
    context->setName("群友");
    // All three fields are overwritten, because the context holds one chat at a time: a field left
    // out here would still show the group's value next to the private chat's.
    KBChatUtManage::shared()->setChatMode(KBChatModePrivate);
    KBChatUtManage::shared()->setChatRoom("1000000110000002");
    KBChatUtManage::shared()->setName("Bob");
    EXPECT_EQ(context, KBChatUtManage::shared());
    EXPECT_EQ(context->chatMode(), 1);
    EXPECT_EQ(context->chatRoom(), "1000000110000002");
    EXPECT_EQ(context->name(), "Bob");
}

// The inner block ends the first harness before the second is built. Without it both would be
// alive at once, and the test would show shadowing rather than a fresh start.
TEST(KBChatUtManageTest, ANewRuntimeStartsWithAnEmptyContext) {
    {
        platform::testing::Harness first;
        KBChatUtManage::shared()->setChatMode(KBChatModeGroup);
    }
    platform::testing::Harness second;
    EXPECT_EQ(KBChatUtManage::shared()->chatMode(), 0);
}

class KBChatRequestsWireTest : public apitest::ApiServerTest {
  protected:
    // The base `SetUp` runs first and the sign-in comes before any request. allowSend is answered
    // with a refusal on purpose: the body test only needs some reply to arrive, while the refusal
    // test reads this very "-1" and "noFriend".
    void SetUp() override {
        ApiServerTest::SetUp();
        signIn();
        server.route("/api/srvc/v1/allowSend", jsonReply(R"({"s":"-1","m":"noFriend"})"));
        server.route("/api/srvc/v1/msgRecall", jsonReply(R"({"s":"1","m":""})"));
        server.route("/api/srvc/v1/msgRecallByAdmin", jsonReply(R"({"s":"1","m":""})"));
    }
    // Gives the newest body recorded for a path, parsed. With nothing recorded it gives a null
    // json, so a request sent to the wrong path fails the comparison instead of calling `back()`
    // on an empty list.
    json lastBody(const std::string& path) const {
        auto all = seen(path);
        return all.empty() ? json() : json::parse(all.back().body);
    }
};

TEST_F(KBChatRequestsWireTest, PathsAndBodies) {
    // Request ids come from the clock: 250 ms into the virtual day.
    platform::testing::advance(0.25);
    // The id is "ios" followed by the clock in milliseconds; the advance of 0.25 s supplies the
    // final 250. The envelopes in the table are built before the first post, so they carry this
    // same id even if waiting for replies moves the clock.
    const std::string rid = "ios1768442400250";
    EXPECT_EQ(KBChatRequestId(), rid);

    // `parameters` is what the caller hands to `post`, and `body` is what the server must have
    // received, so a row pins any wrapping done on the way.
    struct Case {
        const char* name;
        Ref<RXPostRequest> request;
        JsonValue parameters;
        const char* path;
        json body;
    };
    // The send check carries only `d`, with no `p` or `r`. Both recalls carry all three, and `p`
    // repeats the last part of the path. Only the administrator's recall names the sender.
    const Case cases[] = {
        {"allow send: wrapped in d", alloc<KBAllowSend>(), KBAllowSend::parametersFor("r1"),
         "/api/srvc/v1/allowSend", json{{"d", {{"chatroom", "r1"}}}}},
        {"own recall: the envelope as is, no sender", alloc<KBMsgRecall>(),
         KBMsgRecall::envelopeFor("r1", "42"), "/api/srvc/v1/msgRecall",
         json{{"p", "msgRecall"}, {"d", {{"chatroom", "r1"}, {"msg_id", "42"}}}, {"r", rid}}},
        {"administrator's recall: with the sender, same folder", alloc<KBMsgRecallByAdmin>(),
         KBMsgRecallByAdmin::envelopeFor("2000000001", "43", "10000002"),
         "/api/srvc/v1/msgRecallByAdmin",
         json{{"p", "msgRecallByAdmin"},
              {"d", {{"chatroom", "2000000001"}, {"msg_id", "43"}, {"sender", "10000002"}}},
              {"r", rid}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new outcome for each row, so a reply to an earlier request cannot satisfy the wait for
        // this one.
        apitest::Outcome outcome;
        c.request->post(c.parameters, outcome.completion());
        ASSERT_TRUE(wait(outcome));
        // The bodies are compared as parsed json, so key order and spacing on the wire do not
        // matter, but a missing or extra key fails.
        EXPECT_EQ(lastBody(c.path), c.body);
        auto reply = outcome.record<RXJSONResponse>();
        ASSERT_TRUE(reply);
    }
    // The action has no leading "/", yet the loop above found the request under the path that has
    // one.
    EXPECT_EQ(alloc<KBMsgRecallByAdmin>()->action(), "api/srvc/v1/msgRecallByAdmin");
}

// A refusal by the service still completes with an `RXJSONResponse`: callers must look at `s` to
// tell it from success, and `m` holds the reason word.
TEST_F(KBChatRequestsWireTest, ARefusalArrivesAsAValueWithItsCodeWord) {
    apitest::Outcome outcome;
    alloc<KBAllowSend>()->post(KBAllowSend::parametersFor("r1"), outcome.completion());
    ASSERT_TRUE(wait(outcome));
    auto reply = outcome.record<RXJSONResponse>();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->s, "-1");
    EXPECT_EQ(reply->m, "noFriend");
}

// Against the local service host: Alice and Bob are friends with one
// message each in their room; Carol is not Alice's friend; Alice owns the
// group, where Bob wrote once.
class KBChatRequestsDevhostTest : public devhost::testing::DevhostTest {
  protected:
    // The order matters: the seed must be complete before the host starts, the port is known only
    // once it runs, and the session token is made inside the host before the client can take it.
    void SetUp() override {
        auto seed = devhost::testing::smallSeed();
        // One entry for the pair is enough for Alice to write to Bob. Carol, 10000003, appears in
        // no entry, which is what makes her a stranger in the send test.
        seed["friends"] = json::array({{{"a", "10000001"}, {"b", "10000002"}}});
        // Each message has its own text, because the tests find its id by that text. A private
        // room is seeded by its two members, a group by its room id.
        seed["messages"] = json::array({{{"private", {"10000001", "10000002"}},
                                         {"sender", "10000001"},
                                         {"msg", "mine"},
                                         {"age_ms", 1000}},
                                        {{"private", {"10000001", "10000002"}},
                                         {"sender", "10000002"},
                                         {"msg", "his"},
                                         {"age_ms", 500}},
                                        {{"chatroom", "2000000001"},
                                         {"sender", "10000002"},
                                         {"msg", "in the group"},
                                         {"age_ms", 500}}});
        startWith(seed);
        const std::string host = "http://127.0.0.1:" + std::to_string(server_->port());
        // The last argument, 1, replaces a value already in the environment, so requests go to
        // this host's port and not to one set earlier.
        setenv("PHONECLIENT_API_HOST", host.c_str(), 1);
        setenv(RXTransportSettings::kRandomEnv, devhost::testing::kRandom, 1);
        std::string token;
        // The session belongs to 10000001, so once the token is stored below, the host treats the
        // requests of these tests as Alice's.
        server_->withState(
            [&](devhost::State& st) { token = st.createSession("10000001", std::nullopt).token; });
        RXLogonSingleton::shared()->setToken(token);
    }
    // Sends a request and waits for its completion. The wait is checked with EXPECT because
    // gtest's ASSERT macros cannot be used in a function that returns a value; callers therefore
    // assert the returned reply before reading it.
    Ref<RXJSONResponse> post(const Ref<RXPostRequest>& request, const JsonValue& parameters) {
        apitest::Outcome outcome;
        request->post(parameters, outcome.completion());
        EXPECT_TRUE(platform::testing::waitFor([&] { return outcome.calls > 0; }));
        return outcome.record<RXJSONResponse>();
    }
    // The stored message `id` of `room`: its deletion mark and who made it.
    std::pair<std::string, std::string> recallMark(const std::string& room, int64_t id) {
        // Stays a pair of empty strings if the message is not recalled or the id is not in the
        // room.
        std::pair<std::string, std::string> mark;
        server_->withState([&](devhost::State& st) {
            for (const auto& m : st.rooms[room].messages)
                if (int64_t(m.msg_id) == id) mark = {m.del, m.del_by};
        });
        return mark;
    }
    // Looks up the id the host gave a seeded message. The result is 0 if no text matches, and the
    // last match if several do.
    int64_t idOf(const std::string& room, const std::string& text) {
        int64_t id = 0;
        server_->withState([&](devhost::State& st) {
            for (const auto& m : st.rooms[room].messages)
                if (m.msg == text) id = int64_t(m.msg_id);
        });
        return id;
    }
    // As a member it is built before `SetUp` runs, so the token stored there lands in this
    // harness's runtime.
    platform::testing::Harness harness;
    // A private room's id is its two members' ids joined: 10000001 followed by 10000002.
    const std::string privateRoom = "1000000110000002";
    const std::string group = "2000000001";
};

// Room 1000000110000003 joins Alice's and Carol's ids. They have no friend entry, so the host
// refuses, while the group passes without any friendship being looked for in the seed.
TEST_F(KBChatRequestsDevhostTest, TheSendGateAllowsAFriendAndRefusesAStranger) {
    struct Case {
        const char* room;
        const char* s;
        const char* m;
    };
    const Case cases[] = {
        {"1000000110000002", "1", ""},
        {"1000000110000003", "-1", "noFriend"},
        {"2000000001", "1", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.room);
        auto reply = post(alloc<KBAllowSend>(), KBAllowSend::parametersFor(c.room));
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->s, c.s);
        // The first character tells the cases apart: "-1" starts with "-", so its reason word is
        // compared; for "1" the word is not checked.
        if (*c.s != '1') {
            EXPECT_EQ(reply->m, c.m);
        }
    }
}

TEST_F(KBChatRequestsDevhostTest, RecallsReachTheHostAndOnlyTheirOwnMessage) {
    const int64_t mine = idOf(privateRoom, "mine"), his = idOf(privateRoom, "his"),
                  inGroup = idOf(group, "in the group");
    // An id of 0 would mean that the seeded message was not found.
    ASSERT_GT(mine, 0);

    // Someone else's message cannot be recalled as one's own.
    auto refused =
        post(alloc<KBMsgRecall>(), KBMsgRecall::envelopeFor(privateRoom, std::to_string(his)));
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->s, "-1");
    // The reply alone does not prove that nothing happened, so the host's own record is read too:
    // his message must carry no deletion mark.
    EXPECT_EQ(recallMark(privateRoom, his).first, "");

    auto own =
        post(alloc<KBMsgRecall>(), KBMsgRecall::envelopeFor(privateRoom, std::to_string(mine)));
    ASSERT_TRUE(own);
    EXPECT_EQ(own->s, "1");
    // The mark is "1" and the second value is the user who recalled it, here Alice, who is also
    // the sender.
    EXPECT_EQ(recallMark(privateRoom, mine),
              std::make_pair(std::string("1"), std::string("10000001")));

    // The owner recalls Bob's group message; the path without its leading
    // "/" reaches the same folder.
    auto admin = post(alloc<KBMsgRecallByAdmin>(),
                      KBMsgRecallByAdmin::envelopeFor(group, std::to_string(inGroup), "10000002"));
    ASSERT_TRUE(admin);
    EXPECT_EQ(admin->s, "1");
    // Bob wrote this message, but the session is Alice's: the recall by the group's owner succeeds
    // where the plain recall of his private message was refused.
    EXPECT_EQ(recallMark(group, inGroup).first, "1");
}

}  // namespace
