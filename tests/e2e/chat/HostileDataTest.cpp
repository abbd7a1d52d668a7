// What the host sends in a shape the engine does not expect, through the real
// socket and the real requests: sync replies whose fields have the wrong
// JSON type, and pushed frames whose keys or lists are not what they should
// be. Nothing throws, nothing bad is stored or announced, and a frame that
// reaches a checked read leaves that read's error entry in the log.
#include <algorithm>
#include <optional>

#include "Foundation/NSNotificationCenter.h"
#include "PhoneClient/Modules/Chat/M/Conversations/KBChatManager.h"
#include "PhoneClient/Modules/Chat/M/Conversations/KBChatSync.h"
#include "PhoneClient/Modules/Chat/M/Conversations/KBMSGConversation.h"
#include "PhoneClient/Modules/Chat/M/Messages/KBMsgSyncModels.h"
#include "PhoneClient/Modules/Chat/M/Socket/KBMessageFrames.h"
#include "tests/e2e/chat/ChatE2EFixture.h"

namespace chate2e {
namespace {

using devhost::Json;
using platform::testing::waitFor;

class HostileDataTest : public ChatE2ETest {
  protected:
    // Makes the next reply of `path` the given body instead of the real one.
    void nextReplyIs(const std::string& path, const Json& action) {
        auto r = control("/__dev/fault",
                         Json{{"match", {{"path", path}}}, {"count", 1}, {"action", action}});
        ASSERT_TRUE(r.value("ok", false)) << r.dump();
    }

    // Runs a synchronisation to its end; its outcome, or nullopt when the
    // completion never ran.
    template <class Start>
    static std::optional<bool> outcomeOf(Start start) {
        auto outcome = std::make_shared<std::optional<bool>>();
        start([outcome](bool ok) { *outcome = ok; });
        if (!waitFor([outcome] { return outcome->has_value(); })) return std::nullopt;
        return *outcome;
    }

    bool hasError(const std::string& text) const {
        const auto errors = logs_.texts(kits::LogFlag::Error);
        return std::find(errors.begin(), errors.end(), text) != errors.end();
    }
};

// Each reply fails to map as a whole: the synchronisation reports failure,
// no conversation or message row appears, and the cached unread reply (its
// "t" drives the next request) stays as it was.
TEST_F(HostileDataTest, SyncRepliesOfTheWrongShapeStoreNothing) {
    struct Case {
        const char* what;
        const char* path;
        Json action;
    } cases[] = {
        {"unread list as text",
         "/api/srvc/v2/unreadListGet",
         {{"reply", {{"s", "1"}, {"m", ""}, {"t", "99"}, {"d", "rows"}}}}},
        {"unread list as one object",
         "/api/srvc/v2/unreadListGet",
         {{"reply", {{"s", "1"}, {"m", ""}, {"t", "99"}, {"d", {{"chatroom", kAliceBob}}}}}}},
        {"unread rows that are not objects",
         "/api/srvc/v2/unreadListGet",
         {{"reply", {{"s", "1"}, {"m", ""}, {"t", "99"}, {"d", Json::array({1, "x", nullptr})}}}}},
        {"unread row whose room is an object",
         "/api/srvc/v2/unreadListGet",
         {{"reply",
           {{"s", "1"},
            {"m", ""},
            {"t", "99"},
            {"d", Json::array({{{"chatroom", {{"id", kAliceBob}}}, {"unread", "1"}}})}}}}},
        {"status as an object",
         "/api/srvc/v2/unreadListGet",
         {{"reply", {{"s", {{"code", "1"}}}, {"m", ""}, {"t", "99"}, {"d", Json::array()}}}}},
        {"unread reply that is a list", "/api/srvc/v2/unreadListGet", {{"raw_body", "[1,2]"}}},
        {"history as one object",
         "/api/srvc/v2/msgListGet",
         {{"reply", {{"s", "1"}, {"m", ""}, {"d", {{"msg_id", "5"}, {"chatroom", kAliceBob}}}}}}},
        {"history rows that are lists",
         "/api/srvc/v2/msgListGet",
         {{"reply", {{"s", "1"}, {"m", ""}, {"d", Json::array({Json::array({"5"})})}}}}},
        {"history row whose id is an object",
         "/api/srvc/v2/msgListGet",
         {{"reply",
           {{"s", "1"},
            {"m", ""},
            {"d", Json::array({{{"msg_id", {{"n", 5}}},
                                {"chatroom", kAliceBob},
                                {"msg", "x"},
                                {"msg_type", "msg"}}})}}}}},
        {"history reply that is text", "/api/srvc/v2/msgListGet", {{"raw_body", "\"rows\""}}},
    };
    auto conversation = KBMSGConversation::conversationWithTarget(kAliceBob);
    ASSERT_TRUE(conversation);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        nextReplyIs(c.path, c.action);
        std::optional<bool> ok;
        if (std::string(c.path) == "/api/srvc/v2/unreadListGet") {
            EXPECT_NO_THROW(ok = outcomeOf([](auto done) { KBChatSync::syncUnread(done); }));
        } else {
            EXPECT_NO_THROW(
                ok = outcomeOf([&](auto done) { KBChatSync::syncHistory(conversation, done); }));
        }
        EXPECT_EQ(ok, std::optional<bool>(false));
        EXPECT_TRUE(KBChatManager::sharedManager()->conversations().empty());
        EXPECT_TRUE(rows(kAliceBob).empty());
        EXPECT_FALSE(KBUnreadListGetModel::getMsg());
    }

    // The real replies still go through afterwards.
    auto reply = bobSends(kAliceBob, "msg", "after the noise");
    ASSERT_EQ(reply.value("s", ""), "1") << reply.dump();
    EXPECT_EQ(outcomeOf([](auto done) { KBChatSync::syncUnread(done); }), std::optional(true));
    EXPECT_FALSE(KBChatManager::sharedManager()->conversations().empty());
}

// Pushed frames of the wrong shape, then one real message: the real one is
// handled after them (one socket keeps the order), so by then every frame
// before it has been answered.
TEST_F(HostileDataTest, PushedFramesOfTheWrongShapeAreAnsweredByTheCheckedReads) {
    std::vector<std::string> posted;
    std::vector<NotificationToken> observers;
    for (const char* name : {kFriendUpdated, kChangeFriends, kChangeGroup})
        observers.push_back(NSNotificationCenter::defaultCenter()->addObserverForName(
            name, nullptr, nullptr, [&](const NSNotification& n) { posted.push_back(n.name); }));

    const Json notice{{"p", "msgSend"}, {"msg_id", "900002"},   {"chatroom", kGroup},
                      {"sender", kBob}, {"msg_type", "notice"}, {"msg", "[\"alreadyFriends\"]"}};
    const Json frames[] = {
        "[1,2,3]",
        "not json",
        Json{{"p", "server_noti"}, {"api", "friend_updated"}, {"d", Json::array()}},
        Json{{"p", "server_noti"}, {"api", "friend_updated"}, {"d", {{"uid", kBob}}}},
        Json{{"p", "msgSend"},
             {"msg_id", "900001"},
             {"chatroom", {{"id", kAliceBob}}},
             {"sender", kBob},
             {"msg_type", "msg"},
             {"msg", "x"}},
        Json{{"p", Json::array({"msgSend"})},
             {"msg_id", Json::array({"900003"})},
             {"chatroom", kAliceBob}},
        notice,
    };
    for (const auto& f : frames) {
        const Json body = f.is_string() ? Json{{"user_id", kAlice}, {"raw", f}}
                                        : Json{{"user_id", kAlice}, {"raw", f.dump()}};
        auto pushed = control("/__dev/ws/push", body);
        ASSERT_EQ(pushed.value("sockets", 0), 1) << pushed.dump();
    }
    auto reply = bobSends(kAliceBob, "msg", "real");
    ASSERT_EQ(reply.value("s", ""), "1") << reply.dump();
    ASSERT_TRUE(waitFor([&] { return rows(kAliceBob).size() == 1; }));

    // Only the real message is in the pair's table; the notice, whose body is
    // a list, is stored as any notice but asks for no list refresh.
    EXPECT_EQ(rows(kAliceBob).front()->msg, "real");
    const auto group = rows(kGroup);
    ASSERT_EQ(group.size(), 1u);
    EXPECT_EQ(group.front()->msg_id, "900002");
    EXPECT_TRUE(posted.empty());

    EXPECT_TRUE(hasError("NSArray invalid index:[0]"));
    EXPECT_TRUE(hasError("[NSDictionary objectAtIndex:]"));
    EXPECT_TRUE(hasError("[NSArray objectForKey:]"));
}

}  // namespace
}  // namespace chate2e
