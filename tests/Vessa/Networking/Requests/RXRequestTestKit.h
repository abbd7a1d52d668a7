/*
 * Supplies the pieces a networking test combines: small request types, an HTTP reply builder,
 * recorders for results and notices, and a fixture that starts a local server and points the
 * client at it through environment variables. A test routes a reply on the server, sends a request
 * with a completion taken from an Outcome, then waits until that Outcome has been called. What the
 * server recorded and what the cache holds can be checked afterwards. The environment has to be
 * set before a request is sent.
 */
#pragma once
// What the request and transport tests share: request classes of
// each kind, a loopback server wired in as the API host, and helpers that
// wait for a completion on the main thread.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>

#include "Foundation/NSNotificationCenter.h"
#include "Foundation/URLSession/NSURLError.h"
#include "Foundation/RunLoop/NSThread.h"
#include "Kits/Logging/LogCapture.h"
#include "Testing/Harness.h"
#include "Testing/Http/HttpFixture.h"
#include "Vessa/Cache/JTCache.h"
#include "Vessa/Cache/JTCacheKeys.h"
#include "Vessa/Networking/Records/RXJSONResponse.h"
#include "Vessa/Networking/Requests/RXRequestVariants.h"
#include "Vessa/Networking/Session/RXLogonSingleton.h"
#include "Vessa/Networking/Transport/RXSessionManager.h"
#include "Vessa/Networking/Transport/RXTransportSettings.h"

namespace rxtest {

class PostRequest : public RXJSONPostReuqest {
    RX_REQUEST(PostRequest, RXJSONPostReuqest, "/api/srvc/v2/testPost", RXJSONResponse)
};

class GetRequest : public RXJSONRequest {
    RX_REQUEST(GetRequest, RXJSONRequest, "/api/srvc/v1/testGet", RXJSONResponse)
  public:
    RXText uid;
    RXText page;
    PF_FIELDS(GetRequest, (uid)(page))
};

class FormRequest : public RXJSONRXFormRequest {
    RX_REQUEST(FormRequest, RXJSONRXFormRequest, "/api/srvc/v1/testForm", RXJSONResponse)
  public:
    RXText name;
    PF_FIELDS(FormRequest, (name))
};

class UploadRequest : public RXJSONPostReuqest {
    RX_REQUEST(UploadRequest, RXJSONPostReuqest, "/api/file/v2/put", RXJSONResponse)
  public:
    JsonValue headers() const override {
        return {{"Content-Type", "multipart/form-data"}, {"Content-Disposition", "form-data"}};
    }
};

// A GET to a host other than the API host (as the external-site requests).
class OtherHostGet : public RXStringRequest {
    RX_REQUEST_ACTION(OtherHostGet, RXStringRequest, "/v1/other")
  public:
    std::string otherHost;
    // Reads the field at the time of the call, so a test must fill otherHost before it sends the
    // request.
    std::string host() const override { return otherHost; }
};

inline constexpr const char* kToken = "tok-SECRET-7f3a";
inline constexpr const char* kRandom = "k1234567890";

// Takes the body by value and moves it into the reply; callers that need another content type
// replace the headers afterwards.
inline platform::testing::HttpReply json(std::string body, int status = 200) {
    platform::testing::HttpReply r;
    r.status = status;
    r.headers = {{"Content-Type", "application/json"}};
    r.body = std::move(body);
    return r;
}

// What one completion received; filled on the main thread.
struct Outcome {
    int calls = 0;
    bool onMain = false;
    Ref<VSAResult> result;
    // The closure keeps a bare pointer to this Outcome, so the Outcome must stay at its address
    // until the request has completed. A second call raises calls to 2 and overwrites the result.
    RXCompletion completion() {
        return [this](const Ref<VSAResult>& r) {
            ++calls;
            onMain = NSThread::isMainThread();
            result = r;
        };
    }
};

// Counts "kTokenFailureNotice" posts on whatever thread they happen.
class NoticeCounter {
  public:
    NoticeCounter()
        : token_(NSNotificationCenter::defaultCenter()->addObserverForName(
              kTokenFailureNotice, nullptr, nullptr,
              [this](const NSNotification&) { count_.fetch_add(1); })) {}
    int count() const { return count_.load(); }

  private:
    // Declared before the token so that the counter exists when the observer is registered, and
    // outlives the token on destruction. It is atomic because posts may arrive off the main
    // thread.
    std::atomic<int> count_{0};
    NotificationToken token_;
};

class ServerTest : public ::testing::Test {
  protected:
    // Request paths begin with a slash, so the origin drops its own trailing one to avoid a double
    // slash. The last setenv argument replaces values left in the process by an earlier test.
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(server.start(&error)) << error;
        std::string origin = server.url("/");
        if (!origin.empty() && origin.back() == '/') origin.pop_back();
        setenv("PHONECLIENT_API_HOST", origin.c_str(), 1);
        setenv(RXTransportSettings::kRandomEnv, kRandom, 1);
    }
    void signIn() { RXLogonSingleton::shared()->setToken(std::string(kToken)); }
    bool wait(const Outcome& o) {
        return platform::testing::waitFor([&] { return o.calls > 0; });
    }
    // Requests the server read for `path`.
    std::vector<platform::testing::HttpRecordedRequest> seen(const std::string& path) const {
        std::vector<platform::testing::HttpRecordedRequest> out;
        for (auto& r : server.requests()) {
            if (r.path() == path) out.push_back(r);
        }
        return out;
    }
    // Reads the cache rather than the session singleton, so a test can tell what was stored from
    // what is held in memory.
    std::optional<std::string> storedToken() const {
        return JTCache::sharedCache()->objectForKey(JTCacheKeys::kToken).string();
    }

    platform::testing::Harness harness;
    platform::testing::HttpFixture server;
};

}  // namespace rxtest
