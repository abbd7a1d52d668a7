/*
 * Base for tests that send real requests through the transport and check both ends. SetUp starts
 * the server and passes its address and the fixed random value on through environment variables. A
 * test then registers its routes, sends with an Outcome's completion, waits on that Outcome, and
 * reads what the server recorded through seen.
 */
#pragma once
// A loopback server wired in as the API host, with helpers that wait for a
// request's completion on the main thread.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Testing/Harness.h"
#include "Testing/Http/HttpFixture.h"
#include "Vessa/Networking/Session/RXLogonSingleton.h"
#include "Vessa/Networking/Transport/RXTransportSettings.h"
#include "Vessa/Result/VSAResult.h"

namespace apitest {

inline constexpr const char* kToken = "tok-SECRET-51c9";
inline constexpr const char* kRandom = "q9876543210";

inline platform::testing::HttpReply jsonReply(std::string body, int status = 200) {
    platform::testing::HttpReply r;
    r.status = status;
    r.headers = {{"Content-Type", "application/json"}};
    r.body = std::move(body);
    return r;
}

// What a completion received.
struct Outcome {
    int calls = 0;
    Ref<VSAResult> result;
    std::string url;
    // The lambda keeps a pointer to this Outcome, so the Outcome must stay in place until no more
    // completions can arrive.
    auto completion() {
        return [this](const Ref<VSAResult>& r) {
            ++calls;
            result = r;
        };
    }
    auto siteCompletion() {
        return [this](const Ref<VSAResult>& r, const std::string& u) {
            ++calls;
            result = r;
            url = u;
        };
    }
    template <class T>
    Ref<T> record() const {
        // The pointer form of any_cast gives null instead of throwing, so a result holding plain
        // text comes back as null, as does a record of another type.
        if (!result) return nullptr;
        auto* object = std::any_cast<Ref<NSObject>>(&result->value());
        return object ? std::dynamic_pointer_cast<T>(*object) : nullptr;
    }
};

class ApiServerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(server.start(&error)) << error;
        host = server.url("");
        // The last argument overwrites a value left by an earlier test.
        setenv("PHONECLIENT_API_HOST", host.c_str(), 1);
        setenv(RXTransportSettings::kRandomEnv, kRandom, 1);
    }
    void signIn() { RXLogonSingleton::shared()->setToken(std::string(kToken)); }
    bool wait(const Outcome& o) {
        return platform::testing::waitFor([&] { return o.calls > 0; });
    }
    std::vector<platform::testing::HttpRecordedRequest> seen(const std::string& path) const {
        std::vector<platform::testing::HttpRecordedRequest> out;
        for (auto& r : server.requests()) {
            if (r.path() == path) out.push_back(r);
        }
        return out;
    }

    // Declared before the server, so it is built first and destroyed last.
    platform::testing::Harness harness;
    platform::testing::HttpFixture server;
    std::string host;
};

}  // namespace apitest
