// Messages Bob sends through the host reach Alice's engine over its push
// socket: each frame is stored in its room's table with the stored layout,
// converted for display and handed to the receivers; a recall swaps the
// stored message.
#include "Foundation/NSNotificationCenter.h"
#include "PhoneClient/Modules/Chat/M/Messages/KBChatBaseMessage.h"
#include "PhoneClient/Modules/Chat/M/Socket/KBMessageFrames.h"
#include "tests/e2e/chat/ChatE2EFixture.h"

namespace chate2e {
namespace {

using devhost::Json;
using platform::testing::waitFor;

// Keeps announced messages in arrival order, so a test can wait for a size and then read the
// newest with back(). An object that is not a KBChatBaseMessage casts to null but is still
// appended and counted, so check an entry before using it.
struct Recorder : KBMSGMessageDelegate {
    std::vector<Ref<KBChatBaseMessage>> received;
    void onReceiveMessage(const Ref<NSObject>& message) override {
        received.push_back(std::dynamic_pointer_cast<KBChatBaseMessage>(message));
    }
};

// Watches one send from two sides: bobSocket_ gives the frame as the host pushed it, while tab_
// and the room tables show what Alice's engine made of that frame. The tests take msg_id from
// Bob's copy to find Alice's row.
class ReceiveTest : public ChatE2ETest {
  protected:
    void SetUp() override {
        ChatE2ETest::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so without this
        // check the lines below would go on with a half-built fixture.
        if (HasFatalFailure()) return;
        socket()->addDelegate(tab_, std::nullopt);
        // Opened before any test sends, because bobSendsAndSees reads the pushed frame from this
        // socket.
        bobSocket_ = openSocket(bobToken_);
    }

    // Bob sends; the frame the host pushed (Bob's own socket gets it too).
    Json bobSendsAndSees(const std::string& room, const std::string& type, const std::string& msg) {
        auto reply = bobSends(room, type, msg);
        // Not a fatal assertion: those need a function returning void, and this one returns the
        // frame. After a failure the test goes on, so callers check what they take from the frame.
        EXPECT_EQ(reply.value("s", ""), "1") << reply.dump();
        // Takes one frame per send. A frame left unread by an earlier step would be returned here
        // instead and put every later call one behind.
        auto frame = nextFrame(*bobSocket_);
        EXPECT_TRUE(frame.is_object()) << "no frame for Bob's own socket";
        return frame;
    }

    std::shared_ptr<Recorder> tab_ = std::make_shared<Recorder>();
    std::unique_ptr<devhost::testing::WsClient> bobSocket_;
};

TEST_F(ReceiveTest, EveryKindBobSendsIsStoredAsPushedAndShownByKind) {
    // The uploads come first because the image and voice bodies below must carry the file keys
    // they return.
    const std::string image =
        bobUploads(kAliceBob, "message", std::string(3000, '\x7f'), "photo.jpg", "image/jpg");
    const std::string voice =
        bobUploads(kAliceBob, "audio", std::string(2000, '\x11'), "voice.mp3", "audio/mpeg");
    ASSERT_FALSE(image.empty());
    ASSERT_FALSE(voice.empty());

    // One row per wire type, with the display type it must become. Both card types map to the same
    // name card type, so five wire types give four display types.
    struct Case {
        std::string type;
        std::string msg;
        uint64_t shownType;
    } cases[] = {
        {"msg", "你好，Alice 👋", KBChatMessageTypeText},
        {"img", Json{{"src", image}, {"width", 640}, {"height", 480}}.dump(),
         KBChatMessageTypeImage},
        {"audio", Json{{"src", voice}, {"time", "3"}}.dump(), KBChatMessageTypeVoice},
        {"friendCard",
         Json{{"user_id", kCarol}, {"user_name", "Carol"}, {"zv_id", "M000000003"}}.dump(),
         KBChatMessageTypeNameCard},
        {"groupCard",
         Json{{"group_id", kGroup},
              {"group_image", ""},
              {"group_name", "开发群"},
              {"group_no", "600001"}}
             .dump(),
         KBChatMessageTypeNameCard},
    };
    int voicePlays = 0;
    // The observer counts through a reference, so voicePlays is declared first and outlives the
    // token.
    auto sound = NSNotificationCenter::defaultCenter()->addObserverForName(
        kVoicePlay, nullptr, nullptr, [&](const NSNotification&) { ++voicePlays; });

    // Serves as the expected number of rows, announcements and sounds alike: after the audio case,
    // the third, it is 3.
    size_t expectedRows = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        const Json frame = bobSendsAndSees(kAliceBob, c.type, c.msg);
        const std::string msgId = frame.value("msg_id", "");
        ASSERT_FALSE(msgId.empty());

        // Bob's copy of the frame travels over another socket, so having it does not prove that
        // Alice's engine has stored hers; the row has to be waited for.
        auto row = waitForRow(kAliceBob, msgId);
        ASSERT_TRUE(row) << "not stored";
        ++expectedRows;
        // The row is the pushed record, field for field.
        EXPECT_EQ(row->msg, c.msg);
        EXPECT_EQ(row->msg_type, c.type);
        EXPECT_EQ(row->sender, kBob);
        EXPECT_EQ(row->chatroom, kAliceBob);
        EXPECT_EQ(row->p, "msgSend");
        EXPECT_EQ(row->uuid, frame.value("uuid", ""));
        EXPECT_EQ(row->name, frame.value("name", ""));
        // Both time and t are read as numbers without a default, unlike the text fields above, so
        // the frame must carry them.
        EXPECT_EQ(row->time, frame["time"].get<double>());
        EXPECT_EQ(row->t, frame["t"].get<double>());
        EXPECT_EQ(row->at_uids, frame["at_uids"]);

        ASSERT_TRUE(waitFor([&] { return tab_->received.size() == expectedRows; }));
        auto shown = tab_->received.back();
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->type, c.shownType);
        EXPECT_EQ(shown->msgID, msgId);
        EXPECT_EQ(shown->owner, KBChatMessageOwnerOther);
        EXPECT_EQ(shown->fromuid, kBob);
    }
    EXPECT_EQ(rows(kAliceBob).size(), expectedRows);
    // One notification for each message from Bob, whatever its kind: five messages give five, not
    // just one for the audio.
    EXPECT_EQ(voicePlays, static_cast<int>(expectedRows));

    // The media point at the host's file service for this room.
    auto& shownImage = tab_->received[1];
    EXPECT_EQ(shownImage->fileKey, image);
    EXPECT_NE(shownImage->acurl.find(apiHost()), std::string::npos) << shownImage->acurl;
    // The body sent the length as the text "3"; the shown message holds it as a number.
    EXPECT_EQ(tab_->received[2]->voiceLength, 3);
    EXPECT_EQ(tab_->received[0]->content, "你好，Alice 👋");

    // The table has the stored layout, column for column.
    std::vector<Column> expected;
    for (const char* name : {"BG_bg_id",
                             "BG_bg_createTime",
                             "BG_bg_updateTime",
                             "BG_msg_id",
                             "BG_sender",
                             "BG_msg",
                             "BG_del_by",
                             "BG_del",
                             "BG_time",
                             "BG_ref_g",
                             "BG_at_uids",
                             "BG_name",
                             "BG_uuid",
                             "BG_role",
                             "BG_msg_type",
                             "BG_p",
                             "BG_chatroom",
                             "BG_api",
                             "BG_isDel",
                             "BG_state",
                             "BG_d",
                             "BG_temptimestr",
                             "BG_t",
                             "BG_allItems",
                             "BG_description"}) {
        // Starts each column as text outside the primary key; the lines below set the exceptions.
        // BG_t stays text even though the row's t was compared with a number above.
        Column col{name, "text", 0};
        if (col.name == "BG_bg_id") col.type = "integer";
        if (col.name == "BG_time") col.type = "real";
        // The key is the pair of message id and chatroom, in that order.
        if (col.name == "BG_msg_id") col.primaryKeyPosition = 1;
        if (col.name == "BG_chatroom") col.primaryKeyPosition = 2;
        expected.push_back(col);
    }
    // Vectors compare element by element, so a column that is added, missing or merely moved fails
    // here.
    EXPECT_EQ(columns("BG_" + std::string(kAliceBob)), expected);
}

TEST_F(ReceiveTest, GroupMessagesLandInTheGroupsTableAndReachItsOpenScreen) {
    auto screen = std::make_shared<Recorder>();
    // The registration names one conversation: type 2 with the group's id here, type 1 with the
    // pair's room in the recall test.
    socket()->addDelegate(screen, KBMSGRegisteredConversation{2, kGroup});

    const Json first = bobSendsAndSees(kGroup, "msg", "大家好");
    const Json second = bobSendsAndSees(kGroup, "msg", "第二条");
    // Waiting for the second message is enough, since the first is stored before it.
    ASSERT_TRUE(waitForRow(kGroup, second.value("msg_id", "")));
    auto stored = rows(kGroup);
    ASSERT_EQ(stored.size(), 2u);
    // Frames of one room arrive in id order and are stored in that order.
    EXPECT_EQ(stored[0]->msg_id, first.value("msg_id", ""));
    EXPECT_EQ(stored[1]->msg_id, second.value("msg_id", ""));
    EXPECT_EQ(stored[1]->role, "3");

    ASSERT_TRUE(waitFor([&] { return screen->received.size() == 2; }));
    EXPECT_EQ(screen->received[1]->content, "第二条");
    // tab_ registered without a conversation and gets the group's messages as well, so an open
    // screen does not take them away from it.
    EXPECT_EQ(tab_->received.size(), 2u);
    EXPECT_TRUE(rows(kAliceBob).empty());
}

TEST_F(ReceiveTest, RecallBySenderSwapsTheStoredMessageForTheNotice) {
    auto screen = std::make_shared<Recorder>();
    socket()->addDelegate(screen, KBMSGRegisteredConversation{1, kAliceBob});
    const Json frame = bobSendsAndSees(kAliceBob, "msg", "说错了");
    const std::string msgId = frame.value("msg_id", "");
    ASSERT_TRUE(waitForRow(kAliceBob, msgId));
    // The original must have been announced before the recall is sent, so that the second entry
    // below can only come from the recall.
    ASSERT_TRUE(waitFor([&] { return screen->received.size() == 1; }));

    auto reply = call(bobToken_, "/api/srvc/v1/msgRecall",
                      Json{{"p", "msgRecall"},
                           {"d", {{"chatroom", kAliceBob}, {"msg_id", msgId}}},
                           {"r", "ios1767225600999"}});
    ASSERT_EQ(reply.value("s", ""), "1") << reply.dump();
    // Also takes the recall frame off Bob's socket; otherwise the later bobSendsAndSees would
    // return it in place of the "after" message.
    auto recall = nextFrame(*bobSocket_);
    EXPECT_EQ(recall.value("p", ""), "msgRecall");

    ASSERT_TRUE(waitFor([&] { return screen->received.size() == 2; }));
    auto shown = screen->received.back();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->msgID, msgId);  // replaces the bubble in place
    EXPECT_EQ(shown->type, KBChatMessageTypeSystem);
    EXPECT_EQ(shown->content, "Bob撤回了一条消息");

    auto stored = rows(kAliceBob);
    // Still one row: the recall changed the stored message and added none.
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0]->del, "1");
    EXPECT_EQ(stored[0]->del_by, kBob);
    EXPECT_EQ(stored[0]->p, "msgRecall");

    // A recall pushed for a message Alice never stored is ignored.
    auto pushed = control("/__dev/ws/push", Json{{"user_id", kAlice},
                                                 {"frame",
                                                  {{"p", "msgRecall"},
                                                   {"msg_id", "999999"},
                                                   {"chatroom", kAliceBob},
                                                   {"sender", kBob},
                                                   {"del", "1"},
                                                   {"del_by", kBob}}}});
    // The frame went to Alice's single socket only, so Bob's has nothing extra to read.
    EXPECT_EQ(pushed.value("sockets", 0), 1) << pushed.dump();
    // A later message proves the recall frame was handled before it.
    const Json after = bobSendsAndSees(kAliceBob, "msg", "after");
    ASSERT_TRUE(waitForRow(kAliceBob, after.value("msg_id", "")));
    // Three entries are the original, its notice and "after"; an announced stray recall would have
    // made a fourth.
    ASSERT_TRUE(waitFor([&] { return screen->received.size() == 3; }));
    EXPECT_EQ(screen->received.back()->msgID, after.value("msg_id", ""));
    // The recalled message and "after"; id 999999 left no row.
    EXPECT_EQ(rows(kAliceBob).size(), 2u);
}

TEST_F(ReceiveTest, NeitherTheTokenNorMessageTextReachesTheLogAboveDebug) {
    const Json frame = bobSendsAndSees(kAliceBob, "msg", "private words 8c1e");
    // Once the row exists the frame has been through the storing path, so whatever that path
    // logged is there to search.
    ASSERT_TRUE(waitForRow(kAliceBob, frame.value("msg_id", "")));
    const std::string token = aliceToken();
    for (auto flag : {kits::LogFlag::Error, kits::LogFlag::Warning, kits::LogFlag::Info}) {
        for (const auto& text : logs_.texts(flag)) {
            EXPECT_EQ(text.find("private words"), std::string::npos) << text;
            EXPECT_EQ(text.find(token), std::string::npos) << text;
        }
    }
    // Message text is barred only from the three levels above, but the token must be absent from
    // everything logTexts() returns.
    for (const auto& text : logTexts()) EXPECT_EQ(text.find(token), std::string::npos) << text;
}

}  // namespace
}  // namespace chate2e
