// The built phoneclient program: started headless with its own home and
// control socket, driven through the socket, ended by SIGTERM; refused
// command lines; and, under a virtual X server, its window.
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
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
