// The app a person runs, as the end-to-end suites drive it: the run
// command's headless mode (devhost on a free loopback port, phoneclient
// against it), driven only through the control socket. What reached the host
// is read back from its dump and its request log; other users act through
// the host's "as" control.
//
// A suite derives from `SpawnedAppTest`; a suite with a small seed of its own
// returns it from `seed()`. Suite-specific helpers stay in the suite's file.
#pragma once

#include <gtest/gtest.h>

#include <signal.h>

#include <array>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Testing/Harness.h"
#include "devhost/TestClient.h"
#include "platform/Automation/ControlClient.h"
#include "tests/app/Main/SpawnedProgram.h"

namespace e2eapp {

constexpr const char* kAccount = "M000000004";
constexpr const char* kPassword = "test-only-4";
constexpr const char* kDave = "10000004";
constexpr const char* kLoginButton = "登 录";

using Frame = std::array<double, 4>;

inline Frame frameOf(const JsonValue& view) {
    const auto& f = view["frame"];
    return {f[0].get<double>(), f[1].get<double>(), f[2].get<double>(), f[3].get<double>()};
}
inline std::array<double, 2> centre(const JsonValue& view) {
    const Frame f = frameOf(view);
    return {f[0] + f[2] / 2, f[1] + f[3] / 2};
}

class SpawnedAppTest : public ::testing::Test {
  protected:
    // The seed the host starts from; empty: the default seed.
    virtual JsonValue seed() const { return JsonValue(); }

    void SetUp() override { startApp(); }
    void TearDown() override { stopApp(); }

    // Starts the run command, with `extra` arguments (a screen size).
    void startApp(const std::vector<std::string>& extra = {}) {
        std::vector<std::string> args = {"/bin/bash",   PC_SOURCE_DIR "/scripts/run.sh",
                                         "--headless",  "--skip-setup",
                                         "--no-build",  "--build-dir",
                                         PC_BINARY_DIR, "--port",
                                         "0",           "--home",
                                         home_,         "--control",
                                         socket_,       "--web-engine",
                                         "fake",        "--fresh"};
        if (const JsonValue s = seed(); !s.is_null()) {
            const std::string path = harness_.home() + "/seed.json";
            std::ofstream(path) << s.dump();
            args.push_back("--seed");
            args.push_back(path);
        }
        args.insert(args.end(), extra.begin(), extra.end());
        run_ = std::make_unique<apptest::Program>();
        ASSERT_TRUE(run_->spawn(args));
        const std::string prefix = "devhost: http://127.0.0.1:";
        const std::string announce = run_->lineStartingWith(prefix);
        ASSERT_FALSE(announce.empty()) << run_->errors();
        port_ = uint16_t(std::stoi(announce.substr(prefix.size())));
        ASSERT_FALSE(run_->lineStartingWith("PHONECLIENT_READY").empty()) << run_->errors();
        client_ = std::make_unique<automationtest::ControlClient>(socket_);
        ASSERT_TRUE(client_->connected());
    }
    void stopApp() {
        client_.reset();
        if (!run_ || run_->pid() <= 0) return;
        ASSERT_EQ(::kill(run_->pid(), SIGTERM), 0);
        EXPECT_EQ(run_->wait(), 0) << "the app ended cleanly: " << run_->errors();
        run_.reset();
    }

    // --- the control socket ---------------------------------------------
    // A command that must succeed.
    JsonValue drive(const JsonValue& command) { return client_->ok(command); }
    // A command that may fail (its reply's "ok" says).
    JsonValue command(const JsonValue& command) { return client_->command(command); }
    // Waits for `text`, then lets a push or pop that brought it end (the
    // running app's clock is real, and a screen takes no touches while it
    // moves in).
    JsonValue waitFor(const std::string& text, double seconds = 20) {
        JsonValue r = drive({{"cmd", "wait"}, {"text", text}, {"timeout", seconds}});
        settle();
        return r;
    }
    // Waits until nothing on screen moves by itself (no animation, push,
    // pop, presentation or scrolling): however slowly a loaded machine
    // draws, the next touch lands where the screen has come to rest. False
    // (with a note in the log) when something still moved after `seconds`.
    bool settle(double seconds = 30) {
        const JsonValue r = command({{"cmd", "settle"}, {"timeout", seconds}});
        if (r.value("ok", false)) return true;
        std::cerr << "settle: " << r.value("error", std::string("no answer")) << "\n";
        return false;
    }
    bool waitForShown(const JsonValue& query, double seconds = 20) {
        return platform::testing::waitFor([&] { return !find(query).empty(); }, seconds);
    }
    JsonValue find(JsonValue query) {
        query["cmd"] = "find";
        return client_->command(query).value("views", JsonValue::array());
    }
    bool shows(const std::string& text) { return !find({{"text", text}}).empty(); }
    void tap(const std::string& text) { drive({{"cmd", "tap"}, {"text", text}}); }
    void tapAt(double x, double y) { drive({{"cmd", "tap"}, {"point", {x, y}}}); }
    void back() { drive({{"cmd", "tap"}, {"label", "Back"}}); }
    void type(const std::string& text) { drive({{"cmd", "type"}, {"text", text}}); }
    // Turns of the app's main loop (each command is answered between turns).
    void turns(int n = 3) {
        for (int i = 0; i < n; ++i) drive({{"cmd", "find"}, {"className", "UIWindow"}});
    }
    // Turns the main loop until `pred` holds (at most about `seconds`).
    bool until(const std::function<bool()>& pred, double seconds = 20) {
        const auto end = std::chrono::steady_clock::now() +
                         std::chrono::milliseconds(int64_t(seconds * 1000));
        while (std::chrono::steady_clock::now() < end) {
            if (pred()) return true;
            turns(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return pred();
    }
    std::string screenshot(const std::string& name) {
        const std::string path = platform::testing::testOutputPath(name);
        std::filesystem::remove(path);
        drive({{"cmd", "screenshot"}, {"path", path}, {"scale", 1}});
        EXPECT_TRUE(std::filesystem::exists(path)) << path;
        return path;
    }
    std::string pasteboard() {
        const auto r = drive({{"cmd", "pasteboard"}});
        return r.value("string", JsonValue()).is_string() ? r["string"].get<std::string>() : "";
    }
    // Taps the text field or view of class `cls` until it takes typing
    // (a tap during a push's animation may land before it is there).
    bool focus(const std::string& cls) {
        for (int i = 0; i < 20; ++i) {
            (void)command({{"cmd", "tap"}, {"className", cls}});
            turns(2);
            if (command({{"cmd", "delete"}, {"count", 0}}).value("ok", false)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        return false;
    }

    // Signs in as Dave from the login screen and waits for the tab bar.
    void signIn(const std::string& account = kAccount, const std::string& password = kPassword) {
        waitFor(kLoginButton);
        tap("请填写佐维号");
        type(account);
        tap("请填写佐维密码");
        type(password);
        tap(kLoginButton);
        drive({{"cmd", "wait"}, {"className", "UITabBarButton"}, {"timeout", 20}});
    }

    // --- the host ---------------------------------------------------------
    devhost::testing::HttpResult host(const std::string& path, const JsonValue& body) {
        auto r = devhost::testing::TestClient(port_).send("POST", path, body.dump());
        EXPECT_TRUE(r.ok && r.status == 200) << path << ": " << r.error << " " << r.body;
        return r;
    }
    // The reply of `path` called as `userId`.
    JsonValue as(const std::string& userId, const std::string& path,
                 const JsonValue& params = JsonValue::object()) {
        const auto r = host("/__dev/as", {{"user_id", userId}, {"path", path}, {"body", params}});
        const auto body = JsonValue::parse(r.body, nullptr, false);
        return body.is_object() ? body.value("reply", JsonValue()) : JsonValue();
    }
    // The host's dump ("seed" holds the state).
    JsonValue dump() {
        auto r = devhost::testing::TestClient(port_).send("GET", "/__dev/dump");
        const auto body = JsonValue::parse(r.body, nullptr, false);
        return body.is_object() ? body : JsonValue::object();
    }
    // The logged calls whose path is `path`, oldest first.
    std::vector<JsonValue> calls(const std::string& path) {
        auto r = devhost::testing::TestClient(port_).send("GET", "/__dev/requests");
        const auto body = JsonValue::parse(r.body, nullptr, false);
        std::vector<JsonValue> out;
        if (body.is_object())
            for (const auto& q : body.value("requests", JsonValue::array())) {
                const std::string target = q.value("target", "");
                if (target.substr(0, target.find('?')) == path) out.push_back(q);
            }
        return out;
    }

    platform::testing::Harness harness_;
    std::string home_ = harness_.home() + "/app";
    std::string socket_ = harness_.home() + "/c.sock";
    std::unique_ptr<apptest::Program> run_;
    uint16_t port_ = 0;
    std::unique_ptr<automationtest::ControlClient> client_;
};

}  // namespace e2eapp
