// The upload kit against the local service host: a ticket from fileStsGet,
// the PUT to the fake video endpoint, and what the host stored and answers
// afterwards.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Dispatch/Dispatch.h"
#include "Kits/HTTPClient/HTTPSessionManager.h"
#include "Kits/VODUpload/VODUploadClient.h"
#include "Testing/Harness.h"
#include "VodTestSupport.h"
#include "devhost/Server.h"
#include "devhost/Util.h"

namespace {

using devhost::Json;
using platform::testing::waitFor;

// Must equal the group_id in seed(): it is the chatroom a ticket is asked for, and the room the
// stored video's message is looked up in.
constexpr const char* kGroup = "2000000001";

// Alice, 10000001, is the user the tickets are requested for, and she has to be a member of the
// group. Changing an id here means changing it in fileStsGet(), info() and the checks as well.
Json seed() {
    return Json::parse(R"({
    "version": 1,
    "users": [{"user_id": "10000001", "zv_id": "M000000001", "password": "p1", "user_name": "Alice"},
              {"user_id": "10000002", "zv_id": "M000000002", "password": "p2", "user_name": "Bob"}],
    "groups": [{"group_id": "2000000001",
                "members": [{"user_id": "10000001", "role": "1"}, {"user_id": "10000002", "role": "3"}]}]
  })");
}

// The parts of a fileStsGet answer that an upload needs: the credentials sign it, the endpoint and
// bucket address it, and the code goes back to the host inside the user data.
struct Ticket {
    kits::VodCredentials credentials;
    std::string endpoint, bucket, code;
};

// Runs a real host in the test's process. A test asks it for a ticket over HTTP, uploads with that
// ticket, and then looks straight into the host's state.
class VodUploadHostTest : public ::testing::Test {
  protected:
    void SetUp() override {
        devhost::ServerOptions options;
        options.seed = seed();
        // fileStsGet() goes through the act-as path, which is one of these controls.
        options.controls = true;
        std::string error;
        server_ = devhost::Server::start(options, &error);
        ASSERT_TRUE(server_) << error;
        base_ = "http://127.0.0.1:" + std::to_string(server_->port());
        http_.setRequestSerializer(std::make_shared<kits::JSONRequestSerializer>());
        http_.setCompletionQueue(dispatch_queue_create("test.vod.http", DISPATCH_QUEUE_SERIAL));
        video_ = vodtest::mp4(640, 480, 6400, std::string(4096, 'v'));
        path_ = vodtest::writeFile(harness_.home() + "/tmp", "clip.mp4", video_);
        // Taken from the same bytes that were written to the file. The hash names the video in the
        // ticket request, in the object key and in the host's store, so all three must agree.
        md5_ = devhost::md5hex(video_);
    }

    // fileStsGet as Alice, through the host's act-as control.
    Json fileStsGet(const std::string& hashed) {
        Json reply;
        bool done = false;
        http_.POST(
            base_ + "/__dev/as",
            Json{{"user_id", "10000001"},
                 {"path", "/api/srvc/v1/fileStsGet"},
                 {"body", {{"chatroom", kGroup}, {"hashed", hashed}}}},
            {},
            [&](const Ref<NSURLSessionDataTask>&, const NSData& data) {
                reply = Json::parse(
                    std::string(reinterpret_cast<const char*>(data.bytes()), data.length()));
                done = true;
            },
            [&](const Ref<NSURLSessionDataTask>&, const NSError& e) {
                // A failed request also sets `done`, so the test reports the error at once and
                // does not sit out the wait.
                ADD_FAILURE() << e.localizedDescription;
                done = true;
            });
        EXPECT_TRUE(waitFor([&] { return done; }));
        // The act-as answer wraps the real one: the API's own fields, such as "s" and "d", sit
        // under "reply".
        return reply["reply"];
    }

    // Asks for a new ticket on each call. Call it while the host does not have the video yet,
    // since for a known one the answer describes the stored file.
    Ticket ticket() {
        Json d = fileStsGet(md5_)["d"];
        Ticket t;
        // Filled by position: key id, secret, token, expiration. This order has to follow the
        // fields of VodCredentials.
        t.credentials = {d["token"]["access_key_id"], d["token"]["access_key_secret"],
                         d["token"]["security_token"], d["token"]["expiration"]};
        t.endpoint = d["ossinfo"]["endpoint"];
        t.bucket = d["ossinfo"]["bucket"];
        t.code = d["token"]["verification_code"];
        return t;
    }

    kits::VodUploadInfo info(const Ticket& t) const {
        kits::VodUploadInfo i;
        i.title = "10000001-1767225600000";
        i.description = "1767225600000";
        // The size is sent as text, "4444" for this clip, and the chat message made by the host is
        // later expected to show the same text.
        i.userData = Json{{"verification_code", t.code}, {"r", "100000011.0"},
                          {"room_id", kGroup},           {"size", std::to_string(video_.size())},
                          {"user_name", "Alice"},        {"user_id", "10000001"},
                          {"timestamp", "1767225600000"}}
                         .dump();
        return i;
    }

    // Uploads the file at `path` under the ticket's key and waits for its end.
    std::vector<std::string> upload(const Ticket& t, const kits::VodCredentials& credentials,
                                    const std::string& path) {
        // A client and recorder of its own for each call, so the returned events belong to this
        // upload alone.
        auto client = kits::VODUploadClient::initWithCredentials(credentials);
        auto recorder = std::make_shared<vodtest::Recorder>();
        client->setListener(recorder);
        client->addFile(path, t.endpoint, t.bucket, key(), info(t));
        // EXPECT and not ASSERT, because a fatal assertion can't be used in a function that
        // returns a value.
        EXPECT_TRUE(client->start());
        EXPECT_TRUE(waitFor([&] { return recorder->ended(1); }));
        return recorder->events();
    }

    // Built from the hash of the original clip, whatever file is uploaded. The case with other
    // bytes depends on that mismatch.
    std::string key() const { return "input/" + md5_ + ".mp4"; }

    // Stored, or accepted and still being processed by the host.
    bool hostHasVideo(bool countProcessing = true) {
        // Pass false to wait for the finished file, and leave the default to prove that nothing
        // was even accepted.
        bool has = false;
        server_->withState([&](devhost::State& st) {
            has = st.files.count(md5_) > 0 || (countProcessing && st.pendingWork() > 0);
        });
        return has;
    }

    platform::testing::Harness harness_;
    std::unique_ptr<devhost::Server> server_;
    std::string base_, video_, path_, md5_;
    kits::HTTPSessionManager http_;
};

TEST_F(VodUploadHostTest, UploadIsStoredReportedAndKnownAfterwards) {
    const Ticket t = ticket();
    EXPECT_EQ(upload(t, t.credentials, path_),
              (std::vector<std::string>{
                  "started " + key(),
                  "progress " + std::to_string(video_.size()) + "/" + std::to_string(video_.size()),
                  "succeed " + key()}));
    // The host answers at once and stores the video after its processing time.
    ASSERT_TRUE(waitFor([&] { return hostHasVideo(false); }));
    server_->withState([&](devhost::State& st) {
        // A fatal failure leaves only this lambda, but that is enough to keep at() below from
        // throwing on a missing file.
        ASSERT_EQ(st.files.count(md5_), 1u);
        const devhost::StoredFile& f = st.files.at(md5_);
        EXPECT_EQ(f.bytes, video_);
        EXPECT_EQ(f.owners, std::set<std::string>{kGroup});
        // The size must come from the second track, as the sound track before it says 0 by 0.
        EXPECT_EQ(f.width, 640);
        EXPECT_EQ(f.height, 480);
        // The clip lasts 6400 ms, shown in whole seconds.
        EXPECT_EQ(f.duration, "00:06");
        // The chat learns of the video through the message the host made.
        const devhost::Message& last = st.rooms.at(kGroup).messages.back();
        EXPECT_EQ(last.msg_type, "video");
        EXPECT_EQ(last.sender, "10000001");
        // The message text is itself a JSON document, so it is parsed once more.
        const Json body = Json::parse(last.msg);
        EXPECT_EQ(body["src"], md5_);
        EXPECT_EQ(body["time"], "00:06");
        EXPECT_EQ(body["size"], std::to_string(video_.size()));
    });

    // The same video again is known: no second upload is needed.
    Json known = fileStsGet(md5_);
    EXPECT_EQ(known["s"], "2");
    EXPECT_EQ(known["d"]["src"], md5_);
    EXPECT_EQ(known["d"]["w"], 640);
    EXPECT_EQ(known["d"]["h"], 480);

    // A ticket is good for one upload.
    EXPECT_EQ(upload(t, t.credentials, path_),
              (std::vector<std::string>{"started " + key(), "failed InvalidSecurityToken"}));
}

TEST_F(VodUploadHostTest, RefusedUploadsStoreNothing) {
    enum class Change { None, ExpireTicket, WrongSecret, WrongToken, OtherBytes, InjectedError };
    struct Case {
        const char* name;
        Change change;
        std::vector<std::string> tail;  // the events after "started"
    };
    const Case cases[] = {
        {"expired ticket", Change::ExpireTicket, {"tokenExpired"}},
        {"signed with another secret", Change::WrongSecret, {"failed SignatureDoesNotMatch"}},
        {"another security token", Change::WrongToken, {"failed InvalidSecurityToken"}},
        {"bytes that are not the hashed video", Change::OtherBytes, {"failed BadDigest"}},
        {"server error", Change::InjectedError, {"failed HTTP 500"}},
    };
    // Each case asks for a ticket for the same hash, which works because the refused upload before
    // it left nothing behind.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Ticket t = ticket();
        // A case spoils this copy, while endpoint, bucket and verification code still come from
        // the genuine ticket. Each refusal then has a single cause.
        kits::VodCredentials credentials = t.credentials;
        std::string path = path_;
        switch (c.change) {
            case Change::None:
                break;
            case Change::ExpireTicket:
                // Only the host's record is aged. The expiration the client holds is unchanged, so
                // "tokenExpired" has to come from the host's answer.
                server_->withState([&](devhost::State& st) {
                    st.vodCredentials.at(t.credentials.accessKeyId).expires = st.now() - 1;
                });
                break;
            case Change::WrongSecret:
                // Key id and token stay right, so the signature is the only thing wrong.
                credentials.accessKeySecret = std::string(32, '0');
                break;
            case Change::WrongToken:
                credentials.securityToken = std::string(32, '0');
                break;
            case Change::OtherBytes:
                // A well-formed MP4 of the same dimensions, so it is the content hash that gives
                // it away and not the format.
                path = vodtest::writeFile(harness_.home() + "/tmp", "other.mp4",
                                          vodtest::mp4(640, 480, 1000, "other"));
                break;
            case Change::InjectedError:
                server_->withState([](devhost::State& st) {
                    devhost::FaultRule r;
                    r.pathPrefix = "/__vod/";
                    // The rule covers one request. The expected events hold no "retry", so a 500
                    // is final, unlike a transfer that breaks off.
                    r.remaining = 1;
                    r.action = Json{{"status", 500}};
                    st.faults.push_back(r);
                });
                break;
        }
        std::vector<std::string> expected{"started " + key()};
        expected.insert(expected.end(), c.tail.begin(), c.tail.end());
        EXPECT_EQ(upload(t, credentials, path), expected);
        // Work still pending counts as having the video, so an upload accepted by mistake is
        // caught without waiting for its processing to finish.
        EXPECT_FALSE(hostHasVideo());
    }
}

}  // namespace
