#pragma once
// The bar fixture with the local service host behind it: a small seed of
// its own (one signed-in user with stickers the test gives), the client's
// session and profile set as after sign-in, and helpers that read the
// host's request log.
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Vessa/Networking/Config/AppConfig.h"
#include "Vessa/Networking/Session/KBAccountGetModel.h"
#include "Vessa/Networking/Session/RXLogonSingleton.h"
#include "Vessa/Networking/Transport/RXTransportSettings.h"
#include "devhost/Server.h"
#include "tests/PhoneClient/Modules/Chat/V/KBChatBar/ChatBarTestSupport.h"

namespace chatbartest {

inline constexpr const char* kDave = "10000004";

class EnvVar {
  public:
    EnvVar(const char* name, const std::string& value) : name_(name) {
        if (const char* v = std::getenv(name)) saved_ = v;
        ::setenv(name, value.c_str(), 1);
    }
    ~EnvVar() {
        if (saved_)
            ::setenv(name_, saved_->c_str(), 1);
        else
            ::unsetenv(name_);
    }
    EnvVar(const EnvVar&) = delete;
    EnvVar& operator=(const EnvVar&) = delete;

  private:
    const char* name_;
    std::optional<std::string> saved_;
};

class StickerTest : public ChatBarTest {
  public:
    void SetUp() override {
        devhost::ServerOptions options;
        options.seed = devhost::Json::parse(R"({
            "version": 1,
            "settings": {"random_header": "a0123456789", "strict": false},
            "users": [{"user_id": "10000004", "zv_id": "M000000004", "password": "p-4",
                       "user_name": "Dave"}]
        })");
        options.controls = true;
        std::string error;
        server_ = devhost::Server::start(options, &error);
        ASSERT_TRUE(server_) << error;
        host_.emplace(AppConfig::kHostEnvironmentKey, apiHost());
        random_.emplace(RXTransportSettings::kRandomEnv, "a0123456789");
        std::string token;
        server_->withState(
            [&](devhost::State& st) { token = st.createSession(kDave, std::nullopt).token; });
        RXLogonSingleton::shared()->setToken(token);
        auto profile = alloc<KBAccountGetModel>();
        profile->user_id = kDave;
        profile->zv_id = "M000000004";
        RXLogonSingleton::shared()->setUserModel(profile);
        ChatBarTest::SetUp();
    }
    void TearDown() override {
        ChatBarTest::TearDown();
        platform::testing::runUntilIdle();
        if (server_) server_->stop();
    }
    std::string apiHost() const { return "http://127.0.0.1:" + std::to_string(server_->port()); }

    // Gives Dave `count` stickers (PNG images of a few pixels); their keys in order.
    std::vector<std::string> giveStickers(int count) {
        std::vector<std::string> keys;
        server_->withState([&](devhost::State& st) {
            for (int i = 0; i < count; ++i) {
                devhost::StoredFile f;
                f.key = "stk" + std::to_string(st.stickers[kDave].size() + 1000);
                f.type = "user_sticker";
                f.mime = "image/png";
                f.bytes = tinyPng();
                f.owners = {kDave};
                st.files[f.key] = f;
                st.stickers[kDave].push_back(f.key);
                keys.push_back(f.key);
            }
        });
        return keys;
    }
    // The targets of the list requests the host saw, in order.
    std::vector<std::string> listRequests() {
        std::vector<std::string> out;
        server_->withState([&](devhost::State& st) {
            for (const auto& e : st.requests)
                if (e.target.rfind("/api/file/v2/list", 0) == 0) out.push_back(e.target);
        });
        return out;
    }
    // Delays the next list answers by `ms` of the host's time.
    void delayLists(int64_t ms, int count = 1) {
        server_->withState([&](devhost::State& st) {
            st.faults.push_back(devhost::FaultRule{"GET", "/api/file/v2/list", "", "", count,
                                                   devhost::Json{{"delay_ms", ms}}});
        });
    }
    // An answer that is no JSON (an HTTP error status would also end the
    // session, and a dropped connection is tried again by the transport).
    void failLists(int count = 1) {
        server_->withState([&](devhost::State& st) {
            st.faults.push_back(
                devhost::FaultRule{"GET", "/api/file/v2/list", "", "", count,
                                   devhost::Json{{"raw_body", "<html>busy</html>"}}});
        });
    }

    static std::string tinyPng();

  protected:
    std::unique_ptr<devhost::Server> server_;
    std::optional<EnvVar> host_, random_;
};

// A 2 × 2 opaque PNG.
inline std::string StickerTest::tinyPng() {
    static const unsigned char png[] = {
        0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44,
        0x52, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x02, 0x08, 0x02, 0x00, 0x00, 0x00, 0xfd,
        0xd4, 0x9a, 0x73, 0x00, 0x00, 0x00, 0x10, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0xf8,
        0xd0, 0x60, 0x00, 0x44, 0x0c, 0x10, 0x0a, 0x00, 0x30, 0x8e, 0x06, 0x81, 0x90, 0xec, 0x61,
        0x0b, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
    return std::string(reinterpret_cast<const char*>(png), sizeof png);
}

}  // namespace chatbartest
