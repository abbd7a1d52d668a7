// Starts devhost in-process on a free loopback port with a seed stated by the
// test, and offers the client's common headers and a signed-in token.
#pragma once

#include "devhost/Server.h"
#include "devhost/TestClient.h"
#include "devhost/Util.h"

#include <gtest/gtest.h>

namespace devhost::testing {

inline constexpr const char* kRandom = "a0123456789";

// Alice (M000000001 / "abc12345", partner "alice_p" / "p@ss1234") and Bob in
// the group 2000000001; Carol outside it, without a password; Dave frozen.
inline Json smallSeed() {
    return Json::parse(R"({
    "version": 1,
    "settings": {"random_header": "a0123456789", "limits": {"tag_max": "31"}},
    "users": [
      {"user_id": "10000001", "zv_id": "M000000001", "password": "abc12345", "user_name": "Alice",
       "user_sex": "2", "partner": {"userName": "alice_p", "password": "p@ss1234"}},
      {"user_id": "10000002", "zv_id": "M000000002", "password": "abc12345", "user_name": "Bob"},
      {"user_id": "10000003", "zv_id": "M000000003", "user_name": "Carol"},
      {"user_id": "10000004", "zv_id": "M000000004", "password": "abc12345", "user_name": "Dave", "frozen": true}
    ],
    "groups": [{"group_id": "2000000001",
                "members": [{"user_id": "10000001", "role": "1"}, {"user_id": "10000002", "role": "3"}]}]
  })");
}

#ifdef DEVHOST_DEFAULT_SEED
// The folder of the shipped seeds, which their file paths start from.
inline std::string shippedSeedFolder() {
    const std::string p = DEVHOST_DEFAULT_SEED;
    return p.substr(0, p.rfind('/'));
}
#endif

class DevhostTest : public ::testing::Test {
  protected:
    void SetUp() override { startWith(smallSeed()); }

    // `seedDir`: the folder the seed's file paths are read from.
    void startWith(const Json& seed, bool controls = true, const std::string& seedDir = "") {
        server_.reset();
        ServerOptions options;
        options.seed = seed;
        options.seedDir = seedDir;
        options.controls = controls;
        std::string error;
        server_ = Server::start(options, &error);
        ASSERT_TRUE(server_) << error;
    }

    TestClient client() const { return TestClient(server_->port()); }

    static std::map<std::string, std::string> api(const std::string& token = "",
                                                  const std::string& type = "application/json") {
        std::map<std::string, std::string> h{{"random", kRandom}, {"Content-Type", type}};
        if (!token.empty()) h["pAuthorization"] = token;
        return h;
    }

    HttpResult post(const std::string& path, const Json& body,
                    const std::string& token = "") const {
        return client().send("POST", path, body.dump(), api(token));
    }

    // A token made by the control API, without the login digests.
    std::string sessionFor(const std::string& userId) const {
        auto r = client().send("POST", "/__dev/session", Json{{"user_id", userId}}.dump());
        return Json::parse(r.body).value("token", "");
    }

    HttpResult control(const std::string& path, const Json& body) const {
        return client().send("POST", path, body.dump());
    }

    static Json json(const HttpResult& r) { return Json::parse(r.body, nullptr, false); }

    std::unique_ptr<Server> server_;
};

}  // namespace devhost::testing
