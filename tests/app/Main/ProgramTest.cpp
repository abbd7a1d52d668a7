// The built phoneclient program: started headless with its own home and
// control socket, driven through the socket, ended by SIGTERM (signed in
// too, with its store left clean); refused command lines and homes; and,
// under a virtual X server, its window.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Testing/Harness.h"
#include "tests/app/Main/SpawnedProgram.h"
#include "platform/Automation/ControlClient.h"
#include "platform/Display/XServer.h"

namespace {

namespace fs = std::filesystem;
using apptest::Program;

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
                         "http://127.0.0.1:18080", "--web-engine", "fake"}));
    const std::string ready = p.firstLine();
    ASSERT_EQ(ready.rfind("PHONECLIENT_READY", 0), 0u) << ready << p.errors();

    {
        automationtest::ControlClient client(socket);
        // A fresh home starts on the login screen.
        auto dump = client.ok(JsonValue{{"cmd", "dump"}});
        EXPECT_NE(dump.value("tree", "").find("\"登 录\""), std::string::npos) << dump.dump();
        const std::string shot = ::testing::TempDir() + "phoneclient-headless.png";
        fs::remove(shot);
        client.ok(JsonValue{{"cmd", "screenshot"}, {"path", shot}});
        EXPECT_GT(fs::file_size(shot), 1000u);
        client.ok(JsonValue{{"cmd", "tap"}, {"text", "请填写佐维号"}});
        client.ok(JsonValue{{"cmd", "type"}, {"text", "M000000004"}});
        client.ok(JsonValue{{"cmd", "wait"}, {"text", "M000000004"}, {"timeout", 5}});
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
                         "--virtual-clock", "--web-engine", "fake"}));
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
        {{"--web-engine", "gecko"}, "--web-engine"},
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

// The app's log: every run writes it to the sandbox's log folder, owner-only;
// with PHONECLIENT_LOG=console each line also goes to standard error, in the
// app's line format ("… file:line function> text").
TEST_F(ProgramTest, RunsLogToTheSandboxAndWithConsoleAlsoToStandardError) {
    const char* outer = std::getenv("PHONECLIENT_LOG");
    const std::string saved = outer ? outer : "";
    for (const bool console : {false, true}) {
        SCOPED_TRACE(console ? "PHONECLIENT_LOG=console" : "no PHONECLIENT_LOG");
        fs::remove_all(home);
        if (console)
            ::setenv("PHONECLIENT_LOG", "console", 1);
        else
            ::unsetenv("PHONECLIENT_LOG");
        Program p;
        const bool started = p.start({"--headless", "--home", home, "--control", socket});
        if (outer)
            ::setenv("PHONECLIENT_LOG", saved.c_str(), 1);
        else
            ::unsetenv("PHONECLIENT_LOG");
        ASSERT_TRUE(started);
        ASSERT_EQ(p.firstLine().rfind("PHONECLIENT_READY", 0), 0u) << p.errors();
        ASSERT_EQ(::kill(p.pid(), SIGTERM), 0);
        ASSERT_EQ(p.wait(), 0);
        const std::string errors = p.errors();
        EXPECT_EQ(errors.find("> phoneclient starts (pid ") != std::string::npos, console)
            << errors;
        EXPECT_EQ(errors.find("> phoneclient ends") != std::string::npos, console) << errors;

        std::vector<fs::path> files;
        for (const auto& e : fs::directory_iterator(home + "/Library/Caches/Logs"))
            files.push_back(e.path());
        ASSERT_EQ(files.size(), 1u);
        EXPECT_EQ(
            fs::status(files[0]).permissions() & (fs::perms::group_all | fs::perms::others_all),
            fs::perms::none);
        std::stringstream text;
        text << std::ifstream(files[0]).rdbuf();
        EXPECT_NE(text.str().find("> phoneclient starts (pid "), std::string::npos) << text.str();
        EXPECT_NE(text.str().find("> phoneclient ends"), std::string::npos) << text.str();
    }
}

TEST_F(ProgramTest, HomeOfAnotherUserIsRefusedAndAnOpenHomeOfOurOwnIsClosed) {
    // A folder someone else owns, open to all: as root one is made for the
    // test; otherwise the file system's root stands in (never changed, as
    // the owner is checked before anything else).
    std::string foreign = "/";
    if (::geteuid() == 0) {
        foreign = harness.home() + "/foreign";
        fs::create_directories(foreign);
        ASSERT_EQ(::chmod(foreign.c_str(), 0777), 0);
        ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
    }
    struct stat before {};
    ASSERT_EQ(::stat(foreign.c_str(), &before), 0);
    {
        Program p;
        ASSERT_TRUE(p.start({"--headless", "--home", foreign}));
        EXPECT_EQ(p.wait(), 2);
        const std::string errors = p.errors();
        EXPECT_NE(errors.find("belongs to another user"), std::string::npos) << errors;
        EXPECT_EQ(errors.find("PHONECLIENT_READY"), std::string::npos);
    }
    struct stat after {};
    ASSERT_EQ(::stat(foreign.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode, before.st_mode) << "a refused home is left as it was";
    EXPECT_FALSE(fs::exists(foreign + "/Documents"));

    // Our own folder left open to others is closed, album included.
    fs::create_directories(home + "/Media/DCIM");
    for (const char* dir : {"", "/Media", "/Media/DCIM"})
        ASSERT_EQ(::chmod((home + dir).c_str(), 0777), 0);
    Program p;
    ASSERT_TRUE(p.start({"--headless", "--home", home, "--control", socket}));
    ASSERT_EQ(p.firstLine().rfind("PHONECLIENT_READY", 0), 0u) << p.errors();
    for (const char* dir : {"", "/Media", "/Media/DCIM", "/Documents"}) {
        SCOPED_TRACE(dir);
        struct stat st {};
        ASSERT_EQ(::stat((home + dir).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0700u);
    }
    ASSERT_EQ(::kill(p.pid(), SIGTERM), 0);
    EXPECT_EQ(p.wait(), 0) << p.errors();
}

TEST_F(ProgramTest, SignedInProgramEndsOnSigtermWithItsStoreClosed) {
    // The local service host with the default seed, on a free port.
    Program host;
    ASSERT_TRUE(
        host.spawn({PC_BINARY_DIR "/devhost/devhost", "--seed",
                    PC_SOURCE_DIR "/devhost/seed/default.json", "--port", "0", "--dev-controls"}));
    const std::string listening = host.lineStartingWith("DEVHOST_LISTENING");
    unsigned port = 0;
    int tls = 0;
    ASSERT_EQ(std::sscanf(listening.c_str(), "DEVHOST_LISTENING port=%u tls=%d", &port, &tls), 2)
        << listening << host.errors();
    const std::string api = "http://127.0.0.1:" + std::to_string(port);
    const std::vector<std::string> args{"--headless", "--home",     home, "--control",
                                        socket,       "--api-host", api};

    // Signed in through the screen, in the tab shell with its push socket.
    Program p;
    ASSERT_TRUE(p.start(args));
    ASSERT_EQ(p.firstLine().rfind("PHONECLIENT_READY", 0), 0u) << p.errors();
    {
        automationtest::ControlClient client(socket);
        client.ok(JsonValue{{"cmd", "tap"}, {"text", "请填写佐维号"}});
        client.ok(JsonValue{{"cmd", "type"}, {"text", "M000000004"}});
        client.ok(JsonValue{{"cmd", "tap"}, {"text", "请填写佐维密码"}});
        client.ok(JsonValue{{"cmd", "type"}, {"text", "test-only-4"}});
        client.ok(JsonValue{{"cmd", "tap"}, {"text", "登 录"}});
        client.ok(JsonValue{{"cmd", "wait"}, {"className", "UITabBarButton"}, {"timeout", 30}});
    }
    const auto asked = std::chrono::steady_clock::now();
    ASSERT_EQ(::kill(p.pid(), SIGTERM), 0);
    EXPECT_EQ(p.wait(), 0) << p.errors();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count();
    std::printf("SIGTERM from the tab shell to the end: %.3f s\n", seconds);

    // The store was closed: no journal or write-ahead log is left behind.
    size_t stores = 0;
    for (const auto& entry : fs::recursive_directory_iterator(home)) {
        const std::string name = entry.path().filename().string();
        if (name.size() > 3 && name.substr(name.size() - 3) == ".db") ++stores;
        for (const char* left : {"-wal", "-journal", "-shm"})
            EXPECT_FALSE(name.size() > 4 && name.find(left) != std::string::npos)
                << entry.path() << " was left behind";
    }
    EXPECT_GE(stores, 1u) << "the signed-in app keeps a store in its home";

    // The next start opens the same store and session, and ends cleanly too.
    Program again;
    ASSERT_TRUE(again.start(args));
    ASSERT_EQ(again.firstLine().rfind("PHONECLIENT_READY", 0), 0u) << again.errors();
    {
        automationtest::ControlClient client(socket);
        client.ok(JsonValue{{"cmd", "wait"}, {"className", "UITabBarButton"}, {"timeout", 30}});
    }
    ASSERT_EQ(::kill(again.pid(), SIGTERM), 0);
    EXPECT_EQ(again.wait(), 0) << again.errors();

    ASSERT_EQ(::kill(host.pid(), SIGTERM), 0);
    EXPECT_EQ(host.wait(), 0) << host.errors();
}

TEST_F(ProgramTest, RunCommandStartsHostAndAppHeadlessAndStopsBoth) {
    Program run;
    // The build this test belongs to stands in for the release build.
    ASSERT_TRUE(run.spawn({"/bin/bash", PC_SOURCE_DIR "/scripts/run.sh", "--headless",
                           "--skip-setup", "--no-build", "--build-dir", PC_BINARY_DIR, "--port",
                           "0", "--home", home, "--control", socket, "--web-engine", "fake"}));
    const std::string host = run.lineStartingWith("devhost: http://127.0.0.1:");
    ASSERT_FALSE(host.empty()) << run.errors();
    EXPECT_NE(host.find("M000000004"), std::string::npos) << "names the account to sign in with";
    ASSERT_FALSE(run.lineStartingWith("PHONECLIENT_READY").empty()) << run.errors();
    {
        automationtest::ControlClient client(socket);
        auto dump = client.ok(JsonValue{{"cmd", "dump"}});
        EXPECT_NE(dump.value("tree", "").find("登 录"), std::string::npos) << dump.dump();
    }
    ASSERT_EQ(::kill(run.pid(), SIGTERM), 0);
    EXPECT_EQ(run.wait(), 0) << run.errors();
    EXPECT_FALSE(fs::exists(socket)) << "the app ended and removed its socket";
}

// Whether the process `pid` is still there (a zombie counts as gone).
bool running(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return false;
    const size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

// A program that ignores SIGTERM never holds up whoever stops it: the run
// command kills the app that did not end in time and says so with its
// status, and a test's wait ends at its bound, killing what the program
// started too.
TEST_F(ProgramTest, ProgramsStuckInTheirEndingAreKilledAtTheBound) {
    // A stand-in build whose app ignores SIGTERM, beside the real host.
    const std::string build = harness.home() + "/build";
    fs::create_directories(build + "/app");
    fs::create_directories(build + "/devhost");
    fs::create_symlink(PC_BINARY_DIR "/devhost/devhost", build + "/devhost/devhost");
    const std::string stuck = build + "/app/phoneclient";
    std::ofstream(stuck) << "#!/bin/bash\ntrap '' TERM\necho \"STUCK_APP $$\"\n"
                            "while true; do sleep 0.2; done\n";
    fs::permissions(stuck, fs::perms::owner_all);

    ::setenv("PC_RUN_STOP_SECONDS", "2", 1);
    Program run;
    ASSERT_TRUE(run.spawn({"/bin/bash", PC_SOURCE_DIR "/scripts/run.sh", "--headless",
                           "--skip-setup", "--no-build", "--build-dir", build, "--port", "0",
                           "--home", home, "--control", socket, "--web-engine", "fake"}));
    ::unsetenv("PC_RUN_STOP_SECONDS");
    const std::string line = run.lineStartingWith("STUCK_APP ");
    ASSERT_FALSE(line.empty()) << run.errors();
    const pid_t app = pid_t(std::stoi(line.substr(std::string("STUCK_APP ").size())));
    ASSERT_EQ(::kill(run.pid(), SIGTERM), 0);
    EXPECT_EQ(run.wait(30), 1);
    EXPECT_NE(run.errors().find("run.sh: phoneclient did not end within 2s of being asked; killed"),
              std::string::npos)
        << run.errors();
    EXPECT_FALSE(running(app));

    // The test's own bound: the program and the one it started are killed.
    Program p;
    ASSERT_TRUE(
        p.spawn({"/bin/bash", "-c",
                 "trap '' TERM; sleep 600 & echo \"CHILD $!\"; while true; do wait; done"}));
    const std::string child = p.lineStartingWith("CHILD ");
    ASSERT_FALSE(child.empty()) << p.errors();
    const pid_t sleeper = pid_t(std::stoi(child.substr(6)));
    // Its standard error stays open while it runs: what came is answered.
    const auto asked = std::chrono::steady_clock::now();
    (void)p.errors(1);
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(10));
    ASSERT_EQ(::kill(p.pid(), SIGTERM), 0);
    EXPECT_EQ(p.wait(1), Program::kStuck);
    EXPECT_NE(p.errors().find("did not end within 1 s"), std::string::npos) << p.errors();
    EXPECT_FALSE(running(sleeper));
}

TEST_F(ProgramTest, OpensAWindowWhenThereIsADisplay) {
    displaytest::XServer x;
    if (!x.start()) GTEST_SKIP() << "no virtual X server: " << x.whyNot();
    Program p;
    // Neither --window nor --headless: the display decides.
    ASSERT_TRUE(p.start({"--home", home, "--control", socket, "--web-engine", "fake"}));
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
