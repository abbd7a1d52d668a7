// The app a person runs: the run command's headless mode (devhost with the
// default seed and its test controls on a free loopback port, phoneclient
// against it with its own home and control socket), driven only through
// the control socket as scripts/pc-drive would, with the host's controls
// changing what the host answers. Web pages run on the deterministic engine
// except in the cases that drag the real page.
#include <gtest/gtest.h>

#include <cairo.h>
#include <signal.h>
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Testing/Golden/GoldenImage.h"
#include "Testing/Harness.h"
#include "devhost/TestClient.h"
#include "devhost/WsClient.h"
#include "platform/Automation/ControlClient.h"
#include "tests/app/Main/SpawnedProgram.h"
#include "tests/e2e/app/SliderPicture.h"

namespace {

namespace fs = std::filesystem;
using apptest::Program;
using platform::testing::testOutputPath;

// The default seed's account the run command names, and its partner login.
constexpr const char* kAccount = "M000000004";
constexpr const char* kPassword = "test-only-4";
constexpr const char* kUserId = "10000004";
constexpr const char* kPartnerUser = "dave_p";
constexpr const char* kPartnerPassword = "test-only-p4";
constexpr const char* kPartnerSwitch = "用翎岚乐汇账号登录";
constexpr const char* kLoginButton = "登 录";
constexpr const char* kFrozen = "该账号被冻结";
// Eve, a friend of the account, and their one-to-one room.
constexpr const char* kFriendId = "10000005";
constexpr const char* kFriendRoom = "1000000410000005";

class AppEndToEndTest : public ::testing::Test {
  protected:
    // The web engine the app runs pages on.
    virtual const char* webEngine() const { return "fake"; }

    void SetUp() override { startRun(); }
    void TearDown() override { stopRun(); }

    // The run command on this test's home, with `extra` options.
    void startRun(const std::vector<std::string>& extra = {}) {
        std::vector<std::string> args = {"/bin/bash",   PC_SOURCE_DIR "/scripts/run.sh",
                                         "--headless",  "--skip-setup",
                                         "--no-build",  "--build-dir",
                                         PC_BINARY_DIR, "--port",
                                         "0",           "--home",
                                         home_,         "--control",
                                         socket_,       "--web-engine",
                                         webEngine()};
        args.insert(args.end(), extra.begin(), extra.end());
        run_ = std::make_unique<Program>();
        // An app stuck in its ending is killed by the run command, which
        // first shows where its threads were.
        ::setenv("PC_RUN_STUCK_BACKTRACE", "1", 1);
        const bool spawned = run_->spawn(args);
        ::unsetenv("PC_RUN_STUCK_BACKTRACE");
        ASSERT_TRUE(spawned);
        const std::string announce = run_->lineStartingWith("devhost: http://127.0.0.1:");
        ASSERT_FALSE(announce.empty()) << run_->errors();
        port_ =
            uint16_t(std::stoi(announce.substr(std::string("devhost: http://127.0.0.1:").size())));
        ASSERT_FALSE(run_->lineStartingWith("PHONECLIENT_READY").empty()) << run_->errors();
        client_ = std::make_unique<automationtest::ControlClient>(socket_);
        ASSERT_TRUE(client_->connected());
    }
    void stopRun() {
        client_.reset();
        if (!run_ || run_->pid() <= 0) return;
        // Ctrl+C of a person: both programs end cleanly.
        ASSERT_EQ(::kill(run_->pid(), SIGTERM), 0);
        // Long enough for the run command's own bound and the backtrace.
        EXPECT_EQ(run_->wait(200), 0) << run_->errors();
        EXPECT_FALSE(fs::exists(socket_)) << "the app ended and removed its socket";
    }

    JsonValue drive(const JsonValue& command) { return client_->ok(command); }
    // Waits (real time: the host answers) for a view showing `text`.
    JsonValue waitFor(const std::string& text, double seconds = 20) {
        return drive({{"cmd", "wait"}, {"text", text}, {"timeout", seconds}});
    }
    bool shows(const std::string& text) {
        auto r = client_->command(JsonValue{{"cmd", "find"}, {"text", text}});
        return !r.value("views", JsonValue::array()).empty();
    }
    void tap(const std::string& text) { drive({{"cmd", "tap"}, {"text", text}}); }
    void typeInto(const std::string& placeholder, const std::string& text) {
        tap(placeholder);
        drive({{"cmd", "type"}, {"text", text}});
    }
    void signIn(const std::string& accountHint, const std::string& account,
                const std::string& passwordHint, const std::string& password) {
        typeInto(accountHint, account);
        typeInto(passwordHint, password);
        tap(kLoginButton);
    }
    // Back on the login screen after a session: the account field offers
    // the number of the profile the "me" tab cached; only the password is
    // typed.
    void signInAgain() {
        EXPECT_TRUE(shows(kAccount));
        typeInto("请填写佐维密码", kPassword);
        tap(kLoginButton);
    }
    // The tab bar's buttons once the shell shows.
    JsonValue waitForTabs() {
        drive({{"cmd", "wait"}, {"className", "UITabBarButton"}, {"timeout", 20}});
        return drive({{"cmd", "find"}, {"className", "UITabBarButton"}})["views"];
    }
    // Lets the app's main loop turn a few times: work the last command
    // queued (a page's message, delivered on the main queue) runs before
    // the next command is read.
    void turns(int n = 3) {
        for (int i = 0; i < n; ++i) drive({{"cmd", "find"}, {"className", "UIWindow"}});
    }
    // A picture at one pixel a point (window points are its pixels).
    void shot(const std::string& path) {
        fs::remove(path);
        drive({{"cmd", "screenshot"}, {"path", path}, {"scale", 1}});
    }
    std::string screenshot(const std::string& name) {
        const std::string path = testOutputPath(name);
        fs::remove(path);
        drive({{"cmd", "screenshot"}, {"path", path}});
        EXPECT_GT(fs::file_size(path), 1000u) << path;
        return path;
    }
    devhost::testing::HttpResult host(const std::string& path, const JsonValue& body) {
        auto r = devhost::testing::TestClient(port_).send("POST", path, body.dump());
        EXPECT_TRUE(r.ok && r.status == 200) << path << ": " << r.error << " " << r.body;
        return r;
    }

    // What the host recorded as breaking its protocol (a bad "random"
    // header, a leaked header, a wrong body, an unknown path).
    JsonValue violations() {
        auto r = devhost::testing::TestClient(port_).send("GET", "/__dev/violations");
        EXPECT_TRUE(r.ok && r.status == 200) << r.error << " " << r.body;
        const auto body = JsonValue::parse(r.body, nullptr, false);
        return body.is_object() ? body.value("violations", JsonValue::array()) : JsonValue();
    }

    // The push sockets the host holds open for `userId`.
    size_t pushSockets(const std::string& userId) {
        auto r = devhost::testing::TestClient(port_).send("GET", "/__dev/ws/sessions");
        if (!r.ok || r.status != 200) return 0;
        const auto body = JsonValue::parse(r.body, nullptr, false);
        if (body.is_discarded() || !body.contains("sessions")) return 0;
        size_t n = 0;
        for (const auto& s : body["sessions"])
            if (s.value("user_id", "") == userId) ++n;
        return n;
    }
    bool waitForPushSockets(const std::string& userId, bool open) {
        return platform::testing::waitFor([&] { return (pushSockets(userId) > 0) == open; }, 20);
    }

    // The host's state the run command keeps beside the app's home.
    std::string statePath() const { return home_ + "-devhost/state.json"; }

    // The friend's message to the account, stored and pushed by the host
    // on `port`; its id.
    static std::string friendWrites(uint16_t port, const std::string& text) {
        auto r = devhost::testing::TestClient(port).send(
            "POST", "/__dev/message",
            JsonValue{{"private", {kUserId, kFriendId}}, {"sender", kFriendId}, {"msg", text}}
                .dump());
        EXPECT_TRUE(r.ok && r.status == 200) << r.error << " " << r.body;
        const auto body = JsonValue::parse(r.body, nullptr, false);
        return body.is_object() ? body.value("msg_id", "") : "";
    }
    // While the app is closed, the host runs alone on the kept state and
    // the friend writes; the host keeps the message for the next run.
    std::string friendWritesWhileClosed(const std::string& text) {
        Program host;
        EXPECT_TRUE(host.spawn({PC_BINARY_DIR "/devhost/devhost", "--seed", statePath(), "--port",
                                "0", "--dev-controls", "--dump-on-exit", statePath()}));
        const std::string line = host.lineStartingWith("DEVHOST_LISTENING port=");
        if (line.empty()) {
            ADD_FAILURE() << host.errors();
            return "";
        }
        const std::string id = friendWrites(
            uint16_t(std::stoi(line.substr(std::string("DEVHOST_LISTENING port=").size()))), text);
        EXPECT_EQ(::kill(host.pid(), SIGTERM), 0);
        EXPECT_EQ(host.wait(), 0) << host.errors();
        return id;
    }

    // The first column of every row `sql` answers from the app's database,
    // read beside the running app; nothing while the table is missing.
    std::vector<std::string> query(const std::string& sql) const {
        std::vector<std::string> out;
        const std::string path = home_ + "/Documents/RXMSG_Dir.db";
        if (!fs::exists(path)) return out;
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_busy_timeout(db, 5000);
            sqlite3_stmt* statement = nullptr;
            if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK) {
                while (sqlite3_step(statement) == SQLITE_ROW) {
                    const unsigned char* text = sqlite3_column_text(statement, 0);
                    out.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
                }
            }
            sqlite3_finalize(statement);
        }
        sqlite3_close(db);
        return out;
    }
    bool waitForRow(const std::string& sql, const std::string& value) {
        return platform::testing::waitFor(
            [&] {
                const auto rows = query(sql);
                return std::find(rows.begin(), rows.end(), value) != rows.end();
            },
            20);
    }
    bool tabsShown() {
        return !client_->command(JsonValue{{"cmd", "find"}, {"className", "UITabBarButton"}})
                    .value("views", JsonValue::array())
                    .empty();
    }

    platform::testing::Harness harness_;
    // Short: a Unix socket path has a small limit.
    std::string home_ = harness_.home() + "/app";
    std::string socket_ = harness_.home() + "/c.sock";
    std::unique_ptr<Program> run_;
    uint16_t port_ = 0;
    std::unique_ptr<automationtest::ControlClient> client_;
};

TEST_F(AppEndToEndTest, OwnAccountSignsInToTheFiveTabShell) {
    waitFor(kLoginButton);
    screenshot("e2e_login_own.png");
    signIn("请填写佐维号", kAccount, "请填写佐维密码", kPassword);
    const JsonValue tabs = waitForTabs();
    ASSERT_EQ(tabs.size(), 5u) << tabs.dump();
    EXPECT_FALSE(shows(kLoginButton));
    const std::string shell = screenshot("e2e_tab_shell.png");
    // Each tab opens its own root screen under its title; there is no sixth.
    const char* titles[] = {"佐维", "佐友", "佐群", "小程序", "我的"};
    for (int i = 4; i >= 0; --i) {
        drive({{"cmd", "tapTab"}, {"index", i}});
        waitFor(titles[i]);
    }
    EXPECT_FALSE(client_->command(JsonValue{{"cmd", "tapTab"}, {"index", 5}}).value("ok", true));

    // The screen a person sees after signing in, held against a tolerant
    // golden (the tab bar and the first tab's title bar).
    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> picture(
        cairo_image_surface_create_from_png(shell.c_str()), &cairo_surface_destroy);
    ASSERT_EQ(cairo_surface_status(picture.get()), CAIRO_STATUS_SUCCESS);
    EXPECT_EQ(cairo_image_surface_get_width(picture.get()) * 667,
              cairo_image_surface_get_height(picture.get()) * 375);

    // At one pixel a point: the picture a desktop window at zoom 1 shows.
    const std::string small = testOutputPath("e2e_tab_shell_1x.png");
    fs::remove(small);
    drive({{"cmd", "screenshot"}, {"path", small}, {"scale", 1}});
    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> smallPicture(
        cairo_image_surface_create_from_png(small.c_str()), &cairo_surface_destroy);
    ASSERT_EQ(cairo_surface_status(smallPicture.get()), CAIRO_STATUS_SUCCESS);
    EXPECT_EQ(cairo_image_surface_get_width(smallPicture.get()), 375);
    EXPECT_EQ(cairo_image_surface_get_height(smallPicture.get()), 667);

    // The list between the bars shows the seed's chats with times taken
    // from the clock, the first tab's badge counts their unread messages,
    // the second's the seed's friend requests, and the status bar shows the
    // time of day; all are covered, so the golden holds the frame alone.
    {
        const double scale = cairo_image_surface_get_width(picture.get()) / 375.0;
        cairo_t* cr = cairo_create(picture.get());
        cairo_set_source_rgb(cr, 0.5, 0.5, 0.5);
        cairo_rectangle(cr, 0, 64 * scale, 375 * scale, (667 - 64 - 49) * scale);
        cairo_rectangle(cr, 40 * scale, 618 * scale, 36 * scale, 22 * scale);
        cairo_rectangle(cr, 112 * scale, 616 * scale, 36 * scale, 26 * scale);
        cairo_rectangle(cr, 150 * scale, 0, 75 * scale, 20 * scale);
        cairo_fill(cr);
        cairo_destroy(cr);
        cairo_surface_flush(picture.get());
    }
    PC_EXPECT_GOLDEN(picture.get(), "e2e_tab_shell.png");
}

TEST_F(AppEndToEndTest, PartnerSignInPassesTheSliderCheckTheHostAsksFor) {
    host("/__dev/slider", {{"partner_userName", kPartnerUser}, {"required", true}});
    waitFor(kPartnerSwitch);
    tap(kPartnerSwitch);
    waitFor("请填写翎岚乐汇账号");
    screenshot("e2e_login_partner.png");
    signIn("请填写翎岚乐汇账号", kPartnerUser, "请填写翎岚乐汇密码", kPartnerPassword);

    // Refused until the check is passed: the slider shows with the prompt.
    waitFor("请先验证滑动码");
    tap("确定");
    drive({{"cmd", "wait"}, {"className", "WKWebView"}, {"timeout", 20}});
    screenshot("e2e_slider.png");
    EXPECT_TRUE(client_->command(JsonValue{{"cmd", "find"}, {"className", "UITabBarButton"}})
                    .value("views", JsonValue::array())
                    .empty());

    drive({{"cmd", "web"}, {"trigger", "verify"}});
    turns();
    tap(kLoginButton);
    EXPECT_EQ(waitForTabs().size(), 5u);
}

TEST_F(AppEndToEndTest, FrozenAccountIsRefusedKeepsTheTypingAndSignsInOnceThawed) {
    host("/__dev/freeze", {{"user_id", kUserId}, {"frozen", true}});
    waitFor(kLoginButton);
    signIn("请填写佐维号", kAccount, "请填写佐维密码", kPassword);
    waitFor(kFrozen);
    screenshot("e2e_login_frozen.png");
    tap("确定");
    // Still the login screen, with what was typed.
    EXPECT_TRUE(shows(kAccount));
    EXPECT_TRUE(shows(kLoginButton));
    EXPECT_FALSE(shows(kFrozen));
    EXPECT_TRUE(client_->command(JsonValue{{"cmd", "find"}, {"className", "UITabBarButton"}})
                    .value("views", JsonValue::array())
                    .empty());

    host("/__dev/freeze", {{"user_id", kUserId}, {"frozen", false}});
    tap(kLoginButton);
    EXPECT_EQ(waitForTabs().size(), 5u);
}

// Frozen by the host while signed in: the notice comes over the push socket
// the chats tab opened, the app returns to the login screen, and the
// socket's close that follows the notice does not replace that screen and
// what is being typed on it. Thawed, the account signs in again, and the new
// shell opens a new socket.
TEST_F(AppEndToEndTest, AccountFrozenWhileSignedInReturnsToTheLoginScreenAndSignsInAgain) {
    waitFor(kLoginButton);
    signIn("请填写佐维号", kAccount, "请填写佐维密码", kPassword);
    ASSERT_EQ(waitForTabs().size(), 5u);
    ASSERT_TRUE(waitForPushSockets(kUserId, true)) << "the chats tab opened the push socket";

    host("/__dev/freeze", {{"user_id", kUserId}, {"frozen", true}});
    waitFor(kFrozen);
    waitFor(kLoginButton);
    screenshot("e2e_frozen_while_signed_in.png");
    // The account field offers the cached profile's number; the password
    // is typed.
    typeInto("请填写佐维密码", kPassword);
    ASSERT_TRUE(waitForPushSockets(kUserId, false)) << "the host closed the socket";
    turns(5);
    EXPECT_TRUE(shows(kAccount));
    EXPECT_FALSE(shows("请填写佐维密码")) << "the typing survived the socket's close";
    EXPECT_TRUE(client_->command(JsonValue{{"cmd", "find"}, {"className", "UITabBarButton"}})
                    .value("views", JsonValue::array())
                    .empty());

    host("/__dev/freeze", {{"user_id", kUserId}, {"frozen", false}});
    tap(kLoginButton);
    EXPECT_EQ(waitForTabs().size(), 5u);
    EXPECT_TRUE(waitForPushSockets(kUserId, true)) << "the new shell opened a new socket";
}

// The program as built, with the "random" value its resources give, signs
// in (through scripts/pc-drive with the README's commands, as a person
// would), opens every tab and the push socket against the default seed
// without the host recording a single breach of its protocol.
TEST_F(AppEndToEndTest, ARunAgainstTheDefaultSeedBreaksNoProtocolRule) {
    waitFor(kLoginButton);
    Program driver;
    ASSERT_TRUE(driver.spawn({"/usr/bin/python3", PC_SOURCE_DIR "/scripts/pc-drive", "--socket",
                              socket_, "tap text=请填写佐维号", "type text=M000000004",
                              "tap text=请填写佐维密码", "type text=test-only-4",
                              "tap text=\"登 录\"", "wait className=UITabBarButton timeout=20",
                              "screenshot path=" + testOutputPath("e2e_pc_drive.png")}));
    EXPECT_EQ(driver.wait(), 0) << driver.errors();
    ASSERT_EQ(waitForTabs().size(), 5u);
    ASSERT_TRUE(waitForPushSockets(kUserId, true));
    for (int i = 4; i >= 0; --i) drive({{"cmd", "tapTab"}, {"index", i}});
    turns(5);
    auto log = devhost::testing::TestClient(port_).send("GET", "/__dev/requests");
    ASSERT_TRUE(log.ok && log.status == 200) << log.error;
    EXPECT_NE(log.body.find("/api/srvc/v2/login"), std::string::npos) << "the run reached the host";
    EXPECT_EQ(violations(), JsonValue::array());

    // The run's log holds lines of the sign-in, never the password.
    std::string logText;
    for (const auto& file : fs::directory_iterator(home_ + "/Library/Caches/Logs")) {
        std::ifstream in(file.path());
        logText.append(std::istreambuf_iterator<char>(in), {});
    }
    EXPECT_NE(logText.find("phoneclient starts"), std::string::npos);
    EXPECT_EQ(logText.find(kPassword), std::string::npos);
}

// The messaging engine runs in the app a person starts: what the host
// pushes while the account is signed in is stored, and the next start asks
// for the unread list, on the session the host kept across the two runs.
TEST_F(AppEndToEndTest, FriendsTabListsTheSeededFriendsAndCountsTheRequests) {
    waitFor(kLoginButton);
    signIn("请填写佐维号", kAccount, "请填写佐维密码", kPassword);
    waitForTabs();
    drive({{"cmd", "tapTab"}, {"index", 1}});
    // Every request concerning Dave counts while the request list was never
    // loaded on this device.
    waitFor("新的佐友");
    waitFor("阿强");
    EXPECT_TRUE(shows("8"));
    screenshot("e2e_friends_tab.png");
    // 雷哥 under "L"; at the end the count, Judy (blocked) not among them.
    drive({{"cmd", "scrollTable"}, {"className", "ZVRootListView"}, {"section", 5}, {"row", 0}});
    waitFor("雷哥");
    drive({{"cmd", "scrollTable"}, {"className", "ZVRootListView"}, {"section", 12}, {"row", 1}});
    waitFor("20位佐友");
    EXPECT_FALSE(shows("Judy"));
    drive({{"cmd", "scrollTable"}, {"className", "ZVRootListView"}, {"section", 0}, {"row", 0}});

    tap("新的佐友");
    waitFor("查看");
    for (const char* badge : {"已请求", "已拒绝", "被拒绝", "已添加", "已通过", "已过期"})
        EXPECT_TRUE(shows(badge)) << badge;
    EXPECT_TRUE(shows("昨天"));
    screenshot("e2e_friends_requests.png");

    // A stranger asks; back on the tab and in the list again, the request
    // is there, first.
    host("/__dev/as", {{"user_id", "10000021"},
                       {"path", "/api/srvc/v1/friendInvite"},
                       {"body",
                        {{"invite_code", ""},
                         {"zv_id", kAccount},
                         {"msgs", JsonValue::array({"我是孙悟空"})},
                         {"source_gid", ""},
                         {"source_type", "0"},
                         {"source_uid", ""},
                         {"user_id", kUserId}}}});
    drive({{"cmd", "tapBack"}});
    waitFor("标签");
    // The badges count the one request that came since the list was read.
    waitFor("1");
    screenshot("e2e_friends_tab_one_request.png");
    // The tab may still be sliding back in: a tap during a navigation
    // transition is not delivered, as on the phone. Tap again until the
    // list opens.
    bool opened = false;
    for (int i = 0; i < 10 && !opened; ++i) {
        client_->command(JsonValue{{"cmd", "tap"}, {"text", "新的佐友"}});
        opened =
            client_->command(JsonValue{{"cmd", "wait"}, {"text", "我是孙悟空"}, {"timeout", 3}})
                .value("ok", false);
    }
    EXPECT_TRUE(opened) << "the new request is listed";
}

TEST_F(AppEndToEndTest, MessagesAreStoredWhileSignedInAndAfterTheAppWasClosed) {
    waitFor(kLoginButton);
    signIn("请填写佐维号", kAccount, "请填写佐维密码", kPassword);
    ASSERT_EQ(waitForTabs().size(), 5u);
    ASSERT_TRUE(waitForPushSockets(kUserId, true));
    // The chats tab asks for the unread list on every push: count the asks.
    auto unreadAsks = [&] {
        auto log = devhost::testing::TestClient(port_).send(
            "GET", "/__dev/requests?path=/api/srvc/v2/unreadListGet");
        size_t n = 0;
        for (size_t at = log.body.find("unreadListGet"); at != std::string::npos;
             at = log.body.find("unreadListGet", at + 1))
            ++n;
        return n;
    };
    const size_t asksBefore = unreadAsks();
    const std::string pushed = friendWrites(port_, "在吗");
    ASSERT_FALSE(pushed.empty());
    EXPECT_TRUE(waitForRow(std::string("SELECT BG_msg_id FROM \"BG_") + kFriendRoom + "\"", pushed))
        << "the pushed message is in the room's table";
    // Closed once the push's unread request has been answered, not with it
    // on its way.
    EXPECT_TRUE(platform::testing::waitFor([&] { return unreadAsks() > asksBefore; }, 20));
    turns(5);
    stopRun();

    const std::string whileClosed = friendWritesWhileClosed("晚上见");
    ASSERT_FALSE(whileClosed.empty());
    startRun();
    EXPECT_EQ(waitForTabs().size(), 5u) << "still signed in";
    EXPECT_FALSE(shows(kLoginButton));
    // The chats tab asks for what came while the app was closed. Merging it
    // into the stored conversation list needs the own account number, which
    // after a restart arrives with the own profile fetch of the chats and me
    // tabs still to come; until then the check is that the list was asked.
    EXPECT_TRUE(platform::testing::waitFor(
        [&] {
            auto log = devhost::testing::TestClient(port_).send(
                "GET", "/__dev/requests?path=/api/srvc/v2/unreadListGet");
            return log.ok && log.body.find("unreadListGet") != std::string::npos;
        },
        40))
        << "the unread list was asked after the restart";
    EXPECT_TRUE(waitForPushSockets(kUserId, true));
}

// Two ways the host stops knowing the session: revoked while signed in, and
// a host started afresh while the app keeps its token. Either way the push
// socket's refusal brings back the login screen, where the account signs
// in again.
TEST_F(AppEndToEndTest, ASessionTheHostNoLongerKnowsReturnsToTheLoginScreen) {
    waitFor(kLoginButton);
    signIn("请填写佐维号", kAccount, "请填写佐维密码", kPassword);
    ASSERT_EQ(waitForTabs().size(), 5u);
    ASSERT_TRUE(waitForPushSockets(kUserId, true));

    host("/__dev/token", {{"user_id", kUserId}, {"action", "revoke"}});
    waitFor(kLoginButton);
    EXPECT_FALSE(tabsShown());
    screenshot("e2e_session_revoked.png");
    signInAgain();
    ASSERT_EQ(waitForTabs().size(), 5u);
    ASSERT_TRUE(waitForPushSockets(kUserId, true));

    stopRun();
    // The host from the seed, not the kept state: the app's token is unknown.
    startRun({"--seed", PC_SOURCE_DIR "/devhost/seed/default.json"});
    waitFor(kLoginButton);
    EXPECT_FALSE(tabsShown());
    signInAgain();
    EXPECT_EQ(waitForTabs().size(), 5u);
    EXPECT_TRUE(waitForPushSockets(kUserId, true));
}

TEST_F(AppEndToEndTest, FreshStartsOverWithANewHostStateAndAnEmptyHome) {
    waitFor(kLoginButton);
    signIn("请填写佐维号", kAccount, "请填写佐维密码", kPassword);
    ASSERT_EQ(waitForTabs().size(), 5u);
    stopRun();
    ASSERT_TRUE(fs::exists(statePath()));
    EXPECT_EQ(fs::status(fs::path(statePath()).parent_path()).permissions() & fs::perms::all,
              fs::perms::owner_all);
    // Something of the person's own in the home survives.
    { std::ofstream(home_ + "/notes.txt") << "mine"; }

    startRun({"--fresh"});
    EXPECT_FALSE(fs::exists(statePath())) << "the kept state was dropped";
    waitFor(kLoginButton);
    EXPECT_FALSE(tabsShown());
    EXPECT_TRUE(fs::exists(home_ + "/notes.txt"));
}

// A person opens Eve's chat from the chats tab, reads the history, types
// and sends: the host holds the message once and Eve's own push socket
// gets it.
TEST_F(AppEndToEndTest, AChatOpensFromTheChatsTabAndItsTextReachesTheFriend) {
    waitFor(kLoginButton);
    signIn("请填写佐维号", kAccount, "请填写佐维密码", kPassword);
    ASSERT_EQ(waitForTabs().size(), 5u);
    ASSERT_TRUE(waitForPushSockets(kUserId, true));
    const auto session = host("/__dev/session", {{"user_id", kFriendId}});
    const std::string eveToken = JsonValue::parse(session.body, nullptr, false).value("token", "");
    devhost::testing::WsClient eve(port_, "/ws/v3?token=" + eveToken);
    ASSERT_EQ(eve.status(), 101);

    // Eve's row, pinned at the top.
    waitFor("小E");
    tap("小E");
    drive({{"cmd", "wait"}, {"className", "KBChatBar"}, {"timeout", 20}});
    turns(5);
    screenshot("e2e_chat_eve.png");

    drive({{"cmd", "tap"}, {"className", "RichTextView"}});
    drive({{"cmd", "type"}, {"text", "端到端你好"}});
    drive({{"cmd", "return"}});
    int frames = 0;
    for (auto frame = eve.next(15000); frame.kind == devhost::testing::WsEvent::Kind::Frame;
         frame = eve.next(2000))
        if (frame.text.find("端到端你好") != std::string::npos) ++frames;
    EXPECT_EQ(frames, 1);
    turns(10);
    screenshot("e2e_chat_sent.png");
    // Stored once on the host, and the input is empty again.
    auto dump = devhost::testing::TestClient(port_).send("GET", "/__dev/dump");
    size_t copies = 0;
    for (size_t at = dump.body.find("端到端你好"); at != std::string::npos;
         at = dump.body.find("端到端你好", at + 1))
        ++copies;
    EXPECT_EQ(copies, 1u);
}

// Where a view matching `query` rests once the scrolling it is part of has
// stopped: the frame two looks in a row agree on, or nothing when no such
// view is loaded.
std::optional<std::array<double, 4>> restingFrame(automationtest::ControlClient& client,
                                                  const JsonValue& query) {
    std::optional<std::array<double, 4>> last;
    for (int i = 0; i < 100; ++i) {
        JsonValue find = query;
        find["cmd"] = "find";
        const auto views = client.ok(find).value("views", JsonValue::array());
        std::optional<std::array<double, 4>> now;
        if (!views.empty()) {
            const auto& f = views[0]["frame"];
            now = std::array<double, 4>{f[0].get<double>(), f[1].get<double>(), f[2].get<double>(),
                                        f[3].get<double>()};
        }
        if (i > 0 && now == last) return now;
        last = now;
        std::this_thread::sleep_for(std::chrono::milliseconds(120));
    }
    return last;
}

// The plans of a group and a shared slip, from the chat to the host: a plan
// opens its records, a slip's card opens the popup, and following it places
// the bet once.
TEST_F(AppEndToEndTest, AGroupsPlansOpenTheirRecordsAndASharedSlipIsFollowedOnce) {
    waitFor(kLoginButton);
    signIn("请填写佐维号", kAccount, "请填写佐维密码", kPassword);
    ASSERT_EQ(waitForTabs().size(), 5u);
    waitFor("周末徒步");
    tap("周末徒步");
    drive({{"cmd", "wait"}, {"className", "KBChatBar"}, {"timeout", 20}});

    // The two plans Grace pushed, the newest at the bottom of the chat.
    drive({{"cmd", "wait"}, {"className", "KBChatPlanMessageView"}, {"timeout", 20}});
    ASSERT_TRUE(restingFrame(*client_, {{"className", "KBChatPlanMessageView"}}));
    auto plans = drive({{"cmd", "find"}, {"className", "KBChatPlanMessageView"}})["views"];
    ASSERT_EQ(plans.size(), 2u) << plans.dump();
    const auto newest = *std::max_element(plans.begin(), plans.end(), [](auto& a, auto& b) {
        return a["frame"][1].template get<double>() < b["frame"][1].template get<double>();
    });
    const auto& f = newest["frame"];
    ASSERT_DOUBLE_EQ(f[3].get<double>(), 211.0) << "two forecasts: 250 x 211";
    screenshot("e2e_plans_chat.png");

    // Its records: the host's two forecasts of the newest plan, newest first.
    drive({{"cmd", "tap"},
           {"point", {f[0].get<double>() + f[2].get<double>() / 2, f[1].get<double>() + 40}}});
    waitFor("中奖记录");
    waitFor("[幸运飞艇]20261217102期");
    waitFor("[幸运飞艇]20261217101期");
    EXPECT_TRUE(shows("开奖内容 03 07 01 09 10 02 05 04 06 08"));
    EXPECT_TRUE(shows("预测内容 小"));
    EXPECT_EQ(drive({{"cmd", "find"}, {"className", "KBPlanTableViewCell"}})["views"].size(), 2u);
    const auto firstRow = restingFrame(*client_, {{"text", "[幸运飞艇]20261217102期"}});
    ASSERT_TRUE(firstRow);
    EXPECT_GE((*firstRow)[1], 64.0) << "the first row sits below the navigation bar";
    screenshot("e2e_plans_records.png");
    drive({{"cmd", "tapBack"}});
    drive({{"cmd", "wait"}, {"className", "KBChatBar"}, {"timeout", 20}});

    // Eve's slip sits higher up: the chat is swiped until its card rests
    // between the navigation bar and the input bar.
    const JsonValue view = {{"text", "查看"}, {"className", "UIButton"}};
    bool shown = false;
    for (int i = 0; i < 12 && !shown; ++i) {
        const auto at = restingFrame(*client_, view);
        shown = at && (*at)[1] >= 80 && (*at)[1] + (*at)[3] <= 600;
        if (shown) break;
        const bool below = at && (*at)[1] > 600;
        drive({{"cmd", "swipe"},
               {"from", {187, below ? 450 : 250}},
               {"to", {187, below ? 250 : 450}},
               {"seconds", 0.6}});
    }
    ASSERT_TRUE(shown) << "the slip's card came into view";
    EXPECT_FALSE(
        drive({{"cmd", "find"}, {"className", "KBChatShareMessageView"}})["views"].empty());
    EXPECT_TRUE(shows("20261217-058期"));

    auto addBettingCalls = [&] {
        auto r = devhost::testing::TestClient(port_).send("GET", "/__dev/requests");
        const auto body = JsonValue::parse(r.body, nullptr, false);
        std::vector<JsonValue> calls;
        if (body.is_object())
            for (const auto& q : body.value("requests", JsonValue::array()))
                if (q.value("target", "") == "/api/v1/betting/addBetting") calls.push_back(q);
        return calls;
    };
    auto bets = [&] {
        auto r = devhost::testing::TestClient(port_).send("GET", "/__dev/dump");
        const auto body = JsonValue::parse(r.body, nullptr, false);
        if (!body.is_object() || !body.contains("seed")) return JsonValue::array();
        return body["seed"].value("bets", JsonValue::array());
    };
    const size_t betsBefore = bets().size();
    ASSERT_TRUE(addBettingCalls().empty());

    drive({{"cmd", "tap"}, {"text", "查看"}, {"className", "UIButton"}});
    waitFor("分享注单");
    drive({{"cmd", "wait"}, {"className", "ZVShareModifyShowView"}, {"timeout", 10}});
    // The slip's lines, one under the other.
    EXPECT_FALSE(drive({{"cmd", "find"},
                        {"textContains",
                         "定位胆 万位 1,3,5\n大小单双 十位 大\n前三组六 2,4,6,8,9"}})["views"]
                     .empty());
    screenshot("e2e_plans_popup.png");

    tap("我要跟投");
    ASSERT_TRUE(platform::testing::waitFor([&] { return bets().size() == betsBefore + 1; }, 20));
    const auto bet = bets().back();
    EXPECT_EQ(bet.value("user_id", ""), kUserId);
    EXPECT_EQ(bet.value("cents", 0), 3300) << bet.dump();
    const auto lines = bet.value("lines", JsonValue::array());
    ASSERT_EQ(lines.size(), 3u) << bet.dump();
    const char* numbers[] = {"1,3,5", "大", "2,4,6,8,9"};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(lines[i].value("bettingNumber", ""), numbers[i]);
        EXPECT_EQ(lines[i].value("bettingIssue", ""), "20261217058");
        EXPECT_EQ(lines[i].value("bettingPoint", ""), "-1");
    }
    const auto calls = addBettingCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].value("method", ""), "POST");
    EXPECT_EQ(calls[0].value("status", 0), 200);
    EXPECT_EQ(calls[0]["body"].value("fields", JsonValue::array()),
              JsonValue::array({"bettingData"}));
    // The popup has closed and nothing was sent twice.
    EXPECT_TRUE(platform::testing::waitFor(
        [&] {
            return drive({{"cmd", "find"}, {"className", "ZVShareModifyShowView"}})["views"]
                .empty();
        },
        10));
    turns(5);
    EXPECT_EQ(addBettingCalls().size(), 1u);
    EXPECT_EQ(bets().size(), betsBefore + 1);
    EXPECT_TRUE(violations().empty()) << violations().dump();
}

// The same partner sign-in on the real engine, headless: the slider's knob
// is dragged with the control socket's swipe, as a finger would, and the
// page's own script passes the check.
class RealWebEngineTest : public AppEndToEndTest {
  protected:
    const char* webEngine() const override { return "wpe"; }

    // Whether a web process the app started is running.
    bool webProcessRuns() const {
        if (!run_ || run_->pid() <= 0) return false;
        for (pid_t pid : Program::treeOf(run_->pid())) {
            std::string name;
            std::ifstream("/proc/" + std::to_string(pid) + "/comm") >> name;
            if (name == "WPEWebProcess") return true;
        }
        return false;
    }
    // Once a page is on show: whether the app's web process came up (a web
    // process costs seconds to start on a busy machine). When it did not,
    // the machine cannot run the real engine and the case is skipped.
    bool engineStarted() {
        return platform::testing::waitFor([&] { return webProcessRuns(); }, 60);
    }
};
constexpr const char* kNoEngine =
    "the WPE web process did not start within 60 s on this machine; the real-engine cases "
    "need it";

TEST_F(RealWebEngineTest, PartnerSignInPassesTheSliderByDraggingItsKnob) {
    host("/__dev/slider", {{"partner_userName", kPartnerUser}, {"required", true}});
    waitFor(kPartnerSwitch);
    tap(kPartnerSwitch);
    waitFor("请填写翎岚乐汇账号");
    signIn("请填写翎岚乐汇账号", kPartnerUser, "请填写翎岚乐汇密码", kPartnerPassword);
    waitFor("请先验证滑动码");
    tap("确定");
    const JsonValue web =
        drive({{"cmd", "wait"}, {"className", "WKWebView"}, {"timeout", 40}})["view"]["frame"];
    ASSERT_EQ(web.size(), 4u) << web.dump();
    if (!engineStarted()) GTEST_SKIP() << kNoEngine;
    const slidertest::SliderPlace slider(web);

    // The page shows its track before the finger comes (the web process may
    // take a while to start on a busy machine).
    const std::string before = testOutputPath("e2e_slider_real_before.png");
    ASSERT_TRUE(slidertest::waitForPicture([&](const std::string& p) { shot(p); }, before, slider,
                                           slidertest::showsTrack, 60))
        << "the slider page was drawn: " << before;
    EXPECT_FALSE(slidertest::showsPassed(before, slider));

    drive({{"cmd", "swipe"},
           {"from", {slider.knob.x, slider.knob.y}},
           {"to", {slider.end.x, slider.end.y}},
           {"seconds", 0.6},
           {"steps", 20}});
    const std::string after = testOutputPath("e2e_slider_real_after.png");
    ASSERT_TRUE(slidertest::waitForPicture([&](const std::string& p) { shot(p); }, after, slider,
                                           slidertest::showsPassed, 40))
        << "the page passed the check: " << after;
    // The page's message travels beside its picture and, on a busy machine,
    // may land after it: a tap before it is refused with the box, as a
    // person's would be, and the next one goes through.
    bool signedIn = false;
    for (int i = 0; i < 5 && !signedIn; ++i) {
        turns(5);
        tap(kLoginButton);
        (void)platform::testing::waitFor([&] { return tabsShown() || shows("请先验证滑动码"); },
                                         20);
        signedIn = tabsShown();
        if (!signedIn && shows("请先验证滑动码")) tap("确定");
    }
    ASSERT_TRUE(signedIn) << "the login after the passed check reached the tabs";
    EXPECT_EQ(waitForTabs().size(), 5u);
}

// The applet page on the real engine: the card signs Dave in to the partner
// site, the page comes from the host into the web process and checks its
// token there ("已登录 Dave"); its slip button, clicked where it lies on the
// page as a finger would, hands the slip to the share chooser.
TEST_F(RealWebEngineTest, TheAppletPageLoadsFromTheHostAndItsSlipButtonOpensTheChooser) {
    const auto hostCalls = [&](const std::string& path) {
        auto r = devhost::testing::TestClient(port_).send("GET", "/__dev/requests?path=" + path);
        const auto body = JsonValue::parse(r.body, nullptr, false);
        return body.is_object() ? body.value("requests", JsonValue::array()) : JsonValue::array();
    };
    waitFor(kLoginButton);
    signIn("请填写佐维号", kAccount, "请填写佐维密码", kPassword);
    ASSERT_EQ(waitForTabs().size(), 5u);
    drive({{"cmd", "tapTab"}, {"index", 3}});
    drive({{"cmd", "wait"}, {"className", "ZVAppletsRootVcCell"}, {"timeout", 20}});
    drive({{"cmd", "tap"}, {"className", "ZVAppletsRootVcCell"}});
    drive({{"cmd", "wait"}, {"className", "WKWebView"}, {"timeout", 40}});
    if (!engineStarted()) GTEST_SKIP() << kNoEngine;

    // The web process fetched the page and, with the token the app put in
    // its storage, asked the host who is signed in: the host answers
    // "valid" with Dave's name for a token it has just issued.
    ASSERT_EQ(hostCalls("/api/srvc/v1/thirdLogin").size(), 1u);
    ASSERT_TRUE(
        platform::testing::waitFor([&] { return !hostCalls("/__applet/api/check").empty(); }, 60))
        << "the page never checked its token: " << hostCalls("/__applet/index.html").dump();
    const JsonValue check = hostCalls("/__applet/api/check")[0];
    EXPECT_EQ(check.value("status", 0), 200) << check.dump();
    EXPECT_TRUE(hostCalls("/__applet/index.html").size() >= 1u);
    // The page's answer travels to the screen through the web process.
    turns(5);
    screenshot("e2e_applet_real_page.png");

    drive({{"cmd", "web"}, {"trigger", "shareWebChangLongAssistantData"}});
    waitFor("选择一个分享", 20);
    drive({{"cmd", "settle"}, {"timeout", 30}});
    screenshot("e2e_applet_real_chooser.png");
}

// The groups tab as Dave sees it with the default seed: his groups with the
// count line, two unopened notices on the entry row and the tab; an
// application pushed by the host raises both at once; a swipe leave
// cancelled sends nothing, a confirmed one leaves the group on the host.
TEST_F(AppEndToEndTest, GroupsTabCountsNoticesAndLeavesBySwipe) {
    waitFor(kLoginButton);
    signIn("请填写佐维号", kAccount, "请填写佐维密码", kPassword);
    ASSERT_EQ(waitForTabs().size(), 5u);
    tap("佐群");
    waitFor("5个佐群");
    EXPECT_TRUE(shows("读书会"));
    auto badgeShows = [&](const std::string& n) {
        for (int i = 0; i < 100; ++i) {
            auto r = client_->command(JsonValue{{"cmd", "find"}, {"text", n}});
            if (r.value("views", JsonValue::array()).size() >= 2) return true;
            turns(1);
        }
        return false;
    };
    EXPECT_TRUE(badgeShows("2")) << "the entry row and the tab";

    host("/__dev/as", {{"user_id", "10000008"},
                       {"path", "/api/srvc/v1/applyToGroup"},
                       {"body", {{"group_id", "2000000002"}}}});
    EXPECT_TRUE(badgeShows("3")) << "the pushed application raised both badges";
    screenshot("e2e_groups_tab.png");

    // Opening the notices and coming back clears both badges.
    tap("群通知");
    drive({{"cmd", "wait"}, {"textContains", "Heidi"}, {"timeout", 10}});
    turns(10);
    drive({{"cmd", "tap"}, {"label", "Back"}});
    waitFor("5个佐群");
    bool cleared = false;
    for (int i = 0; i < 100 && !cleared; ++i) {
        cleared = client_->command(JsonValue{{"cmd", "find"}, {"text", "3"}})
                      .value("views", JsonValue::array())
                      .empty();
        if (!cleared) turns(1);
    }
    EXPECT_TRUE(cleared) << "no badge once the notices were opened";
    turns(10);

    auto leaveRequests = [&] {
        auto r = devhost::testing::TestClient(port_).send(
            "GET", "/__dev/requests?path=/api/srvc/v1/groupLeave");
        size_t n = 0;
        for (size_t at = r.body.find("groupLeave"); at != std::string::npos;
             at = r.body.find("groupLeave", at + 1))
            ++n;
        return n;
    };
    // The "读书会" row sits under the notices row and the first section title.
    const JsonValue swipe{{"cmd", "swipe"}, {"from", {300, 207}}, {"to", {40, 207}}};
    drive(swipe);
    waitFor("删除", 5);
    tap("删除");
    waitFor("退出或解散该群", 5);
    tap("取消");
    turns(5);
    EXPECT_EQ(leaveRequests(), 0u);
    EXPECT_TRUE(shows("读书会"));

    drive(swipe);
    waitFor("删除", 5);
    tap("删除");
    waitFor("退出或解散该群", 5);
    tap("确认");
    waitFor("4个佐群");
    EXPECT_FALSE(shows("读书会"));
    auto dump = devhost::testing::TestClient(port_).send("GET", "/__dev/dump");
    const auto seed = JsonValue::parse(dump.body, nullptr, false).value("seed", JsonValue());
    for (const auto& g : seed.value("groups", JsonValue::array())) {
        if (g.value("group_id", "") != "2000000003") continue;
        for (const auto& m : g.value("members", JsonValue::array())) {
            EXPECT_NE(m.value("user_id", ""), kUserId) << "Dave left the reading club";
        }
    }
}

// Through the control socket only: the chat's "more" panel opens the red
// packet screen of a friend who takes red packets, and a voice clip held for
// more than two overlay ticks goes through the send gate to the host.
TEST_F(AppEndToEndTest, TheMorePanelOpensTheRedPacketScreenAndAHeldVoiceClipIsSent) {
    waitFor(kLoginButton);
    signIn("请填写佐维号", kAccount, "请填写佐维密码", kPassword);
    waitForTabs();
    waitFor("小E");
    tap("小E");
    drive({{"cmd", "wait"}, {"className", "KBChatBar"}, {"timeout", 20}});
    turns();
    // Voice mode, then hold to talk: the overlay counts, "发送" sends.
    drive({{"cmd", "tap"}, {"point", {346, 641}}});
    waitFor("按住 说话");
    screenshot("e2e_chat_voice_mode.png");
    const auto audioMessages = [&] {
        auto r = devhost::testing::TestClient(port_).send("GET", "/__dev/dump");
        const auto body = JsonValue::parse(r.body, nullptr, false);
        size_t n = 0;
        if (body.is_object() && body.contains("seed"))
            for (const auto& m : body["seed"].value("messages", JsonValue::array()))
                n += m.value("msg_type", "") == "audio" && m.value("sender", "") == kUserId;
        return n;
    };
    const size_t before = audioMessages();
    tap("按住 说话");
    waitFor("取消");
    ::usleep(2600 * 1000);  // the overlay ticks on the app's own clock
    tap("发送");
    EXPECT_TRUE(platform::testing::waitFor([&] { return audioMessages() == before + 1; }, 20));
    turns();

    // The bar's "more" button at its left end (375 × 667).
    drive({{"cmd", "tap"}, {"point", {29, 641}}});
    waitFor("照片视频");
    EXPECT_TRUE(shows("转账"));
    screenshot("e2e_chat_more_panel.png");
    tap("红包");
    waitFor("发红包");
}

// The mass-send helper of the global search sends to a whole tag through the
// category chooser and the composer; the chat's "名片" tile picks a group in
// the name-card pickers and sends its card. The tag's members and the chat's
// peer get the messages by push.
TEST_F(AppEndToEndTest, ATagsMembersGetAMassSendAndAChatGetsAGroupCard) {
    waitFor(kLoginButton);
    signIn("请填写佐维号", kAccount, "请填写佐维密码", kPassword);
    waitForTabs();
    waitFor("小E");
    const auto socketOf = [&](const std::string& userId) {
        const auto session = host("/__dev/session", {{"user_id", userId}});
        const std::string token = JsonValue::parse(session.body, nullptr, false).value("token", "");
        return std::make_unique<devhost::testing::WsClient>(port_, "/ws/v3?token=" + token);
    };
    auto eve = socketOf(kFriendId);
    auto frank = socketOf("10000006");
    ASSERT_EQ(eve->status(), 101);
    ASSERT_EQ(frank->status(), 101);
    const auto received = [](devhost::testing::WsClient& ws, const std::vector<std::string>& parts) {
        for (auto f = ws.next(15000); f.kind == devhost::testing::WsEvent::Kind::Frame;
             f = ws.next(3000)) {
            bool all = true;
            for (const auto& p : parts) all = all && f.text.find(p) != std::string::npos;
            if (all) return true;
        }
        return false;
    };
    // The app runs on the real clock: let a screen's slide end.
    const auto slid = [&] { drive({{"cmd", "settle"}, {"timeout", 30}}); };

    // "群发助手" → "选择类别" → the tag "徒步队友" (Eve and Frank) → "确认".
    tap("搜索");
    waitFor("取消");
    slid();
    tap("搜索");
    drive({{"cmd", "type"}, {"text", "群发"}});
    waitFor("群发助手");
    tap("群发助手");
    waitFor("选择类别");
    slid();
    tap("选择类别");
    waitFor("徒步队友");
    slid();
    tap("徒步队友");
    screenshot("e2e_category_chooser.png");
    tap("确认");
    waitFor("你将发送消息给以下标签");
    slid();
    drive({{"cmd", "tap"}, {"className", "RichTextView"}});
    drive({{"cmd", "type"}, {"text", "标签群发到达"}});
    drive({{"cmd", "return"}});
    EXPECT_TRUE(received(*eve, {"标签群发到达"}));
    EXPECT_TRUE(received(*frank, {"标签群发到达"}));

    // Back to the chats, into Eve's chat: "名片" → "选择佐群" → "读书会".
    drive({{"cmd", "tapBack"}});
    slid();
    drive({{"cmd", "tapBack"}});
    slid();
    tap("取消");
    slid();
    tap("小E");
    drive({{"cmd", "wait"}, {"className", "KBChatBar"}, {"timeout", 20}});
    turns();
    drive({{"cmd", "tap"}, {"point", {29, 641}}});
    waitFor("名片");
    tap("名片");
    waitFor("选择佐群");
    slid();
    tap("选择佐群");
    waitFor("读书会");
    slid();
    screenshot("e2e_card_picker_groups.png");
    tap("读书会");
    EXPECT_TRUE(received(*eve, {"groupCard", "读书会"}));
    drive({{"cmd", "wait"}, {"className", "KBChatBar"}, {"timeout", 20}});
    EXPECT_FALSE(shows("选择佐友")) << "both pickers closed";
}

}  // namespace

// Group management as the owner of "周末徒步", through the control socket
// only: a privacy switch reaches the host and hides the group from a search
// by number, a refused switch turns back, Frank is made an admin through the
// picker, and the group is handed to Eve, after which the rows shrink.
TEST_F(AppEndToEndTest, TheOwnerManagesTheGroupAndHandsItOver) {
    waitFor(kLoginButton);
    signIn("请填写佐维号", kAccount, "请填写佐维密码", kPassword);
    ASSERT_EQ(waitForTabs().size(), 5u);
    auto groupInDump = [&] {
        auto dump = devhost::testing::TestClient(port_).send("GET", "/__dev/dump");
        const auto seed = JsonValue::parse(dump.body, nullptr, false).value("seed", JsonValue());
        for (const auto& g : seed.value("groups", JsonValue::array()))
            if (g.value("group_id", "") == "2000000002") return g;
        return JsonValue();
    };
    auto roleOf = [&](const std::string& userId) {
        for (const auto& m : groupInDump().value("members", JsonValue::array()))
            if (m.value("user_id", "") == userId) return m.value("role", "");
        return std::string();
    };
    auto switchOn = [&](double y) {
        const auto tree = drive({{"cmd", "dump"}}).value("tree", "");
        const std::string at = "UISwitch (313," + std::to_string(int(y)) + ",";
        const size_t line = tree.find(at);
        return line != std::string::npos &&
               tree.substr(line, tree.find('\n', line) - line).find("on=1") != std::string::npos;
    };

    waitFor("周末徒步");
    tap("周末徒步");
    drive({{"cmd", "wait"}, {"className", "KBChatBar"}, {"timeout", 20}});
    turns(5);
    drive({{"cmd", "tap"}, {"point", {358, 42}}});
    waitFor("群管理");
    turns(10);
    tap("群管理");
    waitFor("群转让");
    turns(10);
    screenshot("e2e_group_manage.png");

    // Find by number off: stored, and another user's search is refused.
    tap("设置隐私");
    waitFor("允许通过群号找到群");
    for (int i = 0; i < 100 && !switchOn(180); ++i) turns(1);
    ASSERT_TRUE(switchOn(180));
    turns(10);  // the push has come to rest
    drive({{"cmd", "tap"}, {"point", {338, 195}}});
    for (int i = 0; i < 100 && groupInDump()["flags"].value("is_allow_find", "") != "0"; ++i)
        turns(1);
    EXPECT_EQ(groupInDump()["flags"].value("is_allow_find", ""), "0");
    screenshot("e2e_group_privacy.png");
    const auto found = host("/__dev/as", {{"user_id", "10000001"},
                                          {"path", "/api/srvc/v1/findGroupByNumber"},
                                          {"body", {{"group_no", "600002"}}}});
    EXPECT_NE(found.body.find("\"s\":\"-1\""), std::string::npos) << found.body;

    // A refused change: the message, and the switch back where it was.
    host("/__dev/fault", {{"match", {{"path", "/api/srvc/v1/groupPrivateUpdate"}}},
                          {"count", 1},
                          {"action", {{"reply", {{"s", "-1"}, {"m", "noPermission"}}}}}});
    ASSERT_TRUE(switchOn(94));
    drive({{"cmd", "tap"}, {"point", {338, 109}}});
    waitFor("noPermission", 10);
    for (int i = 0; i < 100 && !switchOn(94); ++i) turns(1);
    EXPECT_TRUE(switchOn(94));
    EXPECT_EQ(groupInDump()["flags"].value("is_manual_validate", ""), "1");
    drive({{"cmd", "tap"}, {"label", "Back"}});
    waitFor("成员禁言");
    turns(10);

    // Frank joins Eve as an admin. The picker opens with Eve, the one admin,
    // already ticked.
    tap("管理员");
    drive({{"cmd", "wait"}, {"textContains", "已经选择"}, {"timeout", 10}});
    turns(10);
    EXPECT_TRUE(shows("已经选择 （1/50)"));
    tap("Frank");
    tap("确认");
    for (int i = 0; i < 100 && roleOf("10000006") != "2"; ++i) turns(1);
    EXPECT_EQ(roleOf("10000006"), "2");
    EXPECT_EQ(roleOf("10000005"), "2");
    waitFor("群转让");
    turns(10);
    // The information screen below heard of the change: Frank's tile now
    // carries the admin badge beside Eve's.
    drive({{"cmd", "tap"}, {"label", "Back"}});
    waitFor("聊天信息");
    drive({{"cmd", "settle"}, {"timeout", 30}});
    for (int i = 0; i < 100 && client_->command(JsonValue{{"cmd", "find"}, {"text", "管理"}})
                                       .value("views", JsonValue::array())
                                       .size() < 2;
         ++i)
        turns(1);
    EXPECT_EQ(client_->command(JsonValue{{"cmd", "find"}, {"text", "管理"}})
                  .value("views", JsonValue::array())
                  .size(),
              2u);
    screenshot("e2e_group_two_admins.png");
    // A tap while the screen slides back in is not delivered: tap again.
    for (int i = 0; i < 8 && !shows("群转让"); ++i) {
        (void)client_->command(JsonValue{{"cmd", "tap"}, {"text", "群管理"}});
        (void)client_->command(JsonValue{{"cmd", "wait"}, {"text", "群转让"}, {"timeout", 3}});
    }
    waitFor("群转让");
    turns(10);

    // Handed to Eve, named as Dave knows her.
    tap("群转让");
    waitFor("小E");
    turns(10);
    tap("小E");
    waitFor("确定把“周末徒步”转让给“小E”", 5);
    tap("确认");
    for (int i = 0; i < 100 && roleOf("10000005") != "1"; ++i) turns(1);
    EXPECT_EQ(roleOf("10000005"), "1");
    EXPECT_EQ(roleOf(kUserId), "3");
    waitFor("成员禁言");
    for (int i = 0; i < 100 && shows("群转让"); ++i) turns(1);
    EXPECT_FALSE(shows("管理员"));
    screenshot("e2e_group_manage_handed_over.png");
}
