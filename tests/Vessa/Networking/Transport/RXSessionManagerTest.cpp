#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "SystemConfiguration/NetworkMonitor.h"
#include "Vessa/Networking/Requests/RXRequestTestKit.h"
#include "Vessa/Networking/Transport/RXClientIdentity.h"
#include "Vessa/Networking/Transport/RXTransportAlerts.h"

using namespace rxtest;
using platform::testing::HttpFixture;
using platform::testing::HttpFixtureTls;
using platform::testing::HttpReply;
namespace fs = std::filesystem;

namespace {

// Records the boxes the transport asks for; the test taps their buttons.
class RecordingPrompter : public RXTransportPrompter {
  public:
    void showBox(const std::string& title, const std::string& button,
                 std::function<void()> onButton) override {
        EXPECT_TRUE(NSThread::isMainThread());
        EXPECT_EQ(button, "确定");
        titles.push_back(title);
        buttons.push_back(std::move(onButton));
    }
    bool isTabRoot(const std::shared_ptr<ZVScreenNode>&) const override { return tabRootInFront; }
    void tapLast() {
        auto b = buttons.back();
        b();
    }
    std::vector<std::string> titles;
    std::vector<std::function<void()>> buttons;
    bool tabRootInFront = false;
};

class RXSessionManagerTest : public ServerTest {
  protected:
    void SetUp() override {
        ServerTest::SetUp();
        prompter = std::make_shared<RecordingPrompter>();
        RXTransportAlerts::setPrompter(prompter);
    }
    std::shared_ptr<RecordingPrompter> prompter;
};

TEST_F(RXSessionManagerTest, BuildsOneSessionWithTheListedContentTypes) {
    EXPECT_EQ(RXSessionManager::shared(), RXSessionManager::shared());
    EXPECT_EQ(RXSessionManager::acceptableContentTypes().size(), 21u);
    EXPECT_EQ(RXSessionManager::shared()->timeoutInterval(), 0.0);

    struct Case {
        const char* contentType;
        std::optional<int64_t> errorCode;
    };
    const Case cases[] = {{"application/json; charset=utf-8", std::nullopt},
                          {"text/html", std::nullopt},
                          {"audio/mpegurl", std::nullopt},
                          {"application/octet-stream", NSURLErrorCannotDecodeContentData}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.contentType);
        signIn();
        HttpReply r = json(R"({"s":"1","m":"ok"})");
        r.headers = {{"Content-Type", c.contentType}};
        server.route("/api/srvc/v2/testPost", r);
        NoticeCounter notices;
        Outcome o;
        alloc<PostRequest>()->post(nullptr, o.completion());
        ASSERT_TRUE(wait(o));
        platform::testing::runUntilIdle();
        if (c.errorCode) {
            ASSERT_TRUE(o.result->error());
            EXPECT_EQ(o.result->error()->code, *c.errorCode);
        } else {
            EXPECT_FALSE(o.result->error());
        }
        // Only a bad status ends the session; a bad content type shows nothing.
        EXPECT_EQ(notices.count(), 0);
        EXPECT_EQ(RXLogonSingleton::shared()->token().value_or(""), kToken);
        EXPECT_TRUE(prompter->titles.empty());
    }
}

TEST_F(RXSessionManagerTest, TimeOutsFailWithMinus1001AndShowOneBoxAtATime) {
    RXSessionManager::shared()->setTimeoutInterval(1);
    HttpReply stall = json(R"({"s":"1","m":"ok"})");
    stall.delivery = HttpReply::Delivery::Stall;
    server.route("/api/srvc/v1/testGet", stall);
    server.route("/api/srvc/v2/testPost", stall);
    Outcome get, post;
    alloc<GetRequest>()->fetch(get.completion());
    alloc<PostRequest>()->post(nullptr, post.completion());
    ASSERT_TRUE(platform::testing::waitFor([&] { return get.calls && post.calls; }, 20));
    platform::testing::runUntilIdle();
    for (const Outcome* o : {&get, &post}) {
        ASSERT_TRUE(o->result->error());
        EXPECT_EQ(o->result->error()->code, NSURLErrorTimedOut);
    }
    ASSERT_EQ(prompter->titles, std::vector<std::string>{"网络超时，请稍后重试"});

    // After the user dismisses it, the next time-out shows a new one.
    prompter->tapLast();
    Outcome again;
    alloc<GetRequest>()->fetch(again.completion());
    ASSERT_TRUE(platform::testing::waitFor([&] { return again.calls > 0; }, 20));
    platform::testing::runUntilIdle();
    EXPECT_EQ(prompter->titles.size(), 2u);
}

TEST_F(RXSessionManagerTest, OfflineFailsWithMinus1009AndPromptsOffTabRoots) {
    platform::testing::Network::set(platform::NetworkStatus::NotReachable);
    server.route("/api/srvc/v2/testPost", json(R"({"s":"1","m":"ok"})"));
    struct Step {
        const char* what;
        bool tabRoot;
        bool tapAfter;
        size_t boxes;  // shown so far
    };
    const Step steps[] = {
        {"a tab root in front shows nothing", true, false, 0},
        {"a chat screen in front shows the box", false, false, 1},
        {"while it is up, no second box", false, true, 1},
        {"after the tap, a new one", false, false, 2},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        prompter->tabRootInFront = s.tabRoot;
        Outcome o;
        alloc<PostRequest>()->post(nullptr, o.completion());
        ASSERT_TRUE(wait(o));
        platform::testing::runUntilIdle();
        ASSERT_TRUE(o.result->error());
        EXPECT_EQ(o.result->error()->code, NSURLErrorNotConnectedToInternet);
        EXPECT_EQ(prompter->titles.size(), s.boxes);
        if (!prompter->titles.empty()) {
            EXPECT_EQ(prompter->titles.back(), "你的设备失去了网络连接");
        }
        if (s.tapAfter) prompter->tapLast();
    }
    // Uploads never prompt.
    Outcome u;
    alloc<UploadRequest>()->upload(NSData::fromString("x"), {{"type", "message"}}, u.completion());
    ASSERT_TRUE(wait(u));
    platform::testing::runUntilIdle();
    EXPECT_EQ(prompter->titles.size(), 2u);
}

TEST_F(RXSessionManagerTest, HttpsAnswersTheClientCertificateChallengeWithTheIdentity) {
    const std::string passphrase = "Throwaway-p12!";
    platform::testing::TestCertificates certs;
    std::string error;
    ASSERT_TRUE(platform::testing::makeTestCertificates(harness.home() + "/certs", passphrase,
                                                        &certs, &error))
        << error;
    const std::string resources = harness.home() + "/resources";
    fs::create_directories(resources);
    setenv("PHONECLIENT_RESOURCES", resources.c_str(), 1);
    setenv("PHONECLIENT_CA_FILE", certs.caFile.c_str(), 1);
    unsetenv(RXTransportSettings::kPassphraseEnv);

    HttpFixture asking(HttpFixtureTls{certs.serverCertificatePEM, certs.serverKeyPEM, certs.caPEM});
    HttpFixture notAsking(HttpFixtureTls{certs.serverCertificatePEM, certs.serverKeyPEM, ""});
    ASSERT_TRUE(asking.start(&error)) << error;
    ASSERT_TRUE(notAsking.start(&error)) << error;
    for (HttpFixture* s : {&asking, &notAsking}) {
        s->route("/api/srvc/v2/testPost", json(R"({"s":"1","m":"tls"})"));
    }

    auto writeFile = [](const std::string& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
    };
    const std::string p12(certs.clientPKCS12.begin(), certs.clientPKCS12.end());
    struct Case {
        const char* what;
        bool p12;
        std::string plistPassphrase;  // "" writes no settings file
        std::string envPassphrase;    // "" leaves the environment unset
        bool serverAsks;
        std::optional<int64_t> identityError;  // RXClientIdentity code, else success
    };
    const Case cases[] = {
        {"identity from the settings file", true, passphrase, "", true, std::nullopt},
        {"environment overrides the file", true, "wrong", passphrase, true, std::nullopt},
        {"wrong passphrase", true, "wrong", "", true, errSecAuthFailed},
        {"no identity", false, passphrase, "", true, errSecIO},
        {"not a PKCS#12", true, passphrase, "", true, errSecDecode},
        {"no identity, server does not ask", false, "", "", false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(resources + "/client.p12");
        fs::remove(resources + "/transport.plist");
        if (c.p12) {
            writeFile(resources + "/client.p12",
                      std::string(c.what) == "not a PKCS#12" ? "garbage" : p12);
        }
        if (!c.plistPassphrase.empty()) {
            writeFile(resources + "/transport.plist",
                      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>"
                      "<key>clientIdentityPassphrase</key><string>" +
                          c.plistPassphrase + "</string></dict></plist>");
        }
        if (c.envPassphrase.empty()) {
            unsetenv(RXTransportSettings::kPassphraseEnv);
        } else {
            setenv(RXTransportSettings::kPassphraseEnv, c.envPassphrase.c_str(), 1);
        }
        HttpFixture& target = c.serverAsks ? asking : notAsking;
        std::string origin = target.url("/");
        origin.pop_back();
        setenv("PHONECLIENT_API_HOST", origin.c_str(), 1);

        Outcome o;
        alloc<PostRequest>()->post(nullptr, o.completion());
        ASSERT_TRUE(platform::testing::waitFor([&] { return o.calls > 0; }, 20));
        ASSERT_TRUE(o.result);
        if (c.identityError) {
            ASSERT_TRUE(o.result->error());
            EXPECT_EQ(o.result->error()->domain, RXClientIdentityErrorDomain);
            EXPECT_EQ(o.result->error()->code, *c.identityError);
        } else {
            ASSERT_FALSE(o.result->error()) << VSADescribeError(*o.result->error());
            auto rec = std::dynamic_pointer_cast<RXJSONResponse>(
                std::any_cast<Ref<NSObject>>(o.result->value()));
            ASSERT_TRUE(rec);
            EXPECT_EQ(rec->m, "tls");
        }
    }
    EXPECT_GT(asking.handshakesFailed(), 0u);
}

}  // namespace
