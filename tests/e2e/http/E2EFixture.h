#pragma once
// End-to-end fixture: the client's real HTTP layer (requests, transport,
// NSURLSession over libcurl) against the local service host started
// in-process on a free loopback port. Each test gets a fresh harness (main
// thread, virtual clock, temporary home), a fresh host with a small seed, the
// client's API host pointed at it and the transport settings ("random" header
// value, client identity passphrase) set through the environment. TLS tests
// make throwaway certificates in the temporary home.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/NSNotificationCenter.h"
#include "Kits/Logging/LogCapture.h"
#include "Testing/Harness.h"
#include "Testing/Http/HttpFixture.h"
#include "Vessa/Networking/Config/AppConfig.h"
#include "Vessa/Networking/Login/KBLoginkeyRequest.h"
#include "Vessa/Networking/Login/KBLoginRequest.h"
#include "Vessa/Networking/Session/RXLogonSingleton.h"
#include "Vessa/Networking/Transport/RXSessionManager.h"
#include "Vessa/Networking/Transport/RXTransportAlerts.h"
#include "Vessa/Networking/Transport/RXTransportSettings.h"
#include "Vessa/Result/VSACast.h"
#include "Vessa/Result/VSAResult.h"
#include "devhost/Server.h"

namespace e2e {

inline constexpr const char* kRandom = "a0123456789";
inline constexpr const char* kPassword = "e2e-pass-1";
inline constexpr const char* kP12Passphrase = "e2e-identity-pass";

// Alice and Bob share the group 2000000001 and their one-to-one room; Dave
// is frozen.
inline devhost::Json seed() {
    return devhost::Json::parse(R"({
    "version": 1,
    "settings": {"random_header": "a0123456789", "strict": false,
                 "limits": {"tag_max": "31", "friend_max": "2999"}},
    "users": [
      {"user_id": "10000001", "zv_id": "M000000001", "password": "e2e-pass-1", "user_name": "Alice",
       "user_sex": "2", "user_area": "广东/深圳", "note": "hello"},
      {"user_id": "10000002", "zv_id": "M000000002", "password": "e2e-pass-2", "user_name": "Bob"},
      {"user_id": "10000004", "zv_id": "M000000004", "password": "e2e-pass-4", "user_name": "Dave",
       "frozen": true}
    ],
    "groups": [{"group_id": "2000000001",
                "members": [{"user_id": "10000001", "role": "1"}, {"user_id": "10000002", "role": "3"}]}]
  })");
}

// Sets an environment variable for the life of the object, then restores it.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        if (const char* v = std::getenv(name)) saved_ = v;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (saved_)
            ::setenv(name_, saved_->c_str(), 1);
        else
            ::unsetenv(name_);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    const char* name_;
    std::optional<std::string> saved_;
};

// Records the transport's prompts instead of drawing them.
class RecordingPrompter : public RXTransportPrompter {
  public:
    std::vector<std::string> titles;  // touched on the main thread only
    void showBox(const std::string& title, const std::string&, std::function<void()>) override {
        titles.push_back(title);
    }
    bool isTabRoot(const std::shared_ptr<ZVScreenNode>&) const override { return false; }
};

// One completion's outcome, shared with the closure so a late completion
// never writes into a finished test's stack.
struct Outcome {
    std::atomic<int> calls{0};
    Ref<VSAResult> result;
    RXCompletion completion() {
        return [this](const Ref<VSAResult>& r) {
            result = r;
            ++calls;
        };
    }
};

class HttpE2ETest : public ::testing::Test {
  protected:
    enum class Tls { Off, RequireClientCert };

    HttpE2ETest();
    ~HttpE2ETest() override;
    void SetUp() override { startHost(Tls::Off); }

    // (Re)starts the host and points the client at it.
    void startHost(Tls tls);
    std::string apiHost() const;
    // The resources folder of the main bundle (holds "client.p12" for TLS).
    std::string resources() const { return harness_.home() + "/e2e-resources"; }

    // Waits (real time, the main loop running) for the outcome's completion.
    static Ref<VSAResult> await(Outcome& outcome, double seconds = 10);

    // The key step and the login with the digest, through the real request
    // classes. The reply of the login.
    Ref<VSAResult> signIn(const std::string& zvid, const std::string& password);

    // ---- Looking into the host ----
    std::vector<devhost::LogEntry> requestLog(const std::string& path = {});
    std::vector<std::string> violations();
    // The next `count` calls matching method and path get `action`.
    void fault(const std::string& method, const std::string& path, devhost::Json action,
               int count = 1);
    // A token for the user made by the host itself, without the digests.
    std::string hostSession(const std::string& userId);

    // Every captured log text, all levels.
    std::vector<std::string> logTexts() const;

    // The digest the last signIn sent (to check no log holds it).
    std::string lastLoginHash_;
    // Counts "kTokenFailureNotice" posts (on whatever thread posts them).
    std::atomic<int> tokenFailures_{0};
    std::shared_ptr<RecordingPrompter> prompter_ = std::make_shared<RecordingPrompter>();

    platform::testing::Harness harness_;
    kits::testing::LogCapture logs_;
    std::optional<ScopedEnv> hostEnv_, resourcesEnv_, randomEnv_, passEnv_, caEnv_;
    std::unique_ptr<devhost::Server> server_;
    std::optional<platform::testing::TestCertificates> certs_;

  private:
    NotificationToken tokenObserver_;
};

}  // namespace e2e
