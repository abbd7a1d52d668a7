// The send service against a loopback server standing in for the message
// and file services: uuid and body, the upload road for images and voice
// clips, the states on success and failure (the 0.5 s delay on the virtual
// clock), resends, overlapping uploads and a service that goes away.
#include "PhoneClient/Modules/Chat/M/Send/KBChatSendServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <nlohmann/json.hpp>

#include "Dispatch/Activity.h"
#include "Kits/Logging/LogCapture.h"
#include "devhost/DevhostFixture.h"
#include "PhoneClient/Modules/Chat/M/Messages/KBChatBaseMessage.h"
#include "Vessa/Networking/Profile/ApiServerFixture.h"
#include "Vessa/Networking/Session/RXLogonSingleton.h"
#include "Vessa/Networking/Transport/RXTransportSettings.h"
#include "app/Tools/JTWebImageManager.h"

namespace {

using apitest::jsonReply;
using nlohmann::json;
using platform::testing::HttpRecordedRequest;
using platform::testing::HttpReply;

constexpr const char* kSendPath = "/api/srvc/v2/msgSend";
constexpr const char* kPutPath = "/api/file/v2/put";
constexpr const char* kSendRoom = "1000000110000002";
// A whole number of milliseconds, which shows up digit for digit at the end of the expected uuids.
constexpr double kTime = 1767225600123.0;

// The field "s" tells success from refusal: "1" is accepted, "0" is refused.
const char* kAccepted = R"({"s":"1","m":""})";
const char* kRefused = R"({"s":"0","m":"refused"})";

// Holds server replies until the test lets them go (or 10 s pass).
struct Gate {
    std::mutex m;
    std::condition_variable cv;
    bool open = false;
    void release() {
        std::lock_guard lock(m);
        open = true;
        cv.notify_all();
    }
    // Testing the flag makes the order harmless: if release() came first, wait() returns at once.
    // After 10 s it gives up and the held reply goes out anyway, so a test that never opens the
    // gate cannot block a server thread for good.
    void wait() {
        std::unique_lock lock(m);
        cv.wait_for(lock, std::chrono::seconds(10), [&] { return open; });
    }
};

// Starts as an own message in the sending state, the state the service expects to move on from.
// Room and time are set here because the uuid is built from them.
Ref<KBChatBaseMessage> message(uint64_t type, const std::string& content = "") {
    auto m = KBChatBaseMessage::initWithContent(content, type, KBChatMessageStateSending,
                                                KBChatMessageOwnerSelf);
    m->chatRoom = kSendRoom;
    m->time = kTime;
    return m;
}

// No key (nullopt): not uploaded yet.
Ref<KBChatBaseMessage> media(uint64_t type, const std::string& bytes,
                             std::optional<std::string> key = std::nullopt) {
    auto m = message(type);
    m->filedata.assign(bytes.begin(), bytes.end());
    m->fileKey = key;
    return m;
}

// Both values are read as a pair, so one comparison with kSending, kSent or kFailed covers state
// and substate.
std::pair<uint64_t, uint64_t> states(const Ref<KBChatBaseMessage>& m) {
    return {m->state(), m->substate()};
}

// First the state, then the substate: 10 with 0 while sending, 20 with 32 once sent, 21 with 31
// after a failure.
const std::pair<uint64_t, uint64_t> kSending{10, 0};
const std::pair<uint64_t, uint64_t> kSent{20, 32};
const std::pair<uint64_t, uint64_t> kFailed{21, 31};

// Sets up a signed-in user and a server that accepts both sends and uploads; a test that needs
// another answer replaces the route. The helpers read back what the server recorded, so the tests
// judge the calls that really went out as well as the message's state.
class KBChatSendServerTest : public apitest::ApiServerTest {
  protected:
    void SetUp() override {
        ApiServerTest::SetUp();
        signIn();
        server.route(kSendPath, jsonReply(kAccepted));
        putKeys("fk-");
    }
    // Opens the gate even when a test stopped early at a failed ASSERT, so that an upload still
    // being held can finish.
    void TearDown() override { gate->release(); }

    // Every put answers with a new key: prefix + 1, 2, ...
    void putKeys(const std::string& prefix, bool gated = false) {
        // The counter is shared with the handler and atomic, as uploads can overlap. Each call of
        // putKeys starts a new count, so the first upload after it gets the number 1 again.
        auto counter = std::make_shared<std::atomic<int>>(0);
        // The handler keeps its own reference to the gate instead of using the fixture, so the
        // gate stays valid for as long as the route exists.
        auto g = gate;
        server.route(kPutPath, [counter, prefix, gated, g](const HttpRecordedRequest&) {
            const int n = ++*counter;
            // The first upload waits while later ones are answered at once, which lets a second
            // message overtake the first.
            if (gated && n == 1) g->wait();  // only the first upload is held
            return jsonReply(R"({"s":"1","m":"","d":{"file_key":")" + prefix + std::to_string(n) +
                             R"("}})");
        });
    }
    // The "d" of every message-send call, in order.
    std::vector<json> sent() const {
        // A body without "d" gives a JSON null in the list, so the number of entries still equals
        // the number of calls.
        std::vector<json> out;
        for (const auto& r : seen(kSendPath)) out.push_back(json::parse(r.body).value("d", json()));
        return out;
    }
    // Paths of the calls from the `from`-th on.
    std::vector<std::string> paths(size_t from = 0) const {
        // Tests that send several messages note the number of requests beforehand and pass it
        // here, to see just the calls of the current case.
        std::vector<std::string> out;
        auto all = server.requests();
        for (size_t i = from; i < all.size(); ++i) out.push_back(all[i].path());
        return out;
    }
    // The form fields and file part of the n-th upload.
    std::map<std::string, platform::testing::MultipartPart> uploadParts(size_t n = 0) const {
        std::map<std::string, platform::testing::MultipartPart> out;
        auto puts = seen(kPutPath);
        // With no n-th upload the map is empty. Reading a field then gives an empty part, so the
        // comparison fails instead of the test crashing.
        if (n >= puts.size()) return out;
        for (auto& part :
             platform::testing::splitMultipart(puts[n].body, puts[n].header("Content-Type"))) {
            if (!part.name().empty()) out[part.name()] = part;
        }
        return out;
    }

    std::shared_ptr<Gate> gate = std::make_shared<Gate>();
    // Must be declared before the service: members are built in this order, and the first test
    // expects the line that the service logs on creation.
    kits::testing::LogCapture log;
    Ref<KBChatSendServer> service = KBChatSendServer::initWithRoom(kSendRoom);
};

// Exactly one call is made, with four fields in "d"; an extra field would fail the comparison. The
// uuid is "ios", the room and the time in milliseconds. The message reaches the sent state without
// any advance of the virtual clock.
TEST_F(KBChatSendServerTest, TextGoesOutWithItsUuidAndIsSentAtOnce) {
    auto m = message(KBChatMessageTypeText, "你好 secret text");
    service->sendMessage(m);
    // The outcome does not need the service: the chat screen may be gone.
    service.reset();
    platform::testing::runUntilIdle();

    EXPECT_EQ(m->uuid, std::string("ios") + kSendRoom + "1767225600123");
    ASSERT_EQ(paths(), std::vector<std::string>{kSendPath});
    EXPECT_EQ(sent().front(), (json{{"msg", "你好 secret text"},
                                    {"msg_type", "msg"},
                                    {"chatroom", kSendRoom},
                                    {"uuid", m->uuid}}));
    EXPECT_EQ(states(m), kSent);

    auto infos = log.texts(kits::LogFlag::Info);
    EXPECT_NE(std::find(infos.begin(), infos.end(), "this is test chatVM init"), infos.end());
    EXPECT_NE(std::find(infos.begin(), infos.end(), "do send message to your server here"),
              infos.end());
    // Message text never reaches the log.
    for (const auto& entry : log.messages()) {
        EXPECT_EQ(entry.text.find("secret text"), std::string::npos) << entry.text;
    }
}

TEST_F(KBChatSendServerTest, UuidTakesTheMessagesRoomAndTimeWhileTheBodyTakesTheServicesRoom) {
    struct Case {
        std::string room;
        double time;
        std::string uuid;
    };
    // The time is cut to whole milliseconds, so 1700000000000.4 gives the same uuid as
    // 1700000000000. An empty room just leaves its part out, which makes "ios5".
    const std::vector<Case> cases = {
        {"abc", 1700000000000.0, "iosabc1700000000000"},
        {"abc", 1700000000000.4, "iosabc1700000000000"},
        {"", 5.0, "ios5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.uuid);
        auto m = message(KBChatMessageTypeText, "x");
        m->chatRoom = c.room;
        m->time = c.time;
        service->sendForMessage(m);
        // Checked before the main loop runs: the uuid has to be on the message as soon as
        // sendForMessage returns.
        EXPECT_EQ(m->uuid, c.uuid);
    }
    platform::testing::runUntilIdle();
    // The calls run side by side, so they may arrive in any order.
    std::multiset<std::string> uuids;
    // A multiset, because two of the three uuids are equal and a set would hide a lost call.
    for (const auto& body : sent()) {
        EXPECT_EQ(body["chatroom"], kSendRoom);
        uuids.insert(body["uuid"].get<std::string>());
    }
    std::multiset<std::string> expected;
    for (const auto& c : cases) expected.insert(c.uuid);
    EXPECT_EQ(uuids, expected);
}

// The three replies cover a refusal in the body, an HTTP error whose body says accepted, and a
// body that is not JSON. All of them take the same delayed way to failure.
TEST_F(KBChatSendServerTest, RefusedOrFailedSendStaysSendingForHalfASecondThenFails) {
    struct Case {
        const char* name;
        HttpReply reply;
    };
    HttpReply broken = jsonReply("not json");
    const std::vector<Case> cases = {
        {"refused", jsonReply(kRefused)},
        {"server error", jsonReply(kAccepted, 500)},
        {"unreadable reply", broken},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.route(kSendPath, c.reply);
        auto m = message(KBChatMessageTypeText, "hi");
        service->sendMessage(m);
        // Handles the reply without moving the virtual clock. The message must still look as if it
        // were sending; it turns to failed at 0.50 s and not yet at 0.49 s.
        platform::testing::runUntilIdle();  // the reply has been handled
        EXPECT_EQ(states(m), kSending);
        platform::testing::advance(0.49);
        EXPECT_EQ(states(m), kSending);
        platform::testing::advance(0.01);
        EXPECT_EQ(states(m), kFailed);
    }
}

TEST_F(KBChatSendServerTest, MediaWithoutAKeyIsUploadedFirstAndWithAKeyIsPostedAlone) {
    struct Case {
        const char* name;
        uint64_t type;
        std::optional<std::string> key;
        std::vector<std::string> calls;
        std::string src;  // the file key that goes out
    };
    // What decides is whether a key is present, not whether it has text: only nullopt leads to an
    // upload. Just the first row uploads, so its key is "fk-1".
    const std::vector<Case> cases = {
        {"image without key", KBChatMessageTypeImage, std::nullopt, {kPutPath, kSendPath}, "fk-1"},
        {"image with key", KBChatMessageTypeImage, "k0", {kSendPath}, "k0"},
        {"voice with key", KBChatMessageTypeVoice, "k1", {kSendPath}, "k1"},
        // An empty key is a key: posted as it is, never uploaded again.
        {"image with an empty key", KBChatMessageTypeImage, "", {kSendPath}, ""},
        {"voice with an empty key", KBChatMessageTypeVoice, "", {kSendPath}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t before = server.requests().size();
        auto m = media(c.type, "bytes", c.key);
        service->sendMessage(m);
        platform::testing::runUntilIdle();
        EXPECT_EQ(paths(before), c.calls);
        EXPECT_EQ(m->fileKey, c.src);
        // "msg" is JSON text inside the JSON body and therefore has to be parsed a second time.
        EXPECT_EQ(json::parse(sent().back()["msg"].get<std::string>())["src"], c.src);
        EXPECT_EQ(states(m), kSent);
    }
}

TEST_F(KBChatSendServerTest, ImageUploadSendsItsFieldsAndBytesAndFillsTheImageCache) {
    // The length is given because the data contains a zero byte: 2 bytes, "jpeg", the zero and
    // "data" make 11. Without it the string would end after "jpeg", and the test could not show
    // that binary data survives.
    auto m = media(KBChatMessageTypeImage, std::string("\xff\xd8jpeg\0data", 11));
    m->width = 640;
    m->height = 480;
    service->sendMessage(m);
    platform::testing::runUntilIdle();

    auto parts = uploadParts();
    EXPECT_EQ(parts["type"].body, "message");
    EXPECT_EQ(parts["owner"].body, kSendRoom);
    // The duration field belongs to voice uploads; an image must not send it.
    EXPECT_EQ(parts.count("duration"), 0u);
    EXPECT_EQ(parts["file"].fileName(), "photo.jpg");
    EXPECT_EQ(parts["file"].body, std::string("\xff\xd8jpeg\0data", 11));

    ASSERT_EQ(sent().size(), 1u);
    EXPECT_EQ(sent().front()["msg_type"], "img");
    // The key from the upload reply goes into the post together with the size, whose numbers stay
    // numbers.
    EXPECT_EQ(json::parse(sent().front()["msg"].get<std::string>()),
              (json{{"src", "fk-1"}, {"width", 640}, {"height", 480}}));
    EXPECT_EQ(states(m), kSent);

    // Stored in memory and on disk under the new key.
    auto cache = JTWebImageManager::sharedManager();
    EXPECT_EQ(cache->getImageDataForKey("fk-1"), m->filedata);
    EXPECT_TRUE(cache->diskImageExistsForKey("fk-1"));
}

// The length 7 is a number on the message but goes out as text twice: as the form field "duration"
// in the upload and as "time" in the posted body.
TEST_F(KBChatSendServerTest, VoiceClipUploadsAsAudioWithItsWholeSeconds) {
    auto m = media(KBChatMessageTypeVoice, "ID3mp3");
    m->voiceLength = 7;
    service->sendMessage(m);
    platform::testing::runUntilIdle();

    auto parts = uploadParts();
    EXPECT_EQ(parts["type"].body, "audio");
    EXPECT_EQ(parts["owner"].body, kSendRoom);
    EXPECT_EQ(parts["duration"].body, "7");
    EXPECT_EQ(parts["file"].fileName(), "blob.mp3");
    EXPECT_EQ(parts["file"].body, "ID3mp3");
    ASSERT_EQ(sent().size(), 1u);
    EXPECT_EQ(sent().front()["msg_type"], "audio");
    EXPECT_EQ(json::parse(sent().front()["msg"].get<std::string>()),
              (json{{"src", "fk-1"}, {"time", "7"}}));
    EXPECT_EQ(states(m), kSent);
    // Only images go into the image cache.
    EXPECT_EQ(JTWebImageManager::sharedManager()->getImageDataForKey("fk-1"), std::nullopt);
}

// Unlike a failed post, a failed upload has no half-second delay: the state is final as soon as
// the reply is handled. The third reply holds a file key but no "s", so it counts as a failure and
// its key must not be stored.
TEST_F(KBChatSendServerTest, FailedUploadFailsAtOnceAndPostsNothing) {
    struct Case {
        const char* name;
        HttpReply reply;
    };
    const std::vector<Case> cases = {
        {"refused", jsonReply(kRefused)},
        {"server error", jsonReply(kAccepted, 500)},
        {"accepted without an envelope", jsonReply(R"({"d":{"file_key":"x"}})")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.route(kPutPath, c.reply);
        auto m = media(KBChatMessageTypeImage, "img");
        service->sendMessage(m);
        platform::testing::runUntilIdle();  // no virtual time passes
        EXPECT_EQ(states(m), kFailed);
        EXPECT_EQ(m->fileKey, std::nullopt) << "still no key: a resend uploads again";
    }
    EXPECT_TRUE(seen(kSendPath).empty());
}

// Follows one image through three attempts. The upload is refused, then the upload works but the
// post is refused, then only the post is repeated. The number of uploads goes from 1 to 2 and
// stays there, because the second attempt left a key on the message.
TEST_F(KBChatSendServerTest, ResendTakesTheSameRoads) {
    // The upload fails: the resend uploads again.
    server.route(kPutPath, jsonReply(kRefused));
    auto image = media(KBChatMessageTypeImage, "img");
    service->sendMessage(image);
    platform::testing::runUntilIdle();
    ASSERT_EQ(states(image), kFailed);

    putKeys("fk-");
    server.route(kSendPath, jsonReply(kRefused));
    service->sendMessage(image);
    // The refused post needs the full half second before the message counts as failed.
    platform::testing::advance(0.5);
    ASSERT_EQ(states(image), kFailed);
    EXPECT_EQ(image->fileKey, "fk-1");
    EXPECT_EQ(seen(kPutPath).size(), 2u);

    // The post failed after a good upload: the key is kept, no new upload,
    // and the uuid is rebuilt from the message as it is now.
    server.route(kSendPath, jsonReply(kAccepted));
    image->time = kTime + 1000;
    service->sendMessage(image);
    platform::testing::runUntilIdle();
    EXPECT_EQ(states(image), kSent);
    EXPECT_EQ(seen(kPutPath).size(), 2u);
    EXPECT_EQ(image->uuid, std::string("ios") + kSendRoom + "1767225601123");
    EXPECT_EQ(sent().back()["uuid"], image->uuid);
}

// The first upload is held while the second message goes all the way to sent. Waiting for the
// first put before sending the second fixes the arrival order, and with it which message gets
// "fk-1" and which "fk-2".
TEST_F(KBChatSendServerTest, ASecondImageDoesNotCancelTheFirstOnesUpload) {
    putKeys("fk-", /*gated=*/true);
    auto first = media(KBChatMessageTypeImage, "one");
    auto second = media(KBChatMessageTypeImage, "two");
    // Both messages share a room, so different times are what keep their uuids apart.
    second->time = kTime + 1;
    service->sendMessage(first);
    ASSERT_TRUE(platform::testing::waitFor([&] { return seen(kPutPath).size() == 1; }));
    service->sendMessage(second);
    ASSERT_TRUE(platform::testing::waitFor([&] { return states(second) == kSent; }));
    EXPECT_EQ(states(first), kSending);

    gate->release();
    ASSERT_TRUE(platform::testing::waitFor([&] { return states(first) == kSent; }));
    EXPECT_EQ(first->fileKey, "fk-1");
    EXPECT_EQ(second->fileKey, "fk-2");
    std::set<std::string> uuids;
    for (const auto& body : sent()) uuids.insert(body["uuid"].get<std::string>());
    EXPECT_EQ(uuids, (std::set<std::string>{first->uuid, second->uuid}));
}

// The message must fail while the upload is still held, so the failure comes from the service
// going away and not from a reply. When the gate opens afterwards, the late answer must neither
// change the state nor trigger a post.
TEST_F(KBChatSendServerTest, ReleasingTheServiceDuringAnUploadFailsTheMessage) {
    putKeys("fk-", /*gated=*/true);
    auto m = media(KBChatMessageTypeVoice, "mp3");
    service->sendMessage(m);
    ASSERT_TRUE(platform::testing::waitFor([&] { return seen(kPutPath).size() == 1; }));
    EXPECT_EQ(states(m), kSending);

    service.reset();  // the chat screen closes
    ASSERT_TRUE(platform::testing::waitFor([&] { return states(m) == kFailed; }));
    gate->release();
    platform::testing::runUntilIdle();
    EXPECT_EQ(states(m), kFailed);
    EXPECT_TRUE(seen(kSendPath).empty());
}

// Here the upload has succeeded and just its completion is still queued. Without the service that
// completion cannot go on to the post, but it still stores the key and marks the message as
// failed, so the message is not left sending forever.
TEST_F(KBChatSendServerTest, ServiceGoneWhenTheUploadReplyArrivesFailsTheMessage) {
    auto m = media(KBChatMessageTypeImage, "img");
    service->sendMessage(m);
    // Wait, without running the main loop, until the upload has finished
    // and its completion waits on the main queue.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (platform::detail::pendingActivityCount() > 0 &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(seen(kPutPath).size(), 1u);
    EXPECT_EQ(states(m), kSending);

    // Released before the main loop runs, so the queued completion finds the service gone.
    service.reset();
    platform::testing::runUntilIdle();
    EXPECT_EQ(states(m), kFailed);
    EXPECT_EQ(m->fileKey, "fk-1");  // a resend posts without uploading again
    EXPECT_TRUE(seen(kSendPath).empty());
}

// The dictionary supplies "msg_type" and "msg" and is sent whole, including keys the service does
// not know, such as "extra". The service adds just the room and the uuid.
TEST_F(KBChatSendServerTest, NameCardPostsItsOwnDictionary) {
    auto m = message(KBChatMessageTypeNameCard);
    m->nameCardDic = JsonValue{{"msg_type", "friendCard"},
                               {"msg", R"({"user_id":"10000003","user_name":"Carol"})"},
                               {"extra", "kept"}};
    service->sendMessage(m);
    platform::testing::runUntilIdle();
    ASSERT_EQ(paths(), std::vector<std::string>{kSendPath});
    EXPECT_EQ(sent().front(), (json{{"msg_type", "friendCard"},
                                    {"msg", R"({"user_id":"10000003","user_name":"Carol"})"},
                                    {"extra", "kept"},
                                    {"chatroom", kSendRoom},
                                    {"uuid", m->uuid}}));
    EXPECT_EQ(states(m), kSent);
}

// The same roads against the local service host: real uploads into the
// file service, real sends into the group's room.
class KBChatSendServerDevhostTest : public devhost::testing::DevhostTest {
  protected:
    // The order matters: the base class starts the host, whose port goes into the address, and the
    // session has to exist on that host before its token is stored for the client.
    void SetUp() override {
        DevhostTest::SetUp();
        const std::string host = "http://127.0.0.1:" + std::to_string(server_->port());
        setenv("PHONECLIENT_API_HOST", host.c_str(), 1);
        setenv(RXTransportSettings::kRandomEnv, devhost::testing::kRandom, 1);
        std::string token;
        // The token is copied out of the callback because it is needed after the host's state has
        // been left.
        server_->withState(
            [&](devhost::State& st) { token = st.createSession("10000001", std::nullopt).token; });
        RXLogonSingleton::shared()->setToken(token);
    }
    platform::testing::Harness harness;
};

TEST_F(KBChatSendServerDevhostTest, ImageAndVoiceAreStoredAndSentIntoTheGroup) {
    const std::string group = "2000000001";
    auto service = KBChatSendServer::initWithRoom(group);
    auto image = media(KBChatMessageTypeImage, "\x89PNG-image-bytes");
    auto voice = media(KBChatMessageTypeVoice, "ID3-voice-bytes");
    // The helper sets another room, so the group has to be set here for the uuid to be built from
    // it. The different times keep the two uuids distinct, which the search in the host's messages
    // relies on.
    image->chatRoom = voice->chatRoom = group;
    voice->time = kTime + 1;
    voice->voiceLength = 3;
    service->sendMessage(image);
    service->sendMessage(voice);
    // Waits until both messages have left the sending state, either way. A failure ends the wait
    // as well and is then reported by the comparisons below.
    ASSERT_TRUE(
        platform::testing::waitFor([&] { return image->state() != 10 && voice->state() != 10; }));
    EXPECT_EQ(states(image), kSent);
    EXPECT_EQ(states(voice), kSent);
    ASSERT_FALSE(image->fileKey.value_or("").empty());
    ASSERT_FALSE(voice->fileKey.value_or("").empty());
    EXPECT_NE(image->fileKey, voice->fileKey);
    EXPECT_EQ(JTWebImageManager::sharedManager()->getImageDataForKey(*image->fileKey),
              image->filedata);

    // Compares what the host really stored: the bytes under each key, and one message in the room
    // with the matching uuid, sender and key.
    server_->withState([&](devhost::State& st) {
        for (const auto* m : {image.get(), voice.get()}) {
            SCOPED_TRACE(m->fileKey.value_or(""));
            auto file = st.files.find(m->fileKey.value_or(""));
            ASSERT_NE(file, st.files.end());
            EXPECT_EQ(file->second.bytes, std::string(m->filedata.begin(), m->filedata.end()));
            const auto& stored = st.rooms[group].messages;
            auto it = std::find_if(stored.begin(), stored.end(),
                                   [&](const devhost::Message& r) { return r.uuid == m->uuid; });
            // The ASSERTs in this callback leave just the callback, not the test, but they do keep
            // the end iterator from being read.
            ASSERT_NE(it, stored.end());
            EXPECT_EQ(it->sender, "10000001");
            EXPECT_EQ(json::parse(it->msg)["src"], m->fileKey.value_or(""));
        }
    });
}

}  // namespace
