// The app killed (SIGKILL) at a random moment while a friend writes to the
// account as fast as the host answers, then started again on the same home:
// once the unread and history synchronisations ran, every message the host
// holds for the room is stored exactly once, and the database passes
// SQLite's integrity check after every kill and after every sync. Two ways:
// the friend keeps writing across the restart (pushes land on top of the
// hole first), or stops before it. Each round misses more messages than two
// history pages.
//
// The host runs in this process; the app is the real program on its own
// home, driven through its control socket. PC_KILL_ROUNDS (rounds per way)
// and PC_KILL_SEED (where the kills fall) let bench/kill_probe.sh run the
// long probe through the same code; each round prints one "kill-round" line.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Core/Json.h"
#include "Testing/Harness.h"
#include "devhost/Server.h"
#include "devhost/TestClient.h"
#include "tests/app/Main/SpawnedProgram.h"
#include "tests/platform/Automation/ControlClient.h"

namespace killtest {
namespace {

namespace fs = std::filesystem;
using apptest::Program;
using platform::testing::waitFor;

constexpr const char* kAccount = "M000000004";
constexpr const char* kPassword = "test-only-4";
constexpr const char* kUserId = "10000004";
constexpr const char* kFriendId = "10000005";
constexpr const char* kRoom = "1000000410000005";
// Rows the service answers per history call (the app's page size).
constexpr size_t kHistoryPage = 20;

int envNumber(const char* name, int fallback) {
    const char* text = std::getenv(name);
    return text && *text ? std::atoi(text) : fallback;
}

// The friend writing to the account on a thread of its own, one message as
// soon as the host answered the last.
class Burst {
  public:
    explicit Burst(uint16_t port) : port_(port) {}
    ~Burst() { stop(); }
    void start() {
        stop();
        running_ = true;
        thread_ = std::thread([this] {
            while (running_) {
                const std::string text = "burst " + std::to_string(sent());
                auto r = devhost::testing::TestClient(port_).send(
                    "POST", "/__dev/message",
                    JsonValue{
                        {"private", {kUserId, kFriendId}}, {"sender", kFriendId}, {"msg", text}}
                        .dump());
                const auto body = JsonValue::parse(r.body, nullptr, false);
                const std::string id = body.is_object() ? body.value("msg_id", "") : "";
                std::lock_guard lock(mutex_);
                if (id.empty())
                    ++failures_;
                else
                    ids_.push_back(id);
            }
        });
    }
    void stop() {
        running_ = false;
        if (thread_.joinable()) thread_.join();
    }
    size_t sent() const {
        std::lock_guard lock(mutex_);
        return ids_.size();
    }
    std::vector<std::string> ids() const {
        std::lock_guard lock(mutex_);
        return ids_;
    }
    int failures() const {
        std::lock_guard lock(mutex_);
        return failures_;
    }

  private:
    uint16_t port_;
    std::atomic<bool> running_{false};
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<std::string> ids_;
    int failures_ = 0;
};

class KillRestartTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::ifstream in(PC_SOURCE_DIR "/devhost/seed/default.json");
        std::stringstream text;
        text << in.rdbuf();
        devhost::ServerOptions options;
        options.seed = devhost::Json::parse(text.str(), nullptr, false);
        options.seedDir = PC_SOURCE_DIR "/devhost/seed";
        options.controls = true;
        std::string error;
        server_ = devhost::Server::start(options, &error);
        ASSERT_TRUE(server_) << error;
    }
    void TearDown() override {
        burst_.reset();
        client_.reset();
        app_.reset();  // killed by its own id if still running
        if (server_) server_->stop();
    }

    // The app on this test's home, headless, with its control socket.
    void startApp() {
        app_ = std::make_unique<Program>();
        ASSERT_TRUE(app_->start(
            {"--api-host", "http://127.0.0.1:" + std::to_string(server_->port()), "--home", home_,
             "--headless", "--control", socket_, "--web-engine", "fake"}));
        ASSERT_FALSE(app_->lineStartingWith("PHONECLIENT_READY").empty()) << app_->errors();
        client_ = std::make_unique<automationtest::ControlClient>(socket_);
        ASSERT_TRUE(client_->connected());
    }
    void killApp() {
        client_.reset();
        ASSERT_EQ(::kill(app_->pid(), SIGKILL), 0);
        EXPECT_EQ(app_->wait(), -1);
    }
    JsonValue drive(const JsonValue& command) { return client_->ok(command); }
    void signIn() {
        drive({{"cmd", "wait"}, {"text", "登 录"}, {"timeout", 30}});
        for (auto [field, text] :
             {std::pair{"请填写佐维号", kAccount}, {"请填写佐维密码", kPassword}}) {
            drive({{"cmd", "tap"}, {"text", field}});
            drive({{"cmd", "type"}, {"text", text}});
        }
        drive({{"cmd", "tap"}, {"text", "登 录"}});
        drive({{"cmd", "wait"}, {"className", "UITabBarButton"}, {"timeout", 30}});
    }
    bool pushSocketOpen() {
        bool open = false;
        auto r = devhost::testing::TestClient(server_->port()).send("GET", "/__dev/ws/sessions");
        const auto body = JsonValue::parse(r.body, nullptr, false);
        if (body.is_object() && body.contains("sessions"))
            for (const auto& s : body["sessions"])
                if (s.value("user_id", "") == kUserId) open = true;
        return open;
    }

    // The last `lines` lines of the app's log (what it did before a failure).
    std::string logTail(size_t lines) const {
        std::vector<std::string> all;
        const fs::path folder = home_ + "/Library/Caches/Logs";
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(folder, ec)) {
            std::ifstream in(entry.path());
            for (std::string line; std::getline(in, line);) all.push_back(line);
        }
        std::string text;
        for (size_t i = all.size() > lines ? all.size() - lines : 0; i < all.size(); ++i)
            text += all[i] + "\n";
        return text;
    }

    std::string databasePath() const { return home_ + "/Documents/RXMSG_Dir.db"; }
    // The first column of each row of `sql`, read from the app's database
    // beside it (or after it died).
    std::vector<std::string> query(const std::string& sql) const {
        std::vector<std::string> out;
        if (!fs::exists(databasePath())) return out;
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(databasePath().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) ==
            SQLITE_OK) {
            sqlite3_busy_timeout(db, 10000);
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
    std::string integrity() const {
        const auto rows = query("PRAGMA integrity_check");
        std::string text;
        for (const auto& r : rows) text += (text.empty() ? "" : "; ") + r;
        return text;
    }
    std::vector<std::string> storedIds() const {
        return query(std::string("SELECT BG_msg_id FROM \"BG_") + kRoom + "\"");
    }
    // Every message id the host holds for the room.
    std::vector<std::string> hostIds() {
        std::vector<std::string> out;
        server_->withState([&](devhost::State& st) {
            if (auto* r = st.findRoom(kRoom))
                for (const auto& m : r->messages) out.push_back(std::to_string(m.msg_id));
        });
        return out;
    }
    // Host ids the store lacks. A send of the friend's that failed on the
    // way (the test's own client under load) is not counted: what the host
    // did store is in its ids either way.
    std::vector<std::string> missing() {
        const auto stored = storedIds();
        const std::set<std::string> have(stored.begin(), stored.end());
        std::vector<std::string> out;
        for (const auto& id : hostIds())
            if (!have.count(id)) out.push_back(id);
        return out;
    }

    // One kill and restart; `keepsWriting`: the friend goes on writing
    // across the restart, else stops before it.
    void round(int number, bool keepsWriting, std::mt19937& random) {
        using Clock = std::chrono::steady_clock;
        SCOPED_TRACE("round " + std::to_string(number) + (keepsWriting ? " keeps" : " stops"));
        if (!burst_) burst_ = std::make_unique<Burst>(server_->port());
        burst_->start();
        // The kill falls after a random number of messages.
        const size_t before = burst_->sent();
        const size_t wait = std::uniform_int_distribution<size_t>(1, 300)(random);
        ASSERT_TRUE(waitFor([&] { return burst_->sent() >= before + wait; }, 60));
        killApp();
        const size_t atKill = burst_->sent();
        EXPECT_EQ(integrity(), "ok") << "after the kill";
        // More missed than two history pages.
        ASSERT_TRUE(waitFor([&] { return burst_->sent() > atKill + 2 * kHistoryPage; }, 60));
        if (!keepsWriting) burst_->stop();

        startApp();
        ASSERT_TRUE(waitFor([&] { return pushSocketOpen(); }, 60))
            << "the push socket opens; the app's log ends:\n"
            << logTail(60);
        const size_t downFor = burst_->sent() - atKill;
        if (keepsWriting) {
            // Pushes land on top of the hole before any sync runs.
            const size_t back = burst_->sent();
            ASSERT_TRUE(waitFor([&] { return burst_->sent() >= back + 2 * kHistoryPage; }, 60));
            burst_->stop();
        }

        const auto syncStart = Clock::now();
        drive({{"cmd", "chatSync"}, {"chatroom", kRoom}});
        EXPECT_TRUE(waitFor([&] { return missing().empty(); }, 120))
            << missing().size() << " messages never stored";
        const double syncMs =
            std::chrono::duration<double, std::milli>(Clock::now() - syncStart).count();
        const auto stored = storedIds();
        EXPECT_EQ(std::set<std::string>(stored.begin(), stored.end()).size(), stored.size())
            << "a message stored twice";
        const std::string check = integrity();
        EXPECT_EQ(check, "ok") << "after the sync";
        std::printf(
            "kill-round mode=%s round=%d sent_while_down=%zu missing=%zu caught_up_ms=%.0f "
            "rows=%zu integrity=%s send_failures=%d\n",
            keepsWriting ? "keeps-writing" : "stops-before-restart", number, downFor,
            missing().size(), syncMs, stored.size(), check.c_str(), burst_->failures());
        std::fflush(stdout);
    }

    platform::testing::Harness harness_;
    // Short: a Unix socket path has a small limit.
    std::string home_ = harness_.home() + "/app";
    std::string socket_ = harness_.home() + "/c.sock";
    std::unique_ptr<devhost::Server> server_;
    std::unique_ptr<Program> app_;
    std::unique_ptr<automationtest::ControlClient> client_;
    std::unique_ptr<Burst> burst_;
};

TEST_F(KillRestartTest, NoMessageIsLostWhenTheAppIsKilledDuringABurst) {
    const int rounds = std::max(1, envNumber("PC_KILL_ROUNDS", 2));
    std::mt19937 random(uint32_t(envNumber("PC_KILL_SEED", 20261217)));
    startApp();
    signIn();
    ASSERT_TRUE(waitFor([&] { return pushSocketOpen(); }, 60));
    // The room's history is whole before the first burst.
    drive({{"cmd", "chatSync"}, {"chatroom", kRoom}});
    ASSERT_TRUE(waitFor([&] { return missing().empty(); }, 120));
    for (bool keepsWriting : {true, false})
        for (int i = 1; i <= rounds && !HasFatalFailure(); ++i) round(i, keepsWriting, random);
}

}  // namespace
}  // namespace killtest
