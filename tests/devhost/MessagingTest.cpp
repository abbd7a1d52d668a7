// Sending, the send gate, the unread list, history, read and clear markers
// and recalls, seen through the HTTP calls and the push sockets of the
// people in the room.
#include "devhost/ChatFixture.h"

namespace devhost::testing {
namespace {

using MessagingTest = ChatTest;

TEST_F(MessagingTest, SendPushesTheFrameToEverySocketOfTheRoomInIdOrder) {
    auto alice = socket(kAlice), alicePhone = socket(kAlice), bob = socket(kBob),
         carol = socket(kCarol);
    Json first = send(kAlice, kAliceBob, "你好", "ios1000000110000002001");
    ASSERT_EQ(first["s"], "1") << first.dump();
    const std::string id1 = first["d"]["msg_id"];
    const std::string id2 = sent(kBob, kAliceBob, "在");
    const std::string id3 = sent(kAlice, kAliceBob, "吃了吗");
    EXPECT_EQ(first["d"]["uuid"], "ios1000000110000002001");
    EXPECT_LT(std::stoll(id1), std::stoll(id2));

    for (WsClient* ws : {alice.get(), alicePhone.get(), bob.get()}) {
        Json f = frame(*ws);
        ASSERT_TRUE(f.is_object());
        EXPECT_EQ(f, (Json{{"p", "msgSend"},
                           {"msg_id", id1},
                           {"sender", kAlice},
                           {"chatroom", kAliceBob},
                           {"msg_type", "msg"},
                           {"msg", "你好"},
                           {"time", first["d"]["time"]},
                           {"t", first["d"]["time"]},
                           {"uuid", "ios1000000110000002001"},
                           {"name", "Alice"},
                           {"role", ""},
                           {"ref_g", ""},
                           {"at_uids", Json::array()},
                           {"del", ""},
                           {"del_by", ""}}));
        EXPECT_EQ(frame(*ws)["msg_id"], id2);
        EXPECT_EQ(frame(*ws)["msg_id"], id3);
    }
    // Carol is not in the room: her socket stays quiet.
    EXPECT_EQ(carol->next(200).kind, WsEvent::Kind::Timeout);
}

TEST_F(MessagingTest, GroupFramesCarryTheSendersGroupNameAndRoleToCurrentMembers) {
    auto alice = socket(kAlice), carol = socket(kCarol), dave = socket(kDave);
    Json r = call(kBob, "/api/srvc/v2/msgSend",
                  Json{{"msg_type", "msg"},
                       {"msg", "@Alice"},
                       {"chatroom", kGroup},
                       {"uuid", "ios2000000001x"},
                       {"at_uids", Json::array({kAlice})}});
    ASSERT_EQ(r["s"], "1") << r.dump();
    for (WsClient* ws : {alice.get(), carol.get()}) {
        Json f = frame(*ws);
        EXPECT_EQ(f["name"], "小鲍");
        EXPECT_EQ(f["role"], "3");
        EXPECT_EQ(f["at_uids"], Json::array({kAlice}));
    }
    EXPECT_EQ(dave->next(200).kind, WsEvent::Kind::Timeout);
}

TEST_F(MessagingTest, ResendWithTheSameUuidStoresAndPushesOnce) {
    auto bob = socket(kBob);
    Json a = send(kAlice, kAliceBob, "一次", "ios-same");
    Json b = send(kAlice, kAliceBob, "一次", "ios-same");
    ASSERT_EQ(a["s"], "1");
    ASSERT_EQ(b["s"], "1");
    EXPECT_EQ(a["d"]["msg_id"], b["d"]["msg_id"]);
    EXPECT_EQ(a["d"]["time"], b["d"]["time"]);
    // The same uuid from the other side of the room is another message.
    const std::string other = send(kBob, kAliceBob, "一次", "ios-same")["d"]["msg_id"];
    EXPECT_NE(other, a["d"]["msg_id"]);
    EXPECT_EQ(frame(*bob)["msg_id"], a["d"]["msg_id"]);
    EXPECT_EQ(frame(*bob)["msg_id"], other);
    EXPECT_EQ(history(kBob, kAliceBob, "1")["d"].size(), 2u);
}

TEST_F(MessagingTest, SendGateRefusesWithTheClientsCodeWords) {
    struct Case {
        const char* name;
        const char* user;
        std::string room;
        const char* word;  // "" when sending is allowed
    };
    const Case cases[] = {
        {"friends", kAlice, kAliceBob, ""},
        {"friends, other side", kBob, kAliceBob, ""},
        {"not friends", kBob, kBobCarol, "noFriend"},
        {"viewer blocks the peer", kAlice, "1000000110000005", "blacklist"},
        {"peer blocks the viewer", kErin, "1000000110000005", "blacklisted"},
        {"the peer deleted the viewer", kFrank, "1000000110000006", "noFriend"},
        {"the viewer deleted the peer", kAlice, "1000000110000006", "noFriend"},
        {"room without the viewer", kAlice, kBobCarol, "noFriend"},
        {"pair in the wrong order", kAlice, "1000000210000001", "noFriend"},
        {"the viewer twice", kAlice, "1000000110000001", "noFriend"},
        {"unknown peer", kAlice, "1000000110000099", "noFriend"},
        {"not an id", kAlice, "abc", "noFriend"},
        {"empty room", kAlice, "", "noFriend"},
        {"group member", kBob, kGroup, ""},
        {"not a member", kDave, kGroup, "noGroupMember"},
        {"unknown group", kAlice, "2000000009", "noGroupMember"},
        {"muted member", kBob, kMutedGroup, "isBan"},
        {"muted admin may send", kCarol, kMutedGroup, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Json gate = call(c.user, "/api/srvc/v1/allowSend", Json{{"chatroom", c.room}});
        Json sendReply = send(c.user, c.room, "x", std::string("ios-") + c.name);
        if (*c.word == '\0') {
            EXPECT_EQ(gate["s"], "1");
            EXPECT_EQ(sendReply["s"], "1");
        } else {
            EXPECT_EQ(gate["s"], "-1");
            EXPECT_EQ(gate["m"], c.word);
            EXPECT_EQ(sendReply["s"], "-1");
            EXPECT_EQ(sendReply["m"], c.word);
        }
    }
    // Nothing refused was stored.
    EXPECT_TRUE(history(kBob, kBobCarol, "1")["d"].empty());
    EXPECT_TRUE(history(kAlice, "1000000110000006", "1")["d"].empty());
}

TEST_F(MessagingTest, ForwardedImageBecomesReadableInTheNewRoom) {
    const std::string b = "Boundary+chat";
    const std::string body =
        "--" + b + "\r\nContent-Disposition: form-data; name=\"type\"\r\n\r\nmessage\r\n--" + b +
        "\r\nContent-Disposition: form-data; name=\"owner\"\r\n\r\n" + kAliceBob + "\r\n--" + b +
        "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"photo.jpg\"\r\n"
        "Content-Type: image/jpg\r\n\r\npicture bytes\r\n--" +
        b + "--\r\n";
    Json put = json(client().send("POST", "/api/file/v2/put", body,
                                  api(token(kAlice), "multipart/form-data; boundary=" + b)));
    const std::string key = put["d"].value("file_key", "");
    ASSERT_EQ(key.size(), 32u) << put.dump();
    auto fetch = [&](const std::string& room) {
        return client()
            .send("GET", "/api/file/v2/get?owner=" + room + "&type=message&file_key=" + key)
            .status;
    };
    EXPECT_EQ(fetch(kGroup), 404);
    const Json img{{"src", key}, {"width", 640}, {"height", 480}};
    ASSERT_EQ(send(kAlice, kGroup, img.dump(), "ios-fwd", "img")["s"], "1");
    EXPECT_EQ(fetch(kGroup), 200);
    EXPECT_EQ(fetch(kAliceBob), 200);
}

TEST_F(MessagingTest, SendChecksTheKindAndTheLengthInUtf16Units) {
    struct Case {
        const char* name;
        std::string type, text;
        const char* m;  // "success" when stored
    };
    std::string tenEmoji, fiveEmoji;
    for (int i = 0; i < 5; ++i) fiveEmoji += "😀";
    const Case cases[] = {
        {"ten units", "msg", "0123456789", "success"},
        {"eleven units", "msg", "0123456789a", "msgTooLong"},
        {"ten CJK characters", "msg", "一二三四五六七八九十", "success"},
        {"five emoji are ten units", "msgs", fiveEmoji, "success"},
        {"six emoji are twelve units", "msg", fiveEmoji + "😀", "msgTooLong"},
        {"an image body is not text", "img", R"({"src":"00","width":640,"height":480})", "success"},
        {"no kind", "", "x", "unsupportedMsgType"},
        {"unknown kind", "sticker", "x", "unsupportedMsgType"},
        {"red packet is the host's", "red", "{}", "unsupportedMsgType"},
        {"notice is the host's", "notice", R"({"m":"alreadyFriends"})", "unsupportedMsgType"},
        {"plan is the host's", "plan", "{}", "unsupportedMsgType"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Json r = send(kAlice, kAliceBob, c.text, std::string("ios-") + c.name, c.type);
        EXPECT_EQ(r["m"], c.m);
        EXPECT_EQ(r["s"], std::string(c.m) == "success" ? "1" : "-1");
    }
}

TEST_F(MessagingTest, UnreadListFullThenIncrementalByTheReplyTime) {
    sent(kBob, kAliceBob, "一");
    const std::string last = sent(kBob, kAliceBob, "二");
    sent(kBob, kGroup, "群");
    Json full = call(kAlice, "/api/srvc/v2/unreadListGet", Json::object());
    ASSERT_EQ(full["s"], "1");
    ASSERT_EQ(full["d"].size(), 2u);
    Json row = full["d"][0];
    EXPECT_EQ(row["chatroom"], kAliceBob);
    EXPECT_EQ(row["unread"], "2");
    EXPECT_EQ(row["msg_id"], last);
    EXPECT_EQ(row["msg"], "二");
    EXPECT_EQ(row["sender"], kBob);
    EXPECT_EQ(row["mapping_key"], kBob);
    EXPECT_EQ(row["name"], "Bob");
    EXPECT_EQ(row["is_at"], "0");
    EXPECT_TRUE(row["time"].is_number());
    EXPECT_EQ(full["d"][1]["chatroom"], kGroup);
    EXPECT_EQ(full["d"][1]["mapping_key"], "");
    EXPECT_EQ(full["d"][1]["name"], "小鲍");

    const std::string t = full["t"];
    Json none = call(kAlice, "/api/srvc/v2/unreadListGet", Json{{"time", t}});
    EXPECT_TRUE(none["d"].empty()) << none.dump();

    // The host clock set back: the next change happens "in the same
    // millisecond" as the reply time, and still comes in the next list.
    control("/__dev/clock", Json{{"set_ms", std::stoll(t) - 10000}});
    sent(kBob, kAliceBob, "三");
    Json changed = call(kAlice, "/api/srvc/v2/unreadListGet", Json{{"time", t}});
    ASSERT_EQ(changed["d"].size(), 1u) << changed.dump();
    EXPECT_EQ(changed["d"][0]["unread"], "3");
    EXPECT_EQ(changed["d"][0]["msg"], "三");
    EXPECT_GT(std::stoll(changed["t"].get<std::string>()), std::stoll(t));
    // "time" may come as a number too.
    EXPECT_EQ(call(kAlice, "/api/srvc/v2/unreadListGet", Json{{"time", std::stoll(t)}})["d"].size(),
              1u);
    EXPECT_EQ(call(kAlice, "/api/srvc/v2/unreadListGet", Json{{"time", "soon"}})["m"],
              "badRequest");
}

TEST_F(MessagingTest, ReadMarkerZeroesTheRowAndNeverReachesPastTheLatestMessage) {
    sent(kBob, kAliceBob, "一");
    const std::string second = sent(kBob, kAliceBob, "二");
    Json full = call(kAlice, "/api/srvc/v2/unreadListGet", Json::object());
    const std::string t = full["t"];

    // An id far ahead of the room is read as "everything so far".
    EXPECT_EQ(call(kAlice, "/api/srvc/v1/msgRead",
                   Json{{"chatroom", kAliceBob}, {"msg_id", "999999"}})["s"],
              "1");
    Json after = call(kAlice, "/api/srvc/v2/unreadListGet", Json{{"time", t}});
    ASSERT_EQ(after["d"].size(), 1u);
    EXPECT_EQ(after["d"][0]["unread"], "0");
    EXPECT_EQ(after["d"][0]["msg_id"], second);

    sent(kBob, kAliceBob, "三");
    Json next = call(kAlice, "/api/srvc/v2/unreadListGet", Json{{"time", after["t"]}});
    ASSERT_EQ(next["d"].size(), 1u);
    EXPECT_EQ(next["d"][0]["unread"], "1");
    // The sender's own messages are never unread to him.
    EXPECT_EQ(call(kBob, "/api/srvc/v2/unreadListGet", Json::object())["d"][0]["unread"], "0");
    // Rooms one cannot read or malformed ids change nothing and still answer success.
    for (const Json& params : {Json{{"chatroom", kBobCarol}, {"msg_id", "3"}},
                               Json{{"chatroom", kAliceBob}, {"msg_id", "x"}},
                               Json{{"chatroom", 7}, {"msg_id", Json::array()}}})
        EXPECT_EQ(call(kAlice, "/api/srvc/v1/msgRead", params)["s"], "1");
}

TEST_F(MessagingTest, MentionsMarkTheRowOfThoseNamed) {
    for (const Json& at : {Json::array({kAlice}), Json::array({"all"})}) {
        SCOPED_TRACE(at.dump());
        call(kBob, "/api/srvc/v2/msgSend",
             Json{{"msg_type", "msg"}, {"msg", "@"}, {"chatroom", kGroup}, {"at_uids", at}});
        Json rows = call(kAlice, "/api/srvc/v2/unreadListGet", Json::object())["d"];
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0]["is_at"], "1");
        call(kAlice, "/api/srvc/v1/msgRead",
             Json{{"chatroom", kGroup}, {"msg_id", rows[0]["msg_id"]}});
        EXPECT_EQ(call(kAlice, "/api/srvc/v2/unreadListGet", Json::object())["d"][0]["is_at"], "0");
    }
    sent(kBob, kGroup, "无人");
    EXPECT_EQ(call(kCarol, "/api/srvc/v2/unreadListGet", Json::object())["d"][0]["is_at"], "1")
        << "Carol was named by the earlier \"all\" and has read nothing";
}

TEST_F(MessagingTest, HistoryPagesBackFromTheAnchorInAscendingOrder) {
    sent(kAlice, kGroup, "elsewhere");  // so this room's first id is above 1
    std::vector<std::string> idsSent;
    for (int i = 1; i <= 7; ++i)
        idsSent.push_back(sent(i % 2 ? kAlice : kBob, kAliceBob, std::to_string(i)));
    auto page = [&](const std::string& anchor) {
        return ids(history(kAlice, kAliceBob, anchor)["d"], "msg_id");
    };
    struct Case {
        const char* name;
        std::string anchor;
        std::vector<std::string> want;
    };
    const std::string past = std::to_string(std::stoll(idsSent[6]) + 1);
    const Case cases[] = {
        {"anchor 1: the newest page", "1", {idsSent[4], idsSent[5], idsSent[6]}},
        {"no anchor", "", {idsSent[4], idsSent[5], idsSent[6]}},
        {"latest id + 1", past, {idsSent[4], idsSent[5], idsSent[6]}},
        {"before the fifth", idsSent[4], {idsSent[1], idsSent[2], idsSent[3]}},
        {"before the second", idsSent[1], {idsSent[0]}},
        {"before the first", idsSent[0], {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(page(c.anchor), c.want);
    }
    Json rows = history(kBob, kAliceBob, "1")["d"];
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[2]["msg"], "7");
    EXPECT_EQ(rows[2]["p"], "msgSend");
    EXPECT_TRUE(rows[2]["time"].is_number());

    struct Refusal {
        const char* user;
        std::string room, anchor;
        const char* m;
    };
    const Refusal refusals[] = {
        {kCarol, kAliceBob, "1", "noFriend"},         {kDave, kGroup, "1", "noGroupMember"},
        {kAlice, "2000000009", "1", "noGroupMember"}, {kAlice, "../etc", "1", "noFriend"},
        {kAlice, kAliceBob, "abc", "badRequest"},     {kAlice, kAliceBob, "-5", "badRequest"},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.room + " " + r.anchor);
        EXPECT_EQ(history(r.user, r.room, r.anchor)["m"], r.m);
    }
}

TEST_F(MessagingTest, ClearingHistoryHidesOlderMessagesFromTheViewerOnly) {
    sent(kBob, kAliceBob, "旧一");
    sent(kBob, kAliceBob, "旧二");
    EXPECT_EQ(call(kAlice, "/api/srvc/v1/msgListDel",
                   Json{{"chatrooms", Json::array({kAliceBob, kBobCarol, 5})}})["s"],
              "1");
    EXPECT_TRUE(history(kAlice, kAliceBob, "1")["d"].empty());
    EXPECT_TRUE(call(kAlice, "/api/srvc/v2/unreadListGet", Json::object())["d"].empty());
    EXPECT_EQ(history(kBob, kAliceBob, "1")["d"].size(), 2u);

    const std::string fresh = sent(kBob, kAliceBob, "新");
    EXPECT_EQ(ids(history(kAlice, kAliceBob, "1")["d"], "msg_id"), std::vector<std::string>{fresh});
    Json rows = call(kAlice, "/api/srvc/v2/unreadListGet", Json::object())["d"];
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["unread"], "1");
}

TEST_F(MessagingTest, RecallBySenderPushesTheRecallFrameAndRewritesHistory) {
    auto alice = socket(kAlice), bob = socket(kBob);
    Json sentReply = send(kAlice, kAliceBob, "说错了", "ios-oops");
    const std::string id = sentReply["d"]["msg_id"];
    frame(*alice);
    frame(*bob);

    auto recallAs = [&](const std::string& user, const std::string& msgId) {
        return json(post("/api/srvc/v1/msgRecall",
                         Json{{"p", "msgRecall"},
                              {"d", {{"chatroom", kAliceBob}, {"msg_id", msgId}}},
                              {"r", "ios1"}},
                         token(user)));
    };
    Json refused = recallAs(kBob, id);
    EXPECT_EQ(refused["m"], "notSender");
    EXPECT_EQ(recallAs(kAlice, "999999")["m"], "noMessage");
    EXPECT_EQ(recallAs(kAlice, "x")["m"], "noMessage");

    Json ok = recallAs(kAlice, id);
    ASSERT_EQ(ok["s"], "1") << ok.dump();
    EXPECT_EQ(ok["r"], "ios1");
    for (WsClient* ws : {alice.get(), bob.get()}) {
        Json f = frame(*ws);
        EXPECT_EQ(f["p"], "msgRecall");
        EXPECT_EQ(f["msg_id"], id);
        EXPECT_EQ(f["del"], "1");
        EXPECT_EQ(f["del_by"], kAlice);
        EXPECT_EQ(f["msg"], "说错了");
        EXPECT_EQ(f["uuid"], "ios-oops");
        EXPECT_EQ(f["time"], sentReply["d"]["time"]);
    }
    EXPECT_EQ(recallAs(kAlice, id)["m"], "alreadyRecalled");
    Json rows = history(kBob, kAliceBob, "1")["d"];
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["p"], "msgRecall");
    EXPECT_EQ(rows[0]["del"], "1");

    // Two minutes later a message can no longer be recalled.
    const std::string late = sent(kAlice, kAliceBob, "晚了");
    control("/__dev/clock", Json{{"advance_ms", 120001}});
    EXPECT_EQ(recallAs(kAlice, late)["m"], "超过2分钟的消息不能撤回");
}

// Many changes within one millisecond push the tick counter ahead of the
// clock; an advance of the clock must still age every stamp by the full amount.
TEST_F(MessagingTest, TheClockControlAgesStampsEvenWhenTicksRunAhead) {
    server_->withState([](State& st) {
        for (int i = 0; i < 5000; ++i) st.tick();
    });
    const std::string late = sent(kAlice, kAliceBob, "晚了");
    int64_t before = 0;
    server_->withState([&](State& st) { before = st.tick(); });
    control("/__dev/clock", Json{{"advance_ms", 120001}});
    server_->withState([&](State& st) { EXPECT_GE(st.tick(), before + 120001); });
    Json refused =
        json(post("/api/srvc/v1/msgRecall",
                  Json{{"p", "msgRecall"}, {"d", {{"chatroom", kAliceBob}, {"msg_id", late}}}},
                  token(kAlice)));
    EXPECT_EQ(refused["m"], "超过2分钟的消息不能撤回");
    // Moving the clock back never repeats a stamp.
    server_->withState([&](State& st) { before = st.tick(); });
    control("/__dev/clock", Json{{"set_ms", 0}});
    server_->withState([&](State& st) { EXPECT_GT(st.tick(), before); });
}

TEST_F(MessagingTest, AdminRecallFollowsTheGroupRoles) {
    const std::string bobs = sent(kBob, kGroup, "成员的话"),
                      carols = sent(kCarol, kGroup, "管理员的话"),
                      alices = sent(kAlice, kGroup, "群主的话");
    auto bob = socket(kBob);
    auto recallAs = [&](const std::string& user, const std::string& msgId,
                        const std::string& sender, const std::string& room = kGroup) {
        return json(post("/api/srvc/v1/msgRecallByAdmin",
                         Json{{"p", "msgRecallByAdmin"},
                              {"d", {{"chatroom", room}, {"msg_id", msgId}, {"sender", sender}}},
                              {"r", "ios2"}},
                         token(user)))["m"];
    };
    struct Case {
        const char* name;
        const char* user;
        std::string msgId;
        const char* sender;
        const char* m;
    };
    const Case cases[] = {
        {"member recalls the owner's", kBob, alices, kAlice, "noPermission"},
        {"admin recalls the owner's", kCarol, alices, kAlice, "noPermission"},
        {"not a member", kDave, bobs, kBob, "noPermission"},
        {"wrong sender named", kCarol, bobs, kAlice, "noMessage"},
        {"unknown message", kCarol, "999999", kBob, "noMessage"},
        {"admin recalls a member's", kCarol, bobs, kBob, "success"},
        {"owner recalls an admin's", kAlice, carols, kCarol, "success"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(recallAs(c.user, c.msgId, c.sender), c.m);
    }
    EXPECT_EQ(recallAs(kAlice, "1", kAlice, kAliceBob), "noPermission");
    Json f = frame(*bob);
    EXPECT_EQ(f["p"], "recall");
    EXPECT_EQ(f["msg_id"], bobs);
    EXPECT_EQ(f["del_by"], kCarol);
    EXPECT_EQ(frame(*bob)["msg_id"], carols);
}

TEST_F(MessagingTest, ControlsActAsAUserAndInjectMessages) {
    auto alice = socket(kAlice);
    HttpResult as =
        control("/__dev/as",
                Json{{"user_id", kBob},
                     {"path", "/api/srvc/v2/msgSend"},
                     {"body", {{"msg_type", "msg"}, {"msg", "木偶"}, {"chatroom", kAliceBob}}}});
    Json asReply = json(as);
    ASSERT_EQ(asReply["ok"], true) << as.body;
    EXPECT_EQ(asReply["status"], 200);
    EXPECT_EQ(asReply["reply"]["s"], "1");
    Json f = frame(*alice);
    EXPECT_EQ(f["sender"], kBob);
    EXPECT_EQ(f["msg"], "木偶");
    // The puppet keeps the rules: Bob and Carol are not friends.
    Json refused = json(control("/__dev/as", Json{{"user_id", kBob},
                                                  {"path", "/api/srvc/v1/allowSend"},
                                                  {"body", {{"d", {{"chatroom", kBobCarol}}}}}}));
    EXPECT_EQ(refused["reply"]["m"], "noFriend");
    EXPECT_EQ(json(control("/__dev/as", Json{{"user_id", "10000099"},
                                             {"path", "/api/srvc/v1/allowSend"}}))["ok"],
              false);

    // A message from someone outside the group, past the send gate.
    Json injected = json(control("/__dev/message", Json{{"chatroom", kGroup},
                                                        {"sender", kDave},
                                                        {"msg_type", "notice"},
                                                        {"body", {{"m", "groupLeave"}}}}));
    ASSERT_EQ(injected["ok"], true) << injected.dump();
    f = frame(*alice);
    EXPECT_EQ(f["sender"], kDave);
    EXPECT_EQ(f["msg_type"], "notice");
    EXPECT_EQ(Json::parse(f["msg"].get<std::string>()), (Json{{"m", "groupLeave"}}));
    EXPECT_EQ(f["uuid"], "");
    Json priv = json(control("/__dev/message",
                             Json{{"private", {kBob, kAlice}}, {"sender", kBob}, {"msg", "直接"}}));
    ASSERT_EQ(priv["ok"], true);
    EXPECT_EQ(frame(*alice)["chatroom"], kAliceBob);
    EXPECT_EQ(
        json(control("/__dev/message", Json{{"chatroom", "2000000009"}, {"sender", kBob}}))["ok"],
        false);
}

TEST_F(MessagingTest, MessageIdsStayWithin31Bits) {
    server_->withState([](State& st) { st.nextMsgId = 2147483647; });
    EXPECT_EQ(sent(kAlice, kAliceBob, "最后"), "2147483647");
    Json refused = send(kAlice, kAliceBob, "太多");
    EXPECT_EQ(refused["s"], "-1");
    EXPECT_EQ(refused["m"], "msgIdExhausted");
    EXPECT_EQ(history(kAlice, kAliceBob, "1")["d"].size(), 1u);
}

TEST_F(MessagingTest, FieldsOfTheWrongJsonTypeAreRefusedNotFatal) {
    const std::pair<const char*, Json> cases[] = {
        {"/api/srvc/v2/msgSend", Json{{"chatroom", Json::array()}, {"msg_type", 1}, {"msg", "x"}}},
        {"/api/srvc/v2/msgSend", Json{{"chatroom", kAliceBob}, {"msg_type", Json::object()}}},
        {"/api/srvc/v2/msgListGet", Json{{"chatroom", Json::object()}, {"msg_id", Json::array()}}},
        {"/api/srvc/v1/msgListDel", Json{{"chatrooms", "notalist"}}},
        {"/api/srvc/v1/allowSend", Json{{"chatroom", nullptr}}},
        {"/api/srvc/v1/msgRecall", Json{{"chatroom", 1.5}, {"msg_id", true}}},
        {"/api/srvc/v1/friendUserGet", Json{{"target_id", Json::array({1})}}},
        {"/api/srvc/v1/groupMembersGet", Json{{"group_id", false}}},
        {"/api/srvc/v1/groupListGet", Json{{"time", Json::object()}}},
    };
    for (const auto& [path, params] : cases) {
        SCOPED_TRACE(std::string(path) + " " + params.dump());
        HttpResult r = post(path, Json{{"d", params}}, token(kAlice));
        EXPECT_EQ(r.status, 200);
        EXPECT_TRUE(json(r).contains("s"));
    }
    EXPECT_EQ(sent(kAlice, kAliceBob, "still here").empty(), false);
}

}  // namespace
}  // namespace devhost::testing
