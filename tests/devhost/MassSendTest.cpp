// Mass sends: to a list of rooms, to all friends or groups, to the members of
// tags. Each room passes the send gate and gets one message with the
// envelope's uuid, pushed to its members.
#include "devhost/ChatFixture.h"
#include "devhost/MassSend.h"
#include "devhost/Server.h"

namespace devhost::testing {
namespace {

// A two-person room id is both user ids run together: 10000001 and 10000003 give 1000000110000003.
// Group ids, such as kDismissed, are ten digits long.
constexpr const char* kAliceCarol = "1000000110000003";
constexpr const char* kAliceErin = "1000000110000005";
constexpr const char* kAliceDave = "1000000110000004";
constexpr const char* kDismissed = "2000000003";

// The chat seed with a dismissed group of Alice's, Dave as Alice's friend,
// and a small list limit.
Json massSeed() {
    Json seed = chatSeed();
    // The limit is given as text. With 3, the envelope naming four rooms in the refusal test is
    // one too many.
    seed["settings"]["limits"]["msgSendByList_max"] = "3";
    seed["friends"].push_back(Json{{"a", kAlice}, {"b", kDave}});
    // T1 belongs to Alice and holds Bob and Carol but not Dave, who is her friend too. A tag send
    // that reached all friends would therefore show up in Dave's room.
    seed["tags"] = Json::parse(R"([{"owner": "10000001", "tag_id": "T1", "tag_name": "朋友",
        "members": ["10000002", "10000003"]}])");
    // Alice and Dave are both members, so the category test can see that a dismissed group is left
    // out for either of them.
    seed["groups"].push_back(Json::parse(R"({"group_id": "2000000003", "group_no": "600003",
        "group_name": "散伙群", "dismissed": true,
        "members": [{"user_id": "10000001", "role": "1"}, {"user_id": "10000004", "role": "3"}]})"));
    return seed;
}

class MassSendTest : public ChatTest {
  protected:
    // The server must be up with this seed before sessions are opened, because the tokens are
    // issued by the running host.
    void SetUp() override {
        startWith(massSeed());
        for (const char* id : {kAlice, kBob, kCarol, kDave, kErin, kFrank})
            tokens_[id] = sessionFor(id);
    }

    // Posts an operation envelope whose "r" repeats the uuid.
    Json envelope(const std::string& userId, const std::string& op, const Json& d) {
        // With no uuid in d, "r" is the empty string.
        Json body{{"p", op}, {"d", d}, {"r", d.value("uuid", "")}};
        HttpResult r = post("/api/srvc/v2/" + op, body, token(userId));
        // A refused operation still answers HTTP 200; the outcome is in the reply's "s" and the
        // reason in "m". This check therefore holds for the refusal tests as well.
        EXPECT_EQ(r.status, 200) << op << " " << r.body;
        return json(r);
    }

    // Only the content fields. The caller adds the uuid and whatever names the recipients:
    // "chatrooms", "type" or "tag_ids".
    static Json text(const std::string& t) { return Json{{"msg_type", "msg"}, {"msg", t}}; }

    // The messages of a room with the uuid, as the host stores them.
    std::vector<Message> stored(const std::string& room, const std::string& uuid) {
        // Messages are copied out, so the result stays valid after withState returns. An unknown
        // room gives an empty list, the same as a room without a match.
        std::vector<Message> out;
        server_->withState([&](State& st) {
            if (Room* r = st.findRoom(room))
                for (const Message& m : r->messages)
                    if (m.uuid == uuid) out.push_back(m);
        });
        return out;
    }

    // The total over all rooms. Compared before and after a call, it shows a message stored in any
    // room, including one the test did not think to name.
    size_t messageCount() {
        size_t n = 0;
        server_->withState([&](State& st) {
            for (auto& [id, r] : st.rooms) n += r.messages.size();
        });
        return n;
    }
};

TEST_F(MassSendTest, ListSendDeliversToTheRoomsThatAcceptAndNamesTheOthers) {
    // The sockets are opened before the send, since the test checks frames pushed as it happens.
    auto bob = socket(kBob), carol = socket(kCarol), erin = socket(kErin), alice = socket(kAlice);
    Json d = text("大家好");
    d["chatrooms"] = Json::array({kAliceBob, kAliceCarol, kAliceErin});
    d["uuid"] = "ios1700000000000";
    Json r = envelope(kAlice, "msgSendByList", d);
    // One refused room does not fail the call: "s" is still "1", and the refused room is listed in
    // "not_allow".
    ASSERT_EQ(r["s"], "1") << r.dump();
    EXPECT_EQ(r["r"], "ios1700000000000");
    // Alice blocks Erin: that room refuses.
    EXPECT_EQ(r["d"], (Json{{"not_allow", Json::array({kAliceErin})}}));
    for (auto [ws, room] : {std::pair{bob.get(), kAliceBob}, std::pair{carol.get(), kAliceCarol}}) {
        Json f = frame(*ws);
        EXPECT_EQ(f["chatroom"], room);
        EXPECT_EQ(f["msg"], "大家好");
        EXPECT_EQ(f["uuid"], "ios1700000000000");
        // Silence for 200 ms after the first frame shows that each recipient got one frame, and
        // none for the other rooms in the list.
        EXPECT_EQ(ws->next(200).kind, WsEvent::Kind::Timeout);
    }
    // The sender's own sockets get both frames; Erin's none.
    EXPECT_EQ(frame(*alice)["chatroom"], kAliceBob);
    EXPECT_EQ(frame(*alice)["chatroom"], kAliceCarol);
    EXPECT_EQ(erin->next(200).kind, WsEvent::Kind::Timeout);
    EXPECT_TRUE(stored(kAliceErin, "ios1700000000000").empty());
}

TEST_F(MassSendTest, EveryRoomRefusedAnswersTheFirstRoomsWord) {
    Json d = text("x");
    // Both rooms refuse, and the order matters: Erin's room comes first, so the reply carries the
    // word for a blocked user.
    d["chatrooms"] = Json::array({kAliceErin, "1000000110000006"});
    d["uuid"] = "ios1";
    Json r = envelope(kAlice, "msgSendByList", d);
    EXPECT_EQ(r["s"], "-1");
    EXPECT_EQ(r["m"], "blacklist");
}

TEST_F(MassSendTest, CategoriesReachExactlyTheRoomsTheSendGateAllows) {
    struct Case {
        const char* who;
        const char* type;
        std::vector<std::string> rooms;
    };
    // Alice: Bob, Carol and Dave are friends; Erin is blocked; Frank was
    // deleted. Bob is muted in 2000000002; 2000000003 is dismissed.
    const Case cases[] = {
        {kAlice, "friend", {kAliceBob, kAliceCarol, kAliceDave}},
        {kAlice, "group", {kGroup, kMutedGroup}},
        {kBob, "group", {kGroup}},
        {kCarol, "group", {kGroup, kMutedGroup}},  // an admin speaks in a muted group
        {kDave, "group", {}},
        {kDave, "friend", {kAliceDave}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> rooms;
        // categoryRooms is called directly on the state, so these cases send nothing. The
        // comparison covers order as well as content. Alice's and Dave's rows both name their
        // shared room, so one friend record counts from either side.
        server_->withState([&](State& st) { rooms = categoryRooms(st, c.who, c.type); });
        EXPECT_EQ(rooms, c.rooms) << c.who << " " << c.type;
    }

    // Opened only now, after the cases above, to catch the push of the one real send to friends.
    auto dave = socket(kDave);
    Json d = text("通知");
    d["type"] = "friend";
    d["uuid"] = "skipios42";
    Json r = envelope(kAlice, "msgSendAll", d);
    ASSERT_EQ(r["s"], "1") << r.dump();
    // With nothing refused, "not_allow" is still present as an empty list. Erin's blocked room was
    // never among the recipients, so it is not named either.
    EXPECT_EQ(r["d"]["not_allow"], Json::array());
    for (const char* room : {kAliceBob, kAliceCarol, kAliceDave})
        EXPECT_EQ(stored(room, "skipios42").size(), 1u) << room;
    EXPECT_EQ(frame(*dave)["uuid"], "skipios42");

    // Any type but "friend" is a group send; Dave has no group to speak in.
    Json g = text("群");
    g["type"] = "groups";
    g["uuid"] = "skipios43";
    EXPECT_EQ(envelope(kAlice, "msgSendAll", g)["s"], "1");
    EXPECT_EQ(stored(kMutedGroup, "skipios43").size(), 1u);
    // A new uuid for the same body, so that Dave's call is not mistaken for a repeat of Alice's.
    g["uuid"] = "skipios44";
    EXPECT_EQ(envelope(kDave, "msgSendAll", g)["m"], "noRecipient");
}

TEST_F(MassSendTest, TagsGiveTheUnionOfTheirMembersRoomsOnce) {
    // t2 overlaps t1 in Carol and also holds the owner herself and an id that is no user. Neither
    // of those last two may yield a room.
    std::map<std::string, std::vector<std::string>> tags = {
        {"t1", {kBob, kCarol}},
        {"t2", {kCarol, kDave, kAlice, "bogus"}},
        {"t3", {}},
    };
    // Stands in for the host's tag records. nullopt means the owner has no such tag, while an
    // empty list is a known tag without members; tagRooms must keep the two apart.
    TagMembers members = [&](State&, const std::string& owner,
                             const std::string& id) -> std::optional<std::vector<std::string>> {
        if (owner != kAlice || !tags.count(id)) return std::nullopt;
        return tags[id];
    };
    // rooms is nullopt where the whole call is to be refused, and unknown then names the id at
    // fault.
    struct Case {
        Json ids;
        std::optional<std::vector<std::string>> rooms;
        std::string unknown;
    };
    // Rooms come in order of first appearance. t1 then t2 gives Bob, Carol, then Dave, with the
    // second Carol dropped; t2, t1, t2 gives Carol, Dave, then Bob. One bad id discards
    // everything, even rooms already found through t1, and an id that is not text is reported in
    // its JSON form, 7 as "7".
    const Case cases[] = {
        {Json::array({"t1", "t2"}), std::vector<std::string>{kAliceBob, kAliceCarol, kAliceDave},
         ""},
        {Json::array({"t2", "t1", "t2"}),
         std::vector<std::string>{kAliceCarol, kAliceDave, kAliceBob}, ""},
        {Json::array({"t3"}), std::vector<std::string>{}, ""},
        {Json::array({"t1", "nope"}), std::nullopt, "nope"},
        {Json::array({"t1", 7}), std::nullopt, "7"},
    };
    for (const Case& c : cases) {
        std::string unknown;
        std::optional<std::vector<std::string>> rooms;
        server_->withState(
            [&](State& st) { rooms = tagRooms(st, kAlice, c.ids, members, &unknown); });
        EXPECT_EQ(rooms, c.rooms) << c.ids.dump();
        EXPECT_EQ(unknown, c.unknown) << c.ids.dump();
    }
    // Through the host's own tag records: the sender's tag reaches its
    // members' rooms; another user's or an unknown tag is refused.
    Json d = text("标签");
    d["tag_ids"] = Json::array({"T1"});
    d["uuid"] = "skipios5";
    EXPECT_EQ(envelope(kAlice, "msgSendByTagIDs", d)["s"], "1");
    EXPECT_EQ(stored(kAliceBob, "skipios5").size(), 1u);
    EXPECT_EQ(stored(kAliceCarol, "skipios5").size(), 1u);
    // Dave is Alice's friend but not in T1, so nothing may reach him.
    EXPECT_TRUE(stored(kAliceDave, "skipios5").empty());
    // T1 exists, but it is Alice's: to Bob it is as unknown as a tag that was never made.
    d["uuid"] = "skipios6";
    EXPECT_EQ(envelope(kBob, "msgSendByTagIDs", d)["m"], "tagNotFound");
    // Lower-case t1 lives only in the map above. The host's own tag is T1, so ids must match
    // exactly.
    d["tag_ids"] = Json::array({"t1"});
    EXPECT_EQ(envelope(kAlice, "msgSendByTagIDs", d)["m"], "tagNotFound");
}

TEST_F(MassSendTest, ResendWithTheSameUuidStoresNothingNew) {
    Json d = text("一次");
    d["chatrooms"] = Json::array({kAliceBob, kGroup});
    d["uuid"] = "ios77";
    ASSERT_EQ(envelope(kAlice, "msgSendByList", d)["s"], "1");
    // Counted after the first send, so that only what the repeat adds can change it. Bob's socket
    // is opened after that send for the same reason: it should see no frame at all.
    const size_t before = messageCount();
    auto bob = socket(kBob);
    Json again = envelope(kAlice, "msgSendByList", d);
    // The repeat answers success with nothing refused, so a client that lost the first reply can
    // simply send again.
    EXPECT_EQ(again["s"], "1");
    EXPECT_EQ(again["d"]["not_allow"], Json::array());
    EXPECT_EQ(messageCount(), before);
    EXPECT_EQ(bob->next(200).kind, WsEvent::Kind::Timeout);
    // A room named twice in one call gets one message.
    d["chatrooms"] = Json::array({kAliceCarol, kAliceCarol});
    d["uuid"] = "ios78";
    ASSERT_EQ(envelope(kAlice, "msgSendByList", d)["s"], "1");
    EXPECT_EQ(stored(kAliceCarol, "ios78").size(), 1u);
}

TEST_F(MassSendTest, BadEnvelopesAreRefusedAndChangeNothing) {
    // m is the reason word expected in the reply. Each envelope is meant to break one rule, so the
    // word shows which check turned it down.
    struct Case {
        const char* name;
        const char* op;
        Json d;
        const char* m;
    };
    const Case cases[] = {
        {"no content", "msgSendByList",
         Json{{"chatrooms", Json::array({kAliceBob})}, {"uuid", "ios1"}}, "unsupportedMsgType"},
        {"money is not the client's to send", "msgSendByList",
         Json{{"msg_type", "red"},
              {"msg", "{}"},
              {"chatrooms", Json::array({kAliceBob})},
              {"uuid", "ios2"}},
         "unsupportedMsgType"},
        {"no content to all friends", "msgSendAll", Json{{"type", "friend"}, {"uuid", "skipios3"}},
         "unsupportedMsgType"},
        {"over the list limit", "msgSendByList",
         Json{{"msg_type", "msg"},
              {"msg", "x"},
              {"chatrooms", Json::array({kAliceBob, kAliceCarol, kAliceDave, kGroup})},
              {"uuid", "ios4"}},
         "tooManyChatrooms"},
        {"text over the content limit", "msgSendByList",
         Json{{"msg_type", "msg"},
              {"msg", std::string(11, 'x')},
              {"chatrooms", Json::array({kAliceBob})},
              {"uuid", "ios5"}},
         "msgTooLong"},
        {"no rooms", "msgSendByList",
         Json{{"msg_type", "msg"}, {"msg", "x"}, {"chatrooms", Json::array()}, {"uuid", "ios6"}},
         "badRequest"},
        {"a room that is not text", "msgSendByList",
         Json{{"msg_type", "msg"},
              {"msg", "x"},
              {"chatrooms", Json::array({kAliceBob, 5})},
              {"uuid", "ios7"}},
         "badRequest"},
        {"no tags", "msgSendByTagIDs",
         Json{{"msg_type", "msg"}, {"msg", "x"}, {"uuid", "skipios8"}}, "badRequest"},
    };
    // One count around all the cases is enough, since no envelope here may store anything. A list
    // with one bad entry counts too: kAliceBob beside the number 5 must get no message.
    const size_t before = messageCount();
    for (const Case& c : cases) {
        Json r = envelope(kAlice, c.op, c.d);
        EXPECT_EQ(r["s"], "-1") << c.name;
        EXPECT_EQ(r["m"], c.m) << c.name;
    }
    EXPECT_EQ(messageCount(), before);
    // This operation is refused as a whole, whatever its content: the text itself is valid.
    Json g = envelope(kAlice, "msgSendByG", text("x"));
    EXPECT_EQ(g["m"], "unsupported");
}

TEST_F(MassSendTest, AnImageSentToTwoRoomsIsReadableInEachAndNowhereElse) {
    // The upload names both rooms, as the composer does.
    const std::string key = "0123456789abcdef0123456789abcdef";
    // The file record is put straight into the state, without an upload. owners decides where the
    // file can be read, so it must name the same rooms as the send below.
    server_->withState([&](State& st) {
        StoredFile f;
        f.key = key;
        f.type = "message";
        f.mime = "image/png";
        f.bytes = "png";
        f.owners = {kAliceBob, kAliceCarol};
        st.files[key] = f;
    });
    Json d{{"msg_type", "img"},
           {"msg", Json{{"src", key}, {"w", 10}, {"h", 10}}.dump()},
           {"chatrooms", Json::array({kAliceBob, kAliceCarol})},
           {"uuid", "ios9"}};
    ASSERT_EQ(envelope(kAlice, "msgSendByList", d)["s"], "1");
    struct Case {
        const char* who;
        const char* room;
        int status;
    };
    // Bob may read the file through his room with Alice but not through kGroup, a group he can
    // speak in. So the 404 there turns on the room not owning the file, not on who is asking.
    const Case cases[] = {{kBob, kAliceBob, 200},
                          {kCarol, kAliceCarol, 200},
                          {kDave, kAliceDave, 404},
                          {kBob, kGroup, 404}};
    for (const Case& c : cases) {
        HttpResult r = client().send(
            "GET",
            std::string("/api/file/v2/get?owner=") + c.room + "&type=message&file_key=" + key, "",
            api(token(c.who)));
        EXPECT_EQ(r.status, c.status) << c.who << " " << c.room;
    }

    // An image of a category send that names no file is stored but noted.
    Json bad{{"msg_type", "img"}, {"msg", "{}"}, {"type", "friend"}, {"uuid", "skipios10"}};
    // The missing "src" does not fail the send. It shows up only in the host's list of violations,
    // which is searched by part of the text, so the rest of the wording may change.
    EXPECT_EQ(envelope(kAlice, "msgSendAll", bad)["s"], "1");
    bool noted = false;
    server_->withState([&](State& st) {
        for (const std::string& v : st.violations)
            if (v.find("without \"src\"") != std::string::npos) noted = true;
    });
    EXPECT_TRUE(noted);
}

TEST_F(MassSendTest, RecipientsUnreadRowsKeepTheCategoryUuid) {
    Json d = text("周末爬山");
    d["type"] = "friend";
    d["uuid"] = "skipios1700000000001";
    ASSERT_EQ(envelope(kAlice, "msgSendAll", d)["s"], "1");
    // Read as Bob, because the uuid has to survive on the recipient's side and not just in the
    // stored message.
    Json rows = call(kBob, "/api/srvc/v2/unreadListGet", Json::object())["d"];
    bool found = false;
    for (const Json& row : rows)
        if (row["chatroom"] == kAliceBob) {
            found = true;
            EXPECT_EQ(row["uuid"], "skipios1700000000001");
            EXPECT_EQ(row["msg"], "周末爬山");
        }
    // Without this check, a list with no row for the room would pass, as the loop would then
    // compare nothing.
    EXPECT_TRUE(found) << rows.dump();
}

}  // namespace
}  // namespace devhost::testing
