// The bodies of single and mass sends: content per message kind (and none
// for the kinds that cannot be forwarded), share content, the uuid forms with
// their never-repeating stamp, and the envelope going out unchanged.
#include "PhoneClient/Modules/Chat/M/Send/KBMassSendEnvelope.h"

#include <gtest/gtest.h>

#include <set>
#include <nlohmann/json.hpp>

#include "PhoneClient/Modules/Chat/M/Messages/KBChatBaseMessage.h"
#include "PhoneClient/Modules/Chat/M/Send/KBMassSendRequests.h"
#include "Vessa/Networking/Profile/ApiServerFixture.h"

namespace {

using nlohmann::json;

// Builds a finished message sent by the user. Content defaults to empty because kinds such as the
// card or image are filled in through their own fields afterwards.
Ref<KBChatBaseMessage> messageOf(uint64_t type, const std::string& content = "") {
    return KBChatBaseMessage::initWithContent(content, type, KBChatMessageStateDone,
                                              KBChatMessageOwnerSelf);
}

// The content a plain text message is expected to give. The tests use it both as the expected
// result of KBSendContent and as ready input for the envelope builders.
JsonValue text(const std::string& t) {
    return JsonValue{{"msg", t}, {"msg_type", "msg"}};
}

TEST(KBMassSendEnvelope, ContentComesFromTheMessageOrNotAtAll) {
    auto card = messageOf(KBChatMessageTypeNameCard);
    // The msg value is JSON written out as a string, not a nested object, so its inner quotes are
    // escaped here.
    card->nameCardDic = JsonValue{{"msg_type", "friendCard"}, {"msg", "{\"user_id\":\"1\"}"}};
    auto image = messageOf(KBChatMessageTypeImage);
    image->fileKey = "k1";
    image->width = 10.0;
    image->height = 20.0;
    struct Case {
        const char* name;
        Ref<KBChatBaseMessage> message;
        // An empty optional means the kind must yield no content at all. That is different from
        // content with an empty msg.
        std::optional<JsonValue> content;
    };
    const Case cases[] = {
        {"text", messageOf(KBChatMessageTypeText, "你好"), text("你好")},
        {"card with its dictionary", card, card->nameCardDic},
        {"card without one", messageOf(KBChatMessageTypeNameCard), std::nullopt},
        {"red packet", messageOf(KBChatMessageTypeRedPacket), std::nullopt},
        {"transfer", messageOf(KBChatMessageTypeTransfer), std::nullopt},
        {"plan", messageOf(KBChatMessageTypePlan), std::nullopt},
        {"shared slip", messageOf(KBChatMessageTypeShareSlip), std::nullopt},
        {"report", messageOf(KBChatMessageTypeShareReport), std::nullopt},
    };
    for (const Case& c : cases) {
        // Comparing the optionals checks presence and value together. A kind that wrongly gave
        // content would fail against nullopt, just as a wrong text would fail.
        EXPECT_EQ(KBSendContent(*c.message), c.content) << c.name;
    }
    auto content = KBSendContent(*image);
    ASSERT_TRUE(content);
    EXPECT_EQ((*content)["msg_type"], "img");
    // An image's msg is itself JSON text, so it has to be parsed a second time before src can be
    // compared with the file key.
    EXPECT_EQ(json::parse((*content)["msg"].get<std::string>())["src"], "k1");
}

TEST(KBMassSendEnvelope, ShareContentIsTheCompactTextOfAnObjectUpTo64KiB) {
    JsonValue page{{"title", "活动"}, {"url", "https://example.invalid/a?b=1"}};
    auto share = KBShareContent(page);
    ASSERT_TRUE(share);
    EXPECT_EQ(*share,
              (JsonValue{{"msg", R"({"title":"活动","url":"https://example.invalid/a?b=1"})"},
                         {"msg_type", "share"}}));

    // The limit counts the compact text: {"a":"…"} is 8 characters around the value.
    JsonValue atLimit{{"a", std::string((64u << 10) - 8, 'x')}};
    // 64 << 10 is 65536. The value above has 65528 characters and makes a text of exactly 65536,
    // which passes. This one has 65529 and makes 65537, one too many.
    JsonValue overLimit{{"a", std::string((64u << 10) - 7, 'x')}};
    EXPECT_TRUE(KBShareContent(atLimit));
    EXPECT_FALSE(KBShareContent(overLimit));
    // Null, a string and an array are all valid JSON but not objects, so each must be refused
    // whatever its size.
    for (const JsonValue& notAnObject : {JsonValue(), JsonValue("text"), JsonValue::array({1})})
        EXPECT_FALSE(KBShareContent(notAnObject)) << notAnObject.dump();
}

TEST(KBMassSendEnvelope, EnvelopesPerKindRepeatTheUuidAsR) {
    // The stamp is passed in rather than read from the clock, which lets the table spell out whole
    // uuids. List sends expect "ios" plus the stamp, while the all and tag sends expect "skipios"
    // plus the stamp.
    const int64_t stamp = 1767225600123;
    struct Case {
        const char* name;
        JsonValue content;
        KBMassSendTarget target;
        JsonValue body;
    };
    // The last number of the target decides the type of a send to all: 1 gives "friend", while 2
    // and the unknown 7 both give "group". List and tag sends carry no type key. The case with
    // empty content shows that the envelope adds its own keys without needing msg or msg_type.
    const Case cases[] = {
        {"list",
         text("hi"),
         {KBMassSendKind::ByList, {"1000000110000002", "2000000001"}, 0},
         {{"d",
           {{"msg", "hi"},
            {"msg_type", "msg"},
            {"chatrooms", {"1000000110000002", "2000000001"}},
            {"uuid", "ios1767225600123"}}},
          {"p", "msgSendByList"},
          {"r", "ios1767225600123"}}},
        {"all friends",
         text("hi"),
         {KBMassSendKind::All, {}, 1},
         {{"d",
           {{"msg", "hi"},
            {"msg_type", "msg"},
            {"uuid", "skipios1767225600123"},
            {"type", "friend"}}},
          {"p", "msgSendAll"},
          {"r", "skipios1767225600123"}}},
        {"all groups",
         text("hi"),
         {KBMassSendKind::All, {}, 2},
         {{"d",
           {{"msg", "hi"},
            {"msg_type", "msg"},
            {"uuid", "skipios1767225600123"},
            {"type", "group"}}},
          {"p", "msgSendAll"},
          {"r", "skipios1767225600123"}}},
        {"any other kind is a group send",
         JsonValue::object(),
         {KBMassSendKind::All, {}, 7},
         {{"d", {{"uuid", "skipios1767225600123"}, {"type", "group"}}},
          {"p", "msgSendAll"},
          {"r", "skipios1767225600123"}}},
        {"tags",
         text("hi"),
         {KBMassSendKind::ByTagIDs, {"t1", "t2"}, 0},
         {{"d",
           {{"msg", "hi"},
            {"msg_type", "msg"},
            {"tag_ids", {"t1", "t2"}},
            {"uuid", "skipios1767225600123"}}},
          {"p", "msgSendByTagIDs"},
          {"r", "skipios1767225600123"}}},
    };
    for (const Case& c : cases) {
        KBSendBody b = KBMassSendEnvelope(c.content, c.target, stamp);
        EXPECT_EQ(b.body, c.body) << c.name;
        EXPECT_EQ(b.body["r"], b.body["d"]["uuid"]) << c.name;
        // The uuid returned beside the body must be the one inside it, because a caller that keeps
        // b.uuid can match a send only if both are equal.
        EXPECT_EQ(b.uuid, b.body["r"]) << c.name;
    }

    // A single send puts the room between prefix and stamp: "ios", then 1000000110000002, then
    // 1767225600123. Its body holds only d, without the p and r of the mass sends.
    KBSendBody single = KBSingleSendBody(text("hi"), "1000000110000002", stamp);
    EXPECT_EQ(single.uuid, "ios10000001100000021767225600123");
    EXPECT_EQ(single.body, (JsonValue{{"d",
                                       {{"msg", "hi"},
                                        {"msg_type", "msg"},
                                        {"chatroom", "1000000110000002"},
                                        {"uuid", single.uuid}}}}));
}

TEST(KBMassSendEnvelope, StampsNeverRepeatEvenWithinOneMillisecond) {
    const int64_t t = 4102444800000;  // later than any stamp handed out before
    // Each result is the requested time or one more than the last stamp, whichever is larger. With
    // t taken, the second call gives t + 1, the call for t - 5 gives t + 2, and t + 100 is ahead
    // of them all and comes back as asked.
    const int64_t a = KBSendStamp::nextAfter(t);
    const int64_t b = KBSendStamp::nextAfter(t);
    const int64_t c = KBSendStamp::nextAfter(t - 5);  // the clock went back
    const int64_t d = KBSendStamp::nextAfter(t + 100);
    EXPECT_EQ(a, t);
    EXPECT_EQ(b, t + 1);
    EXPECT_EQ(c, t + 2);
    EXPECT_EQ(d, t + 100);
    // From the real clock too: a burst gives distinct, rising stamps.
    std::set<int64_t> seen;
    // This first stamp serves only as the lower bound for the loop and is not put into the set, so
    // the set must end up with exactly the 1000 stamps of the loop.
    int64_t last = KBSendStamp::next();
    for (int i = 0; i < 1000; ++i) {
        const int64_t s = KBSendStamp::next();
        EXPECT_GT(s, last);
        last = s;
        seen.insert(s);
    }
    EXPECT_EQ(seen.size(), 1000u);
    EXPECT_EQ(KBSendStamp::text(1767225600123), "1767225600123");
}

// Adds nothing to the server fixture. It only gives these tests a suite name of their own.
class KBMassSendRequestsTest : public apitest::ApiServerTest {};

TEST_F(KBMassSendRequestsTest, EachCallPostsTheEnvelopeUnchangedToItsPath) {
    signIn();
    struct Case {
        Ref<RXJSONPostReuqest> request;
        std::string path;
    };
    const Case cases[] = {
        {alloc<KBMsgSendByList>(), "/api/srvc/v2/msgSendByList"},
        {alloc<KBMsgSendAll>(), "/api/srvc/v2/msgSendAll"},
        {alloc<KBMsgSendByTagIDs>(), "/api/srvc/v2/msgSendByTagIDs"},
        {alloc<KBMsgSendByG>(), "/api/srvc/v2/msgSendByG"},
    };
    for (const Case& c : cases) {
        server.route(c.path, apitest::jsonReply(R"({"s":"1","m":"success","d":{"not_allow":[]}})"));
        // The same list envelope goes to all four requests although its p fits only the first.
        // This shows that the path comes from the request class and that the body is not rewritten
        // on the way. The stamp 5 is arbitrary.
        KBSendBody b = KBMassSendEnvelope(text("x"), {KBMassSendKind::ByList, {"r1"}, 0}, 5);
        apitest::Outcome done;
        c.request->post(b.body, done.completion());
        // The post finishes through its completion, so the recorded requests may be read only
        // after this wait. The reply route has to be set before posting.
        ASSERT_TRUE(wait(done)) << c.path;
        auto seen = this->seen(c.path);
        ASSERT_EQ(seen.size(), 1u) << c.path;
        // Both sides are parsed before comparing, so differences in spacing or key order do not
        // count, only the values.
        EXPECT_EQ(json::parse(seen[0].body), json::parse(b.body.dump())) << c.path;
        EXPECT_EQ(c.request->responseClass(), &RXJSONResponse::classInfo());
    }
}

}  // namespace
