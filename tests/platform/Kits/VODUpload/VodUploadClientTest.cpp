// The upload client against scripted loopback replies: stopping mid-way,
// sending again after a broken transfer, and keeping the secret to itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>

#include "Foundation/NSData.h"
#include "Kits/Logging/LogCapture.h"
#include "Kits/VODUpload/VODUploadClient.h"
#include "Testing/Harness.h"
#include "Testing/Http/HttpFixture.h"
#include "VodTestSupport.h"

namespace {

using platform::testing::HttpRecordedRequest;
using platform::testing::HttpReply;
using platform::testing::waitFor;

// The secrecy test searches headers and log text for these exact strings, so each has to be
// distinctive enough not to turn up there by chance.
const kits::VodCredentials kCredentials{"AKID-0001", "the-access-key-secret-9f3c",
                                        "security-token-77e1", "2026-12-17T00:15:00Z"};

// Each test gets its own loopback server, one client with a recorder attached, and a clip on disk.
// The client is declared after the server and the harness, so the fixture lets go of it first.
class VodUploadClientTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(server_.start());
        client_ = kits::VODUploadClient::initWithCredentials(kCredentials);
        client_->setListener(recorder_);
        // The clip comes to 2396 bytes: 24 of ftyp, 316 of moov and 2056 of mdat. Progress events
        // are compared against this total.
        video_ = vodtest::mp4(320, 240, 2000, std::string(2048, 'x'));
        path_ = vodtest::writeFile(harness_.home() + "/tmp", "clip.mp4", video_);
    }

    // Only queues the file; nothing is sent until start(). The request path is the endpoint, the
    // bucket and the key joined, so add("a") arrives at /vod/bucket/input/a.mp4, which is the path
    // a test has to route.
    void add(const std::string& name) {
        kits::VodUploadInfo info;
        info.title = "10000001-1767225600000";
        info.description = "1767225600000";
        info.userData = R"({"verification_code":"c0de","room_id":"2000000001"})";
        client_->addFile(path_, server_.url("/vod"), "bucket", "input/" + name + ".mp4", info);
    }

    platform::testing::Harness harness_;
    platform::testing::HttpFixture server_;
    std::shared_ptr<vodtest::Recorder> recorder_ = std::make_shared<vodtest::Recorder>();
    std::shared_ptr<kits::VODUploadClient> client_;
    std::string video_, path_;
};

TEST_F(VodUploadClientTest, StopCancelsTheRunningUploadAndHoldsTheQueue) {
    // Both routes share this counter, so only the very first request stalls. The second try of `a`
    // and the one for `b` see 1 and 2 and are answered normally.
    std::atomic<int> calls{0};
    auto reply = [&](const HttpRecordedRequest&) {
        HttpReply r;
        // The first transfer hangs, as on a slow link, until it is stopped.
        if (calls++ == 0) r.delivery = HttpReply::Delivery::Stall;
        r.body = R"({"VideoId":"v"})";
        return r;
    };
    server_.route("/vod/bucket/input/a.mp4", reply);
    server_.route("/vod/bucket/input/b.mp4", reply);
    add("a");
    add("b");
    ASSERT_TRUE(client_->start());
    EXPECT_FALSE(client_->start());  // already running
    // Stopping has to hit a transfer in flight, so wait until the server has seen the request. An
    // earlier stop would not exercise the cancelling.
    ASSERT_TRUE(waitFor([&] { return server_.requests().size() == 1; }));
    client_->stop();

    // Stopping adds no event, neither a failure nor an end. It shows only in the file list, where
    // `a` is canceled and `b` still waits its turn.
    EXPECT_EQ(recorder_->events(), (std::vector<std::string>{"started input/a.mp4"}));
    auto files = client_->listFiles();
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].status, kits::VodUploadStatus::Canceled);
    EXPECT_EQ(files[1].status, kits::VodUploadStatus::Ready);

    // Starting again sends the stopped file from the beginning, then the next.
    ASSERT_TRUE(client_->start());
    // The stopped attempt never counted as an end, so two ends mean that `a` and `b` both
    // finished.
    ASSERT_TRUE(waitFor([&] { return recorder_->ended(2); }));
    const std::string size = std::to_string(video_.size());
    EXPECT_EQ(recorder_->events(),
              (std::vector<std::string>{"started input/a.mp4", "started input/a.mp4",
                                        "progress " + size + "/" + size, "succeed input/a.mp4",
                                        "started input/b.mp4", "progress " + size + "/" + size,
                                        "succeed input/b.mp4"}));
    // The three requests are the stalled `a`, `a` again and `b`. Full bodies in the last two show
    // that the stopped file was resent whole and not continued from where it broke off.
    ASSERT_EQ(server_.requests().size(), 3u);
    EXPECT_EQ(server_.requests()[1].body, video_);
    EXPECT_EQ(server_.requests()[2].body, video_);
}

TEST_F(VodUploadClientTest, BrokenTransferIsSentOnceMore) {
    struct Case {
        const char* name;
        std::vector<HttpReply::Delivery> deliveries;  // per attempt
        std::vector<std::string> events;
    };
    const std::string size = std::to_string(video_.size());
    // One break is forgiven and a second is final. The resend does not report "started" again, and
    // "retryResume" comes only when the second attempt gets through.
    const Case cases[] = {
        {"second attempt gets through",
         {HttpReply::Delivery::AbortMidBody, HttpReply::Delivery::Normal},
         {"started input/r.mp4", "retry", "retryResume", "progress " + size + "/" + size,
          "succeed input/r.mp4"}},
        {"second attempt breaks too",
         {HttpReply::Delivery::AbortMidBody, HttpReply::Delivery::AbortMidBody},
         {"started input/r.mp4", "retry", "failed NetworkError"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new recorder and client for each case keep the events of the previous one out of the
        // comparison.
        recorder_ = std::make_shared<vodtest::Recorder>();
        client_ = kits::VODUploadClient::initWithCredentials(kCredentials);
        client_->setListener(recorder_);
        std::atomic<size_t> calls{0};
        server_.route("/vod/bucket/input/r.mp4", [&](const HttpRecordedRequest&) {
            HttpReply r;
            r.body = R"({"VideoId":"v","RequestId":"0123456789abcdef"})";
            // Attempts past the end of the list repeat the last delivery: calls 0, 1 and 2 pick
            // entries 0, 1 and 1. An unexpected third attempt therefore shows up as a wrong event
            // list instead of reading out of bounds.
            r.delivery = c.deliveries[std::min<size_t>(calls++, c.deliveries.size() - 1)];
            r.abortAfter = 3;
            return r;
        });
        add("r");
        ASSERT_TRUE(client_->start());
        ASSERT_TRUE(waitFor([&] { return recorder_->ended(1); }));
        EXPECT_EQ(recorder_->events(), c.events);
        client_.reset();  // before `calls` goes out of scope
    }
}

TEST_F(VodUploadClientTest, SecretNeverTravelsNorReachesTheLog) {
    kits::testing::LogCapture logs;
    // The handler reads this by reference, so the same route refuses the first upload and accepts
    // the second. It is changed only after the first has ended, and both outcomes go through the
    // checks below.
    int status = 403;
    server_.route("/vod/bucket/input/s.mp4", [&](const HttpRecordedRequest&) {
        HttpReply r;
        r.status = status;
        r.headers = {{"Content-Type", "application/json"}};
        r.body = status == 200 ? R"({"VideoId":"v"})" : R"({"Code":"SignatureDoesNotMatch"})";
        return r;
    });
    add("s");
    ASSERT_TRUE(client_->start());
    ASSERT_TRUE(waitFor([&] { return recorder_->ended(1); }));
    status = 200;
    add("s");
    ASSERT_TRUE(client_->start());
    ASSERT_TRUE(waitFor([&] { return recorder_->ended(2); }));
    ASSERT_EQ(recorder_->events().back(), "succeed input/s.mp4");

    // Two uploads made two requests, so a 403 is final and is not sent again the way a broken
    // transfer is.
    ASSERT_EQ(server_.requests().size(), 2u);
    for (const HttpRecordedRequest& r : server_.requests()) {
        EXPECT_EQ(r.method, "PUT");
        EXPECT_EQ(r.target, "/vod/bucket/input/s.mp4");
        EXPECT_EQ(r.header("X-Vod-Access-Key-Id"), kCredentials.accessKeyId);
        EXPECT_EQ(r.header("X-Vod-Security-Token"), kCredentials.securityToken);
        EXPECT_EQ(r.header("X-Vod-Cate-Id"), "19");
        EXPECT_EQ(r.header("X-Vod-Tags"), "ios");
        // Only the length is pinned here. That the value depends on the secret shows in the host
        // tests, where signing with another secret is refused.
        EXPECT_EQ(r.header("X-Vod-Signature").size(), 40u);
        // The user data is JSON and travels as Base64 in a header. Decoding it must give back the
        // exact text that add() passed in.
        auto userData = NSData::initWithBase64EncodedString(r.header("X-Vod-User-Data"));
        ASSERT_TRUE(userData);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(userData->bytes()), userData->length()),
                  R"({"verification_code":"c0de","room_id":"2000000001"})");
        // The key id and the token are meant to travel, as checked above, so only the secret is
        // searched for in the request. The log must hold none of the three.
        for (const auto& [name, value] : r.headers)
            EXPECT_EQ(value.find(kCredentials.accessKeySecret), std::string::npos) << name;
        EXPECT_EQ(r.target.find(kCredentials.accessKeySecret), std::string::npos);
    }
    // The log tells what happened to which object, never with what credentials.
    const auto messages = logs.messages();
    // With no messages captured, the loop below would pass without having checked anything.
    ASSERT_FALSE(messages.empty());
    for (const auto& m : messages)
        for (const std::string& secret :
             {kCredentials.accessKeySecret, kCredentials.securityToken, kCredentials.accessKeyId})
            EXPECT_EQ(m.text.find(secret), std::string::npos) << m.text;
}

}  // namespace
