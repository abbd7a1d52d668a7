/*
 * Builds wire-style records by hand and checks what KBChatinfoData turns them into. A Rec lists
 * one record's values, record() copies them into a KBMsgListItemModel, and convert() hands that
 * model, a room and a FakeContext to cofigMessageForModel; a null result means the record is not
 * shown in the chat. The tables then compare display types, texts, names, media fields and recall
 * notices. Wire type names and one-line summaries are tested through configMsgType, which needs no
 * room or context. Each conversion builds its own record and context, so no case depends on an
 * earlier one.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <map>

#include "Kits/Logging/LogCapture.h"
#include "PhoneClient/Modules/Chat/M/Messages/KBChatContext.h"
#include "PhoneClient/Modules/Chat/M/Messages/KBChatinfoData.h"
#include "Testing/Harness.h"

namespace {

// The signed-in user "me" (named "Me"), one friend "f1" with an alias, and
// a group in which "g1" and "g2" are known members.
class FakeContext : public KBChatContext {
  public:
    std::string ownUserId() const override { return "me"; }
    std::string ownUserName() const override { return "Me"; }
    std::string apiHost() const override { return "https://api.test"; }
    // "f1" has both names, so the alias must win; "f2" has an empty alias, which must count as no
    // alias. Other ids give nullopt, which leaves the name carried by the record.
    std::optional<FriendNames> friendFor(const std::string& id) const override {
        if (id == "f1") return FriendNames{"Alias1", "Name1"};
        if (id == "f2") return FriendNames{"", "Name2"};
        return std::nullopt;
    }
    // An id outside the map gives an empty string, not an error. "me" is listed as "MeInGroup"
    // although an own message in the group is expected to show "Me", which proves that the own
    // name does not come from this lookup.
    std::string groupUserName(const std::string& id) const override {
        static const std::map<std::string, std::string> names{
            {"g1", "Gina"}, {"g2", "Gus"}, {"me", "MeInGroup"}};
        auto it = names.find(id);
        return it == names.end() ? "" : it->second;
    }
    // The empty level of "g2" checks the fallback: the role then stays "member", the value
    // record() put in.
    std::string groupUserLevel(const std::string& id) const override {
        return id == "g1" ? "admin" : "";
    }
};

// The second value tells the two kinds of room apart: 1 for one-to-one, 2 for a group. It decides
// whether names come from friendFor or from groupUserName.
const KBChatRoomInfo kSingle{"me_f1", 1};
const KBChatRoomInfo kGroup{"grp9", 2};

// The tables fill this by position, so the order of the fields matters: in {"red", "{}", "f1", "",
// "", "", "47"} the seventh value is the state. All members are strings, so swapping two of them
// would still compile and quietly change what the rows test.
struct Rec {
    std::string type;
    std::string msg;
    std::string sender = "f1";
    std::string p;
    std::string del;
    std::string delBy;
    std::string state;
    std::string name = "WireName";
};

// An empty string in type, p, del, delBy or state leaves the model's field unset, which is how a
// row expresses an absent wire field. The message text, sender and name are set even when empty.
Ref<KBMsgListItemModel> record(const Rec& r) {
    auto m = alloc<KBMsgListItemModel>();
    m->msg_id = "77";
    m->sender = r.sender;
    m->msg = r.msg;
    if (!r.type.empty()) m->msg_type = r.type;
    if (!r.p.empty()) m->p = r.p;
    if (!r.del.empty()) m->del = r.del;
    if (!r.delBy.empty()) m->del_by = r.delBy;
    if (!r.state.empty()) m->state = r.state;
    m->name = r.name;
    // Milliseconds held in a double. The value is far below 2^53, so it is exact and the tests may
    // compare it with EXPECT_EQ.
    m->time = 1768442400123.0;
    m->uuid = "ios-u";
    m->role = "member";
    return m;
}

Ref<KBChatBaseMessage> convert(const Rec& r, const KBChatRoomInfo& room) {
    // The context lives only for this call, while the tests read the returned message after it is
    // gone.
    FakeContext ctx;
    return KBChatinfoData::cofigMessageForModel(*record(r), room, &ctx);
}

TEST(KBChatinfoDataTest, WireNamesAndNumbers) {
    // Matching is exact and case-sensitive: "MSG", an empty name and an absent name all give 0.
    // "red" and "groupRed" share 11, so the way from number back to name cannot tell them apart.
    const std::pair<std::optional<std::string>, int64_t> cases[] = {
        {"msg", 1},
        {"msgs", 2},
        {"video-chat", 3},
        {"audio-chat", 4},
        {"audio", 5},
        {"video", 6},
        {"img", 7},
        {"share", 8},
        {"notice", 9},
        {"plan", 10},
        {"red", 11},
        {"groupRed", 11},
        {"friendTransfer", 12},
        {"transferPrivate", 13},
        {"friendCard", 14},
        {"groupCard", 15},
        {"MSG", 0},
        {"", 0},
        {std::nullopt, 0},
    };
    for (const auto& [name, number] : cases) {
        SCOPED_TRACE(name.value_or("<none>"));
        EXPECT_EQ(KBChatinfoData::configMsgType(name)->type, number);
    }
    auto red = KBChatinfoData::configMsgType(std::optional<std::string>("groupRed"));
    EXPECT_EQ(red->typeStr(), "red");
    // 16 is one past the highest number in the table, so there is no name to give back.
    red->type = 16;
    EXPECT_FALSE(red->typeStr());
}

// Rows that are not shown stop after the flag, because the remaining expectations are never read
// for them. The numbers that follow the flag are display type, owner and, where needed, text and
// substate. Owner 1 goes with notices, 2 with own messages and 3 with messages from others.
TEST(KBChatinfoDataTest, ConversionTable) {
    struct Case {
        const char* name;
        Rec rec;
        KBChatRoomInfo room;
        bool shown;
        uint64_t type = 0;
        uint64_t owner = 0;
        std::string content = "";
        uint64_t substate = 0;
    };
    const std::string removed =
        R"({"m":"groupMembersSub","operator":{"user_id":"me","user_name":"Me"},)"
        R"("sublist":[{"user_id":"a","user_name":"A"},{"user_id":"b","user_name":"B"}]})";
    const std::string invited =
        R"({"m":"addGroupMembers","operator":{"user_id":"g1","user_name":"Gina"},)"
        R"("invitees":[{"user_id":"c","user_name":"C"}]})";
    // Some rows fix less obvious choices. A share whose body is not JSON gets 109, the same as
    // type 2. Recalled shares and plans keep 108 and 110 instead of becoming a notice. A group
    // transfer from "g1" to "g2" is hidden because neither side is "me", while the one from "g1"
    // to "me" is shown. A private transfer without a state gets substate 40, a red packet without
    // one gets 0.
    const std::vector<Case> cases = {
        {"text", {"msg", "hi"}, kSingle, true, 100, 3, "hi"},
        {"texts", {"msgs", "hey"}, kSingle, true, 100, 3, "hey"},
        {"own text", {"msg", "mine", "me"}, kSingle, true, 100, 2, "mine"},
        {"video chat", {"video-chat", "{}"}, kSingle, false},
        {"audio chat", {"audio-chat", "{}"}, kSingle, false},
        {"no type", {"", "x"}, kSingle, false},
        {"unknown type", {"sticker", "x"}, kSingle, false},
        {"voice", {"audio", R"({"src":"k5","time":"7"})"}, kSingle, true, 103, 3},
        {"video", {"video", R"({"src":"k6","time":"00:09","size":2048})"}, kSingle, true, 101, 3},
        {"image", {"img", R"({"src":"k7","width":640,"height":480})"}, kSingle, true, 102, 3},
        {"share slip", {"share", R"({"type":1})"}, kSingle, true, 108, 3},
        {"share report", {"share", R"({"type":2})"}, kSingle, true, 109, 3},
        {"share without body", {"share", "oops"}, kSingle, true, 109, 3},
        {"plan", {"plan", "{}"}, kSingle, true, 110, 3},
        {"recalled share",
         {"share", R"({"type":1})", "f1", "recall", "1", "f1"},
         kSingle,
         true,
         108,
         3},
        {"recalled plan", {"plan", "{}", "f1", "msgRecall", "1", "f1"}, kSingle, true, 110, 3},
        {"already friends",
         {"notice", R"({"m":"alreadyFriends"})"},
         kSingle,
         true,
         1,
         1,
         "你们已经成为好友，现在可以开始聊天了"},
        {"group left", {"notice", R"({"m":"groupLeave"})"}, kGroup, true, 1, 1, "群已经解散"},
        {"group renamed",
         {"notice", R"({"m":"updateGroupName","user_name":"Gina","group_name":"新群"})"},
         kGroup,
         true,
         1,
         1,
         "Gina修改群名称为新群"},
        {"members removed by me", {"notice", removed}, kGroup, true, 1, 1, "你把 A B 移除了"},
        {"removal without operator",
         {"notice", R"({"m":"groupMembersSub","sublist":[]})"},
         kGroup,
         true,
         1,
         1,
         ""},
        {"members invited", {"notice", invited}, kGroup, true, 1, 1, "Gina邀请 C 加入了群聊"},
        {"unknown notice", {"notice", R"({"m":"somethingNew"})"}, kGroup, false},
        {"notice without body", {"notice", "nope"}, kGroup, false},
        {"red packet state 0", {"red", "{}", "f1", "", "", "", "0"}, kSingle, true, 104, 3, "", 0},
        {"red packet no state", {"groupRed", "{}"}, kGroup, true, 104, 3, "", 0},
        {"red packet opened", {"red", "{}", "f1", "", "", "", "47"}, kSingle, true, 104, 3, "", 47},
        {"transfer one-to-one",
         {"friendTransfer", R"({"muid":"f1","muidTarget":"f2"})"},
         kSingle,
         true,
         105,
         3},
        {"transfer between others in a group",
         {"friendTransfer", R"({"muid":"g1","muidTarget":"g2"})", "g1"},
         kGroup,
         false},
        {"transfer to me in a group",
         {"friendTransfer", R"({"muid":"g1","muidTarget":"me"})", "g1", "", "", "", "3"},
         kGroup,
         true,
         105,
         3,
         "",
         3},
        {"private transfer", {"transferPrivate", "{}"}, kSingle, true, 105, 3, "", 40},
        {"friend card", {"friendCard", "{}"}, kSingle, true, 106, 3},
        {"group card", {"groupCard", "{}"}, kSingle, true, 106, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto m = convert(c.rec, c.room);
        // ASSERT leaves the whole test at the first wrong row, so no null message is ever read
        // below and the later rows do not run.
        ASSERT_EQ(m != nullptr, c.shown);
        if (!m) continue;
        EXPECT_EQ(m->type, c.type);
        EXPECT_EQ(m->owner, c.owner);
        // Text is compared just for notices (1) and plain texts (100). The other rows leave the
        // content at its default, and that default is not an expectation.
        if (c.type == 1 || c.type == 100) {
            EXPECT_EQ(m->content, c.content);
        }
        EXPECT_EQ(m->substate(), c.substate);
        EXPECT_EQ(m->state(), 20u);
        // Two numbers live side by side: sendType keeps the wire number while type is the display
        // type. A "friendTransfer" has sendType 12 and type 105.
        EXPECT_EQ(m->sendType, KBChatinfoData::wireNumber(c.rec.type));
        EXPECT_EQ(m->msgID, "77");
        EXPECT_EQ(m->msg, c.rec.msg);
        EXPECT_EQ(m->uuid, "ios-u");
        EXPECT_EQ(m->time, 1768442400123.0);
        EXPECT_EQ(m->fromuid, c.rec.sender);
        EXPECT_EQ(m->chatRoom, c.room.chatroom);
        // The avatar address is built from the sender, also in a group, unlike the media
        // addresses, which name the room.
        EXPECT_EQ(m->avatarUrl,
                  "https://api.test/api/file/v2/get?owner=" + c.rec.sender + "&type=user_avatar");
    }
}

// The owner in a media address is the chat room, "grp9" or "me_f1" here, and the file key is the
// body's "src".
TEST(KBChatinfoDataTest, MediaFields) {
    auto voice = convert({"audio", R"({"src":"k5","time":"7"})"}, kGroup);
    ASSERT_TRUE(voice);
    EXPECT_EQ(voice->fileKey, "k5");
    // The body carries the duration as the text "7"; it must arrive as a number.
    EXPECT_EQ(voice->voiceLength, 7);
    EXPECT_EQ(voice->acurl, "https://api.test/api/file/v2/get?owner=grp9&type=message&file_key=k5");

    auto video = convert(
        {"video", R"({"src":"k6","time":"00:09","size":2048,"width":320,"height":240})"}, kSingle);
    ASSERT_TRUE(video);
    EXPECT_EQ(video->vTimeStr, "00:09");
    // For a video, voiceLength holds the byte size from "size", while the duration stays text in
    // vTimeStr. For a voice clip the same field holds seconds.
    EXPECT_EQ(video->voiceLength, 2048);
    EXPECT_EQ(video->width, 320.0);
    EXPECT_EQ(video->acurl,
              "https://api.test/api/file/v2/get?owner=me_f1&type=message&file_key=k6");

    auto image = convert({"img", R"({"src":"k7","width":640,"height":480})"}, kSingle);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->fileKey, "k7");
    EXPECT_EQ(image->height, 480.0);

    platform::testing::Harness harness;
    // The capture has to exist before the conversion, since the warning is written during it.
    kits::testing::LogCapture capture;
    auto keyless = convert({"video", R"({"time":"00:01"})"}, kSingle);
    ASSERT_TRUE(keyless);  // still shown
    bool logged = false;
    for (const auto& text : capture.texts(kits::LogFlag::Warning)) {
        logged = logged || text.find("视频没有key") != std::string::npos;
    }
    EXPECT_TRUE(logged);
}

// A video's byte size comes from the message body as any JSON number: one
// beyond the integer range saturates instead of wrapping round to a wrong
// (or negative) size, and a fraction is cut toward zero.
TEST(KBChatinfoDataTest, VideoSizesOutsideTheIntegerRangeSaturate) {
    struct Case {
        // Raw JSON spliced into the body, not a C++ number. That lets one row pass 2048.9 and
        // another the quoted string "4096", which must be read as a number too.
        const char* size;
        int64_t expected;
    } cases[] = {
        {"2048", 2048},       {"2048.9", 2048},      {"-3.5", -3},          {"\"4096\"", 4096},
        {"1e300", INT64_MAX}, {"-1e300", INT64_MIN}, {"9.3e18", INT64_MAX}, {"-9.3e18", INT64_MIN},
    };
    // INT64_MAX is about 9.22e18, so 9.3e18 is just out of range and must stop at the limit, as
    // 1e300 does. -3.5 gives -3, not -4.
    for (const auto& c : cases) {
        auto video =
            convert({"video", std::string(R"({"src":"k6","time":"00:09","size":)") + c.size + "}"},
                    kSingle);
        ASSERT_TRUE(video) << c.size;
        EXPECT_EQ(video->voiceLength, c.expected) << c.size;
    }
}

TEST(KBChatinfoDataTest, ShownNamesAndRoles) {
    struct Case {
        const char* name;
        std::string sender;
        KBChatRoomInfo room;
        std::string nickname;
        std::string role;
    };
    const Case cases[] = {
        {"friend with alias", "f1", kSingle, "Alias1", "member"},
        {"friend without alias", "f2", kSingle, "Name2", "member"},
        {"stranger keeps the wire name", "x9", kSingle, "WireName", "member"},
        {"group member with role", "g1", kGroup, "Gina", "admin"},
        {"group member without role", "g2", kGroup, "Gus", "member"},
        {"unknown group member", "x9", kGroup, "WireName", "member"},
        {"own message", "me", kGroup, "Me", "member"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Only type, text and sender are given, so the name stays "WireName" and the role
        // "member". Any other result must have come from the context.
        Rec r{"msg", "hi", c.sender};
        auto m = convert(r, c.room);
        ASSERT_TRUE(m);
        EXPECT_EQ(m->nickname, c.nickname);
        EXPECT_EQ(m->role, c.role);
    }
}

// The wording depends on who deleted whose message. When del_by equals the sender the text says
// withdrawn (撤回), otherwise revoked (撤销), and "me" as deleter becomes 您. In a group, a deleter
// without a known name leaves the text empty, yet the notice is still shown. In a one-to-one chat
// the friend's name fills both places, even for the deleter "x9".
TEST(KBChatinfoDataTest, RecallTexts) {
    struct Case {
        const char* name;
        std::string sender;
        std::string delBy;
        KBChatRoomInfo room;
        std::string content;
    };
    const Case cases[] = {
        {"I withdrew my own message", "me", "me", kGroup, "您撤回了一条消息"},
        {"I revoked a member's message", "g2", "me", kGroup, "您撤销了一条消息"},
        {"a member withdrew their own message", "g1", "g1", kGroup, "Gina撤回了一条消息"},
        {"a member revoked another's message", "g2", "g1", kGroup, "“Gina”撤销了“Gus”的消息"},
        {"revoked by someone not in the store", "g2", "x9", kGroup, ""},
        {"friend withdrew their message", "f1", "f1", kSingle, "Alias1撤回了一条消息"},
        {"friend's message revoked by a third party", "f1", "x9", kSingle,
         "“Alias1”撤销了“Alias1”的消息"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both operation words must lead to the same notice.
        for (const char* op : {"recall", "msgRecall"}) {
            Rec r{"img", R"({"src":"k"})", c.sender, op, "1", c.delBy};
            auto m = convert(r, c.room);
            ASSERT_TRUE(m);
            EXPECT_EQ(m->type, 1u);
            EXPECT_EQ(m->owner, 1u);
            EXPECT_EQ(m->content, c.content);
        }
    }
    // Not recalled without a recall mark, nor with a mark on a plain frame.
    EXPECT_EQ(convert({"msg", "hi", "f1", "recall", "", "f1"}, kSingle)->type, 100u);
    EXPECT_EQ(convert({"msg", "hi", "f1", "", "1", "f1"}, kSingle)->type, 100u);
    // A recalled call record still shows the notice.
    EXPECT_TRUE(convert({"video-chat", "{}", "f1", "recall", "1", "f1"}, kSingle));
}

// A nullopt summary means there is no line to show, which is the case for plans although they do
// convert to a message. Media, share, red packet, transfer and card types use a fixed label and do
// not need a readable body. Notices are worded from the body: a rename without "user_name" starts
// directly with the verb, and a removal without an operator falls back to a fixed text.
TEST(KBChatinfoDataTest, Summaries) {
    struct Case {
        std::optional<std::string> type;
        std::string msg;
        std::optional<std::string> summary;
    };
    const Case cases[] = {
        {"msg", "hello", "hello"},
        {"msgs", "hey", "hey"},
        {"audio", "{}", "[语音]"},
        {"video", "{}", "[视频]"},
        {"img", "{}", "[图片]"},
        {"share", "not json", "[分享了一个数据]"},
        {"red", "{}", "[红包]"},
        {"groupRed", "{}", "[红包]"},
        {"friendTransfer", "{}", "[转账]"},
        {"transferPrivate", "{}", "[转账]"},
        {"friendCard", "{}", "[名片]"},
        {"groupCard", "{}", "[名片]"},
        {"plan", "{}", std::nullopt},
        {"video-chat", "{}", std::nullopt},
        {std::nullopt, "x", std::nullopt},
        {"notice", R"({"m":"alreadyFriends"})", "你们已经成为好友，现在可以开始聊天了"},
        {"notice", R"({"m":"groupMembersSub"})", "谁把谁移除了@"},
        {"notice", R"({"m":"updateGroupName","group_name":"新群"})", "修改群名称为新群"},
        {"notice", R"({"m":"groupLeave"})", "群已经解散"},
        {"notice", R"({"m":"addGroupMembers"})", std::nullopt},
        {"notice", R"({"m":"other"})", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type.value_or("<none>") + " " + c.msg);
        EXPECT_EQ(KBChatinfoData::configMsgType(c.type, std::optional<std::string>(c.msg)),
                  c.summary);
    }
}

}  // namespace
