// The fake video service answers an accepted upload at once and only after
// its processing time stores the video and pushes the video message; with no
// processing time both happen before the reply.
#include "devhost/DevhostFixture.h"
#include "devhost/WsClient.h"

namespace devhost::testing {
namespace {

constexpr const char* kAlice = "10000001";
constexpr const char* kBob = "10000002";
constexpr const char* kGroup = "2000000001";

class VideoProcessingTest : public DevhostTest {
  protected:
    // The small seed with the given processing time (nullopt: the default).
    void startProcessing(std::optional<int64_t> processMs) {
        Json seed = smallSeed();
        // With nullopt the key is left out of the seed altogether, so the host applies its own
        // default; 0 is written and is a setting of its own.
        if (processMs) seed["settings"]["vod"] = Json{{"process_ms", *processMs}};
        startWith(seed);
        // Comes after startWith() because the session belongs to the host just started.
        alice_ = sessionFor(kAlice);
    }

    // The tests read "s" in the answer as "1" while the host does not have a file with this hash
    // and "2" once it does.
    Json fileStsGet(const std::string& hashed) const {
        return json(post("/api/srvc/v1/fileStsGet",
                         Json{{"p", "fileStsGet"},
                              {"d", {{"chatroom", kGroup}, {"hashed", hashed}}},
                              {"r", "100000011.0"}},
                         alice_));
    }

    // Takes a ticket for the video and puts it to the video endpoint as the
    // upload kit does (unsigned: the host checks a signature only when sent).
    HttpResult putVideo() const {
        // The MD5 of the video ties the steps together: it asks for the ticket, names the uploaded
        // object, and is the key look() searches in the host's files.
        const Json ticket = fileStsGet(md5hex(video_))["d"];
        // The verification code links the upload to its ticket and room_id says where the message
        // goes; both travel as base64 of JSON in one header.
        const Json userData{{"verification_code", ticket["token"]["verification_code"]},
                            {"room_id", kGroup}};
        const std::map<std::string, std::string> headers{
            {"X-Vod-Access-Key-Id", ticket["token"]["access_key_id"]},
            {"X-Vod-Security-Token", ticket["token"]["security_token"]},
            {"X-Vod-User-Data", base64Encode(userData.dump())}};
        return client().send("PUT", "/__vod/devhost-vod/input/" + md5hex(video_) + ".mp4", video_,
                             headers);
    }

    struct HostView {
        bool stored = false;
        std::optional<Message> video;  // the group's video message
        size_t pending = 0;
        int64_t now = 0;
    };
    // Copies everything inside one withState() call, so the fields describe the same moment and
    // stay valid after it. When the room holds several video messages the last one wins; a missing
    // room leaves video empty.
    HostView look() {
        HostView v;
        server_->withState([&](State& st) {
            v.stored = st.files.count(md5hex(video_)) > 0;
            if (Room* room = st.findRoom(kGroup))
                for (const Message& m : room->messages)
                    if (m.msg_type == "video") v.video = m;
            v.pending = st.pendingWork();
            v.now = st.now();
        });
        return v;
    }

    void advanceHostClock(int64_t ms) {
        // A failed assertion leaves only this helper; the calling test goes on.
        ASSERT_EQ(control("/__dev/clock", Json{{"advance_ms", ms}}).status, 200);
    }

    std::unique_ptr<WsClient> pushSocket(const std::string& userId) {
        auto ws = std::make_unique<WsClient>(server_->port(), "/ws/v3?token=" + sessionFor(userId));
        EXPECT_EQ(ws->status(), 101);
        return ws;
    }

    // 37 is the literal's whole length. Changing the text means changing the count, since a larger
    // one would read past the literal.
    const std::string video_ = std::string("not really a movie, but its own bytes", 37);
    std::string alice_;
};

// Steps the host clock to just before the end of processing and then onto it, checking the stored
// file, the room's message, the pending work and the push on each side.
TEST_F(VideoProcessingTest, VideoAndMessageAppearOnlyAfterTheProcessingTime) {
    // Long enough that real time never ends it here: the host clock does.
    constexpr int64_t kProcessMs = 60000;
    startProcessing(kProcessMs);
    // Opened before the upload so that the push cannot be missed.
    auto bob = pushSocket(kBob);
    const int64_t before = look().now;

    ASSERT_EQ(putVideo().status, 200);
    HostView v = look();
    EXPECT_FALSE(v.stored);
    EXPECT_FALSE(v.video);
    EXPECT_EQ(v.pending, 1u);
    EXPECT_EQ(fileStsGet(md5hex(video_))["s"], "1") << "not known while processing";

    // 60000 - 1000 advances 59000 ms, one second short of the end, so nothing may have appeared
    // yet.
    advanceHostClock(kProcessMs - 1000);
    v = look();
    EXPECT_FALSE(v.stored);
    EXPECT_FALSE(v.video);

    // 59000 + 1000 reaches the full 60000 ms and the work falls due.
    advanceHostClock(1000);
    v = look();
    EXPECT_TRUE(v.stored);
    ASSERT_TRUE(v.video);
    EXPECT_EQ(v.pending, 0u);
    EXPECT_EQ(v.video->sender, kAlice);
    // At least, not exactly: host time may also have moved on while the test's own requests ran.
    EXPECT_GE(v.video->time - before, kProcessMs);

    const WsEvent pushed = bob->next();
    ASSERT_EQ(pushed.kind, WsEvent::Kind::Frame);
    const Json frame = Json::parse(pushed.text);
    EXPECT_EQ(frame["msg_type"], "video");
    EXPECT_GE(frame["time"].get<int64_t>() - before, kProcessMs);
    // The frame's "msg" is itself JSON in a string, so it is parsed a second time to reach "src".
    EXPECT_EQ(Json::parse(frame["msg"].get<std::string>())["src"], md5hex(video_));
    EXPECT_EQ(fileStsGet(md5hex(video_))["s"], "2");
}

TEST_F(VideoProcessingTest, DefaultProcessingEndsOnItsOwnInHostTime) {
    startProcessing(std::nullopt);
    auto bob = pushSocket(kBob);
    const int64_t before = look().now;
    ASSERT_EQ(putVideo().status, 200);
    EXPECT_FALSE(look().video);

    // No request moves anything now: the host's own timer ends the work.
    const WsEvent pushed = bob->next(10000);
    ASSERT_EQ(pushed.kind, WsEvent::Kind::Frame);
    const Json frame = Json::parse(pushed.text);
    EXPECT_EQ(frame["msg_type"], "video");
    EXPECT_GE(frame["time"].get<int64_t>() - before, 500);
    EXPECT_TRUE(look().stored);
}

// Looks right after the PUT returns, with no clock step or wait, so the work must already be
// complete by then.
TEST_F(VideoProcessingTest, ZeroProcessingStoresBeforeTheReply) {
    startProcessing(0);
    ASSERT_EQ(putVideo().status, 200);
    const HostView v = look();
    EXPECT_TRUE(v.stored);
    EXPECT_TRUE(v.video);
    EXPECT_EQ(v.pending, 0u);
}

TEST_F(VideoProcessingTest, ResetDropsVideosStillProcessing) {
    startProcessing(60000);
    ASSERT_EQ(putVideo().status, 200);
    ASSERT_EQ(control("/__dev/reset", Json{{"seed", smallSeed()}}).status, 200);
    // Twice the 60000 ms processing time: a video that had survived the reset would be stored by
    // now.
    advanceHostClock(120000);
    const HostView v = look();
    EXPECT_FALSE(v.stored);
    EXPECT_FALSE(v.video);
    EXPECT_EQ(v.pending, 0u);
}

// Calls Server::start itself because the null result and the error text, which must name the
// setting, are what is tested.
TEST_F(VideoProcessingTest, NegativeProcessingTimeIsRefused) {
    Json seed = smallSeed();
    seed["settings"]["vod"] = Json{{"process_ms", -1}};
    std::string error;
    ServerOptions options;
    options.seed = seed;
    EXPECT_FALSE(Server::start(options, &error));
    EXPECT_NE(error.find("process_ms"), std::string::npos) << error;
}

}  // namespace
}  // namespace devhost::testing
