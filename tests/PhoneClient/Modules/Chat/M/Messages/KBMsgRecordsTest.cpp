/*
 * Checks the records and requests that carry messages to and from the service. Frames are parsed
 * into KBMsgListItemModel by field name, and list replies map their "d" array into rows of such
 * records. The request classes are tested for path, reply class and parameters, without any
 * network call. The unread list also closes a loop: a reply saved to disk is read back, and its
 * "t" becomes the "time" of the next request.
 */
#include <gtest/gtest.h>

#include "PhoneClient/Modules/Chat/M/Messages/KBMsgRequests.h"
#include "Testing/Harness.h"
#include "Vessa/JSON/JSON.h"

namespace {

TEST(KBMsgListItemModelTest, FramesMapFieldByFieldName) {
    auto r = KBMsgListItemModel::configJson(
        R"({"msg_id":"42","sender":"u1","msg":"hello","time":1768442400123,"msg_type":"msg",)"
        R"("chatroom":"u1_u2","at_uids":["u2"],"t":17,"state":"47","extra":"ignored"})");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->msg_id, "42");
    EXPECT_EQ(r->uniqueID(), "42");
    EXPECT_EQ(r->sender, "u1");
    EXPECT_EQ(r->msg, "hello");
    EXPECT_EQ(r->time, 1768442400123.0);
    EXPECT_EQ(r->chatroom, "u1_u2");
    // The list of mentioned ids is kept as a JSON value and is not turned into a list of strings.
    EXPECT_EQ(r->at_uids, JsonValue::array({"u2"}));
    EXPECT_EQ(r->t, 17.0);
    EXPECT_EQ(r->state, "47");
    EXPECT_FALSE(r->p);  // no "p": an ordinary chat message
}

TEST(KBMsgListItemModelTest, NoticeAndOddFrames) {
    struct Case {
        const char* name;
        const char* text;
        bool maps;
    };
    // Only a JSON object maps. An empty object is enough, since every field may be absent, so a
    // non-null record does not promise that it has an id.
    const Case cases[] = {
        {"not JSON", "hello", false},
        {"an array", "[1,2]", false},
        {"empty", "", false},
        {"empty object", "{}", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(KBMsgListItemModel::configJson(c.text) != nullptr, c.maps);
    }

    auto notice = KBMsgListItemModel::configJson(
        R"({"p":"server_noti","api":"friend_updated","d":[{"user_id":"u3"}]})");
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->p, "server_noti");
    EXPECT_EQ(notice->api, "friend_updated");
    EXPECT_TRUE(notice->d.is_array());

    // A field of the wrong JSON type reads as absent; the rest still maps.
    auto odd = KBMsgListItemModel::configJson(
        R"({"msg_id":{"x":1},"sender":"u1","time":"soon","chatroom":["r"]})");
    ASSERT_TRUE(odd);
    EXPECT_FALSE(odd->msg_id);
    EXPECT_FALSE(odd->chatroom);
    EXPECT_FALSE(odd->time);
    EXPECT_EQ(odd->sender, "u1");
}

TEST(KBMsgRequestsTest, PathsAndReplyClasses) {
    EXPECT_EQ(alloc<KBUnreadListGetReuqest>()->action(), "/api/srvc/v2/unreadListGet");
    EXPECT_EQ(alloc<KBMsgListGetReuqest>()->action(), "/api/srvc/v2/msgListGet");
    EXPECT_EQ(alloc<KBMsgSendReuqest>()->action(), "/api/srvc/v2/msgSend");
    EXPECT_EQ(alloc<KBMsgReadReuqest>()->action(), "/api/srvc/v1/msgRead");
    // The reply class is compared by the address of its class info, so it has to be that very
    // class.
    EXPECT_EQ(alloc<KBUnreadListGetReuqest>()->responseClass(), &KBUnreadListGetModel::classInfo());
    EXPECT_EQ(alloc<KBMsgListGetReuqest>()->responseClass(), &KBMsgListGetModel::classInfo());
    EXPECT_EQ(alloc<KBMsgSendReuqest>()->responseClass(), &RXJSONResponse::classInfo());
}

TEST(KBMsgRequestsTest, HistoryAsksForTheNextMessageId) {
    struct Case {
        std::optional<std::string> latest;
        const char* expected;
    };
    // The request asks for the message after the latest one known, so "41" becomes "42", and with
    // no id or an empty one it starts at "1". The last row is 2^53 + 1, which a double cannot
    // hold, so the step up has to be done in integers. The id travels as text.
    const Case cases[] = {
        {"41", "42"},
        {std::nullopt, "1"},
        {"", "1"},
        {"2147483647", "2147483648"},  // past 32 bits, no wrap
        {"9007199254740993", "9007199254740994"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        JsonValue params = KBMsgListGetReuqest::parametersFor("room_1", c.latest);
        // The parameters are wrapped under "d" before they are posted.
        EXPECT_EQ(RXPostRequest::envelope(params),
                  (JsonValue{{"d", {{"chatroom", "room_1"}, {"msg_id", c.expected}}}}));
    }
}

TEST(KBMsgRequestsTest, UnreadSyncSendsTheCachedReplyTime) {
    platform::testing::Harness harness;
    ASSERT_FALSE(KBUnreadListGetModel::getMsg());
    // With nothing cached the pointer is null, and the parameters must be an empty object without
    // a "time" key.
    EXPECT_EQ(KBUnreadListGetReuqest::parametersFor(KBUnreadListGetModel::getMsg().get()),
              JsonValue::object());

    // "t" (…999) differs from the row's own time (…000) on purpose: the request at the end must
    // send the reply's time, not that of a message.
    auto reply = RXJSONModel::modelWithDictionary<KBUnreadListGetModel>(JSON::parse(R"({
        "s":"1","m":"ok","t":"1768442400999",
        "d":[{"chatroom":"u1_u2","unread":"3","msg_id":"9","time":1768442400000,
              "mapping_key":"u2","uuid":"skip-1","msg_type":"msg"}]})")
                                                                            .value());
    ASSERT_TRUE(reply);
    ASSERT_EQ(reply->unreadList.size(), 1u);
    EXPECT_EQ(reply->unreadList[0]->unread, "3");
    EXPECT_EQ(reply->unreadList[0]->mapping_key, "u2");
    reply->saveToDisk();

    // Read back from the store, not from the reply object above, so the rows and the time must
    // both have survived the saving.
    auto cached = KBUnreadListGetModel::getMsg();
    ASSERT_TRUE(cached);
    ASSERT_EQ(cached->unreadList.size(), 1u);
    EXPECT_EQ(cached->unreadList[0]->chatroom, "u1_u2");
    EXPECT_EQ(KBUnreadListGetReuqest::parametersFor(cached.get()),
              (JsonValue{{"time", "1768442400999"}}));
}

TEST(KBMsgRequestsTest, HistoryReplyMapsRowsFromD) {
    auto reply = RXJSONModel::modelWithDictionary<KBMsgListGetModel>(
        JSON::parse(R"({"s":"1","m":"","d":[{"msg_id":"1","msg":"a"},{"msg_id":"2"}]})").value());
    ASSERT_TRUE(reply);
    // The second row has no "msg" and still counts; a missing field does not drop a row.
    ASSERT_EQ(reply->dataAr.size(), 2u);
    EXPECT_EQ(reply->dataAr[1]->msg_id, "2");
}

}  // namespace
