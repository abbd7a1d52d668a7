// The built phoneclient program: started headless with its own home and
// control socket, driven through the socket, ended by SIGTERM; refused
// command lines; and, under a virtual X server, its window.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Testing/Harness.h"
#include "platform/Automation/ControlClient.h"
#include "platform/Display/XServer.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// The program with its output on pipes; killed if a test leaves it running.
class Program {
  public:
    ~Program() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0) ::close(out_);
        if (err_ >= 0) ::close(err_);
    }
    bool start(std::vector<std::string> args) {
        args.insert(args.begin(), PHONECLIENT_PROGRAM);
        return spawn(std::move(args));
    }
    bool spawn(std::vector<std::string> args) {
        int out[2], err[2];
        if (::pipe(out) != 0 || ::pipe(err) != 0) return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        posix_spawn_file_actions_addclose(&actions, err[0]);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        const int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        ::close(err[1]);
        out_ = out[0];
        err_ = err[0];
        return rc == 0;
    }
    // The first line on stdout, waiting up to `seconds`.
    std::string firstLine(int seconds = 60) { return lineStartingWith("", seconds); }
    // The first line on stdout that starts with `prefix` ("" when none came
    // within `seconds` of each read).
    std::string lineStartingWith(const std::string& prefix, int seconds = 60) {
        for (;;) {
            size_t end;
            while ((end = pending_.find('\n')) == std::string::npos) {
                pollfd p{out_, POLLIN, 0};
                if (::poll(&p, 1, seconds * 1000) <= 0) return {};
                char buf[512];
                ssize_t n = ::read(out_, buf, sizeof buf);
                if (n <= 0) return {};
                pending_.append(buf, size_t(n));
            }
            std::string line = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            if (line.rfind(prefix, 0) == 0) return line;
        }
    }
    // Waits for the end; the exit status (-1 when killed by a signal).
    int wait() {
        int status = 0;
        if (::waitpid(pid_, &status, 0) != pid_) return -2;
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string errors() {
        std::string text;
        char buf[4096];
        ssize_t n;
        while ((n = ::read(err_, buf, sizeof buf)) > 0) text.append(buf, size_t(n));
        return text;
    }
    pid_t pid() const { return pid_; }

  private:
    pid_t pid_ = -1;
    int out_ = -1, err_ = -1;
    std::string pending_;
};

class ProgramTest : public ::testing::Test {
  protected:
    platform::testing::Harness harness;
    // Short: a Unix socket path has a small limit.
    std::string home = harness.home() + "/app";
    std::string socket = harness.home() + "/c.sock";
};

TEST_F(ProgramTest, HeadlessProgramIsDrivenThroughItsSocketAndEndsOnSigterm) {
    Program p;
    ASSERT_TRUE(p.start({"--headless", "--home", home, "--control", socket, "--api-host",
                         "http://127.0.0.1:18080"}));
    const std::string ready = p.firstLine();
    ASSERT_EQ(ready.rfind("PHONECLIENT_READY", 0), 0u) << ready << p.errors();

    {
        automationtest::ControlClient client(socket);
        auto dump = client.ok(JsonValue{{"cmd", "dump"}});
        EXPECT_NE(dump.value("tree", "").find("\"phoneclient\""), std::string::npos) << dump.dump();
        const std::string shot = ::testing::TempDir() + "phoneclient-headless.png";
        fs::remove(shot);
        client.ok(JsonValue{{"cmd", "screenshot"}, {"path", shot}});
        EXPECT_GT(fs::file_size(shot), 1000u);
        client.ok(JsonValue{{"cmd", "tap"}, {"text", "phoneclient"}});
    }
    // The sandbox was laid out, with pictures for the photo picker.
    EXPECT_TRUE(fs::is_directory(home + "/Documents"));
    EXPECT_GE(std::distance(fs::directory_iterator(home + "/Media/DCIM"), fs::directory_iterator{}),
              3);
    EXPECT_EQ(fs::status(home).permissions() & fs::perms::others_all, fs::perms::none);

    ASSERT_EQ(::kill(p.pid(), SIGTERM), 0);
    EXPECT_EQ(p.wait(), 0) << p.errors();
    EXPECT_FALSE(fs::exists(socket)) << "the control socket is removed on the way out";
}

TEST_F(ProgramTest, ScreenAndVirtualClockOptionsReachTheRunningApp) {
    Program p;
    ASSERT_TRUE(p.start({"--headless", "--home", home, "--control", socket, "--screen", "414x896",
                         "--virtual-clock"}));
    ASSERT_EQ(p.firstLine().rfind("PHONECLIENT_READY", 0), 0u) << p.errors();
    {
        automationtest::ControlClient client(socket);
        auto dump = client.ok(JsonValue{{"cmd", "dump"}});
        EXPECT_NE(dump.value("tree", "").find("UIWindow key (0,0,414,896)"), std::string::npos)
            << dump.dump();
        // Only a virtual clock can be moved by the driver.
        client.ok(JsonValue{{"cmd", "advance"}, {"seconds", 2}});
    }
    ASSERT_EQ(::kill(p.pid(), SIGINT), 0);
    EXPECT_EQ(p.wait(), 0) << "SIGINT ends it as cleanly as SIGTERM; " << p.errors();
}

TEST_F(ProgramTest, RefusedCommandLinesSayWhyAndExitNonZero) {
    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
    const Case cases[] = {
        {{"--frobnicate"}, "unknown option --frobnicate"},
        {{"--api-host", "not a url"}, "--api-host"},
        {{"--screen", "1x1"}, "--screen"},
        {{"--headless", "--home", "/proc/phoneclient-cannot-be-here"}, "home folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front());
        Program p;
        ASSERT_TRUE(p.start(c.args));
        const int code = p.wait();
        EXPECT_NE(code, 0);
        EXPECT_NE(p.errors().find(c.says), std::string::npos);
    }
}

TEST_F(ProgramTest, RunCommandStartsHostAndAppHeadlessAndStopsBoth) {
    Program run;
    // The build this test belongs to stands in for the release build.
    ASSERT_TRUE(run.spawn({"/bin/bash", PC_SOURCE_DIR "/scripts/run.sh", "--headless",
                           "--skip-setup", "--no-build", "--build-dir", PC_BINARY_DIR, "--port",
                           "0", "--home", home, "--control", socket}));
    const std::string host = run.lineStartingWith("devhost: http://127.0.0.1:");
    ASSERT_FALSE(host.empty()) << run.errors();
    EXPECT_NE(host.find("M000000004"), std::string::npos) << "names the account to sign in with";
    ASSERT_FALSE(run.lineStartingWith("PHONECLIENT_READY").empty()) << run.errors();
    {
        automationtest::ControlClient client(socket);
        auto dump = client.ok(JsonValue{{"cmd", "dump"}});
        EXPECT_NE(dump.value("tree", "").find("phoneclient"), std::string::npos);
    }
    ASSERT_EQ(::kill(run.pid(), SIGTERM), 0);
    EXPECT_EQ(run.wait(), 0) << run.errors();
    EXPECT_FALSE(fs::exists(socket)) << "the app ended and removed its socket";
}

TEST_F(ProgramTest, OpensAWindowWhenThereIsADisplay) {
    displaytest::XServer x;
    if (!x.start()) GTEST_SKIP() << "no virtual X server: " << x.whyNot();
    Program p;
    // Neither --window nor --headless: the display decides.
    ASSERT_TRUE(p.start({"--home", home, "--control", socket}));
    const std::string ready = p.firstLine();
    ASSERT_EQ(ready.rfind("PHONECLIENT_READY", 0), 0u) << ready << p.errors();
    EXPECT_NE(ready.find("window=1"), std::string::npos) << ready;
    {
        // The window maps shortly after the start; each round trip through
        // the socket lets the app's loop turn before the X server is asked.
        automationtest::ControlClient client(socket);
        bool shown = false;
        for (int i = 0; i < 50 && !shown; ++i) {
            client.ok(JsonValue{{"cmd", "dump"}});
            shown = displaytest::runProgram(
                        {"xdotool", "search", "--onlyvisible", "--name", "PhoneClient"}) == 0;
        }
        EXPECT_TRUE(shown) << "a visible window on the X server";
    }
    ASSERT_EQ(::kill(p.pid(), SIGTERM), 0);
    EXPECT_EQ(p.wait(), 0) << p.errors();
}

}  // namespace
