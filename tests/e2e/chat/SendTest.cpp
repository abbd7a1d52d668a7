// Alice sends through the engine's send service: each kind reaches Bob's
// raw socket with the uuid the service set, comes back over Alice's own
// socket into her table without a new-message sound; a refused or failing
// send turns failed after 0.5 s of virtual time and a resend goes through.
#include "Foundation/NSNotificationCenter.h"
#include "PhoneClient/Modules/Chat/M/Messages/KBChatBaseMessage.h"
#include "PhoneClient/Modules/Chat/M/Send/KBChatSendServer.h"
#include "PhoneClient/Modules/Chat/M/Socket/KBMessageFrames.h"
#include "tests/e2e/chat/ChatE2EFixture.h"

namespace chate2e {
namespace {

using devhost::Json;
using platform::testing::advance;
using platform::testing::runUntilIdle;
using platform::testing::waitFor;

class SendTest : public ChatE2ETest {
  protected:
    void SetUp() override {
        ChatE2ETest::SetUp();
        if (HasFatalFailure()) return;
        bobSocket_ = openSocket(bobToken_);
        sound_ = NSNotificationCenter::defaultCenter()->addObserverForName(
            kVoicePlay, nullptr, nullptr, [this](const NSNotification&) { ++sounds_; });
    }
    void TearDown() override {
        sound_.reset();
        ChatE2ETest::TearDown();
    }

    // A message about to be sent into `room`. Each gets its own creation
    // time, as messages typed one after another do: the uuid is made of it.
    Ref<KBChatBaseMessage> outgoing(uint64_t type, const std::string& room) {
        auto m = KBChatBaseMessage::initWithtype(type, KBChatMessageStateSending,
                                                 KBChatMessageOwnerSelf);
        m->chatRoom = room;
        m->time = 1767225600000.0 + ++serial_;
        return m;
    }

    // Sends and waits (real time) for the outcome of the call.
    static bool sent(const Ref<KBChatBaseMessage>& m) {
        return waitFor([&] { return m->state() == KBChatMessageStateDone; });
    }

    // Drops every fault rule (a dropped connection is retried once by the
    // HTTP library, so the rules above last until cleared).
    void clearFaults() const {
        auto r = devhost::testing::TestClient(port()).send("DELETE", "/__dev/fault");
        EXPECT_EQ(r.status, 200) << r.body;
    }

    size_t sendCalls() { return requestLog("/api/srvc/v2/msgSend").size(); }

    std::unique_ptr<devhost::testing::WsClient> bobSocket_;
    NotificationToken sound_;
    int sounds_ = 0;
    int serial_ = 0;
};

TEST_F(SendTest, EveryKindReachesBobAndComesBackIntoAlicesTable) {
    auto service = KBChatSendServer::initWithRoom(kAliceBob);
    const std::string picture(4000, '\x5a'), clip(2500, '\x33');

    auto text = outgoing(KBChatMessageTypeText, kAliceBob);
    text->content = "你好 Bob";
    auto image = outgoing(KBChatMessageTypeImage, kAliceBob);
    image->filedata.assign(picture.begin(), picture.end());
    image->width = 320;
    image->height = 240;
    auto voice = outgoing(KBChatMessageTypeVoice, kAliceBob);
    voice->filedata.assign(clip.begin(), clip.end());
    voice->voiceLength = 3;
    auto card = outgoing(KBChatMessageTypeNameCard, kAliceBob);
    const std::string cardBody =
        Json{{"user_id", kCarol}, {"user_name", "Carol"}, {"zv_id", "M000000003"}}.dump();
    card->nameCardDic = JsonValue{{"msg_type", "friendCard"}, {"msg", cardBody}};

    struct Case {
        Ref<KBChatBaseMessage> message;
        std::string wireType;
    } cases[] = {{text, "msg"}, {image, "img"}, {voice, "audio"}, {card, "friendCard"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.wireType);
        service->sendMessage(c.message);
        ASSERT_TRUE(sent(c.message));
        EXPECT_EQ(c.message->substate(), KBChatMessageSubstateSent);
        EXPECT_EQ(c.message->uuid,
                  "ios" + std::string(kAliceBob) + std::to_string(int64_t(c.message->time)));

        const Json frame = nextFrame(*bobSocket_);
        ASSERT_TRUE(frame.is_object()) << "Bob got no frame";
        EXPECT_EQ(frame.value("msg_type", ""), c.wireType);
        EXPECT_EQ(frame.value("sender", ""), kAlice);
        EXPECT_EQ(frame.value("uuid", ""), c.message->uuid);

        // Alice's own socket brings it back into her table.
        auto row = waitForRow(kAliceBob, frame.value("msg_id", ""));
        ASSERT_TRUE(row);
        EXPECT_EQ(row->uuid, c.message->uuid);
        EXPECT_EQ(row->sender, kAlice);
        EXPECT_EQ(row->msg, frame.value("msg", ""));
    }
    EXPECT_EQ(sounds_, 0);  // her own messages make no sound
    EXPECT_EQ(rows(kAliceBob).size(), 4u);

    // The uploaded files are what Bob downloads under the keys in the bodies.
    struct Media {
        Ref<KBChatBaseMessage> message;
        std::string bytes;
    } media[] = {{image, picture}, {voice, clip}};
    for (const auto& m : media) {
        ASSERT_TRUE(m.message->fileKey);
        ASSERT_EQ(m.message->fileKey->size(), 32u);
        auto got = devhost::testing::TestClient(port()).send(
            "GET", "/api/file/v2/get?owner=" + std::string(kAliceBob) +
                       "&type=message&file_key=" + *m.message->fileKey);
        EXPECT_EQ(got.status, 200);
        EXPECT_EQ(got.body, m.bytes);
    }
    auto stored = rows(kAliceBob);
    EXPECT_EQ(Json::parse(*stored[1]->msg).value("src", ""), image->fileKey);
    EXPECT_EQ(Json::parse(*stored[2]->msg).value("time", ""), "3");
    EXPECT_EQ(*stored[3]->msg, cardBody);
    EXPECT_EQ(requestLog("/api/file/v2/put").size(), 2u);
    EXPECT_EQ(sendCalls(), 4u);
}

TEST_F(SendTest, ARefusedSendFailsAfterHalfASecondAndTheResendGoesThrough) {
    // Carol is not Alice's friend: the host refuses the send.
    auto service = KBChatSendServer::initWithRoom(kAliceCarol);
    auto m = outgoing(KBChatMessageTypeText, kAliceCarol);
    m->content = "hello Carol";
    service->sendMessage(m);
    ASSERT_TRUE(waitFor([&] { return sendCalls() == 1; }));
    runUntilIdle();  // the refusal has been handled
    EXPECT_EQ(m->state(), KBChatMessageStateSending);
    advance(0.4);
    EXPECT_EQ(m->state(), KBChatMessageStateSending);
    advance(0.1);
    EXPECT_EQ(m->state(), KBChatMessageStateFailed);
    EXPECT_EQ(m->substate(), KBChatMessageSubstateSendFailed);
    EXPECT_EQ(requestLog("/api/srvc/v2/msgSend")[0].status, 200);

    // Carol accepts Alice as a friend; the same message is sent again.
    server_->withState([](devhost::State& st) {
        st.friends[{kAlice, kCarol}].stamp = st.tick();
        st.friends[{kCarol, kAlice}].stamp = st.tick();
    });
    auto carol =
        openSocket(control("/__dev/session", Json{{"user_id", kCarol}}).value("token", ""));
    service->sendMessage(m);
    ASSERT_TRUE(sent(m));
    const Json frame = nextFrame(*carol);
    EXPECT_EQ(frame.value("msg", ""), "hello Carol");
    EXPECT_EQ(frame.value("uuid", ""), m->uuid);
    ASSERT_TRUE(waitForRow(kAliceCarol, frame.value("msg_id", "")));
    EXPECT_EQ(rows(kAliceCarol).size(), 1u);
}

TEST_F(SendTest, ALostConnectionFailsAfterHalfASecondAndTheResendGoesThrough) {
    // The connection drops before any reply (a bad HTTP status would end
    // the session instead, which is the transport's own rule).
    control("/__dev/fault", Json{{"match", {{"method", "POST"}, {"path", "/api/srvc/v2/msgSend"}}},
                                 {"count", -1},
                                 {"action", {{"drop", "before_reply"}}}});
    auto service = KBChatSendServer::initWithRoom(kAliceBob);
    auto m = outgoing(KBChatMessageTypeText, kAliceBob);
    m->content = "through a bad gateway";
    service->sendMessage(m);
    runUntilIdle();  // the failed call has been handled
    EXPECT_EQ(m->state(), KBChatMessageStateSending);
    advance(0.5);
    EXPECT_EQ(m->state(), KBChatMessageStateFailed);
    EXPECT_EQ(m->substate(), KBChatMessageSubstateSendFailed);

    clearFaults();
    service->sendMessage(m);
    ASSERT_TRUE(sent(m));
    const Json frame = nextFrame(*bobSocket_);
    EXPECT_EQ(frame.value("msg", ""), "through a bad gateway");
    ASSERT_TRUE(waitForRow(kAliceBob, frame.value("msg_id", "")));
    EXPECT_EQ(rows(kAliceBob).size(), 1u);
}

TEST_F(SendTest, AResendAfterALostReplyStoresTheMessageOnce) {
    // The host stores and pushes the message but the reply never arrives
    // (nor that of the library's own retry, which the host answers from
    // the stored message).
    control("/__dev/fault", Json{{"match", {{"method", "POST"}, {"path", "/api/srvc/v2/msgSend"}}},
                                 {"count", -1},
                                 {"action", {{"drop", "after_handler"}}}});
    auto service = KBChatSendServer::initWithRoom(kAliceBob);
    auto m = outgoing(KBChatMessageTypeText, kAliceBob);
    m->content = "once only";
    service->sendMessage(m);
    const Json first = nextFrame(*bobSocket_);
    ASSERT_TRUE(first.is_object());
    ASSERT_TRUE(waitForRow(kAliceBob, first.value("msg_id", "")));
    runUntilIdle();  // the failed call has been handled
    advance(0.5);
    ASSERT_EQ(m->state(), KBChatMessageStateFailed);
    clearFaults();

    // The resend carries the same uuid: the host answers with the stored
    // message and pushes nothing new.
    service->sendMessage(m);
    ASSERT_TRUE(sent(m));
    EXPECT_TRUE(nextFrame(*bobSocket_, 500).is_null());
    EXPECT_EQ(rows(kAliceBob).size(), 1u);
}

}  // namespace
}  // namespace chate2e
