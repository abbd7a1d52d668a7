// What the program maps while it starts: the web engine (WPE WebKit, with
// GStreamer) and the video codecs (FFmpeg) are modules opened on first use,
// so printing the help or starting to the login screen or the chats list
// maps none of them, while the first web page opens the engine. And the module loader itself:
// only plain names, only beside the program, each failure logged once.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "Kits/LazyModule/LazyModule.h"
#include "Kits/Logging/LogCapture.h"
#include "Testing/Harness.h"
#include "platform/Automation/ControlClient.h"
#include "tests/app/Main/SpawnedProgram.h"

namespace {

using apptest::Program;

// Libraries of the heavy back-ends, as their file names show in a map or in
// the dynamic loader's trace.
const std::regex kHeavy(
    "libWPEWebKit|libwebkit|libwpe|libgst|libavcodec|libavformat|libswscale|"
    "pc_wpe\\.so|pc_ffmpeg\\.so",
    std::regex::icase);

// The files of the heavy back-ends that `text` names, one a line.
std::string heavyLinesOf(const std::string& text) {
    std::istringstream in(text);
    std::string line;
    std::set<std::string> found;
    while (std::getline(in, line)) {
        if (!std::regex_search(line, kHeavy)) continue;
        const auto slash = line.find('/');
        found.insert(slash == std::string::npos ? line : line.substr(slash));
    }
    std::string all;
    for (const auto& f : found) all += f + "\n";
    return all;
}

std::string mapsOf(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/maps");
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Sets an environment variable for the programs this test spawns.
struct ScopedEnv {
    ScopedEnv(const char* name, const char* value) : name_(name) { ::setenv(name, value, 1); }
    ~ScopedEnv() { ::unsetenv(name_); }
    const char* name_;
};

TEST(ProgramStart, HelpLoadsNoWebEngineAndNoVideoCodecs) {
    std::string trace;
    {
        const ScopedEnv debug("LD_DEBUG", "libs");
        Program p;
        ASSERT_TRUE(p.start({"--help"}));
        ASSERT_EQ(p.wait(), 0) << p.errors();
        trace = p.errors();
    }
    // The trace is there at all (else the check below would pass on nothing).
    ASSERT_NE(trace.find("calling init"), std::string::npos) << trace.substr(0, 2000);
    EXPECT_EQ(heavyLinesOf(trace), "");
}

// Waits until the program maps a library matching `pattern`; its maps then.
std::string waitForMapping(pid_t pid, const std::regex& pattern, int seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    std::string maps;
    while (std::chrono::steady_clock::now() < until) {
        maps = mapsOf(pid);
        if (std::regex_search(maps, pattern)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return maps;
}

class ProgramStartWithHost : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(host.spawn({PC_BINARY_DIR "/devhost/devhost", "--seed",
                                PC_SOURCE_DIR "/devhost/seed/default.json", "--port", "0",
                                "--dev-controls"}));
        const std::string listening = host.lineStartingWith("DEVHOST_LISTENING");
        unsigned port = 0;
        int tls = 0;
        ASSERT_EQ(std::sscanf(listening.c_str(), "DEVHOST_LISTENING port=%u tls=%d", &port, &tls),
                  2)
            << listening << host.errors();
        api = "http://127.0.0.1:" + std::to_string(port);
    }
    void TearDown() override {
        if (host.pid() > 0) {
            ::kill(host.pid(), SIGTERM);
            EXPECT_EQ(host.wait(), 0) << host.errors();
        }
    }
    // Starts the app (on the real web engine, its default) in `home`.
    void start(Program& p, const std::string& home) {
        ASSERT_TRUE(
            p.start({"--headless", "--home", home, "--control", socket, "--api-host", api}));
        const std::string ready = p.firstLine();
        ASSERT_EQ(ready.rfind("PHONECLIENT_READY", 0), 0u) << ready << p.errors();
    }
    static void signIn(automationtest::ControlClient& client, const char* password) {
        client.ok(JsonValue{{"cmd", "wait"}, {"text", "登 录"}, {"timeout", 30}});
        client.ok(JsonValue{{"cmd", "tap"}, {"text", "请填写佐维号"}});
        client.ok(JsonValue{{"cmd", "type"}, {"text", "M000000004"}});
        client.ok(JsonValue{{"cmd", "tap"}, {"text", "请填写佐维密码"}});
        client.ok(JsonValue{{"cmd", "type"}, {"text", password}});
        client.ok(JsonValue{{"cmd", "tap"}, {"text", "登 录"}});
    }

    platform::testing::Harness harness;
    Program host;
    std::string api;
    std::string socket = harness.home() + "/c.sock";
};

TEST_F(ProgramStartWithHost, LoginAndChatsListMapNoBackEndWhileTheFirstWebPageOpensTheEngine) {
    {
        Program p;
        start(p, harness.home() + "/a");
        automationtest::ControlClient client(socket);
        client.ok(JsonValue{{"cmd", "wait"}, {"text", "登 录"}, {"timeout", 30}});
        EXPECT_EQ(heavyLinesOf(mapsOf(p.pid())), "") << "on the login screen";
        signIn(client, "test-only-4");
        client.ok(JsonValue{{"cmd", "wait"}, {"className", "UITabBarButton"}, {"timeout", 30}});
        client.ok(JsonValue{{"cmd", "settle"}});
        EXPECT_EQ(heavyLinesOf(mapsOf(p.pid())), "") << "on the chats list";
        ASSERT_EQ(::kill(p.pid(), SIGTERM), 0);
        EXPECT_EQ(p.wait(), 0) << p.errors();
    }
    {
        // A refused password brings the slider check: a web page, so the
        // engine's module opens, with WebKit under it.
        Program p;
        start(p, harness.home() + "/b");
        automationtest::ControlClient client(socket);
        signIn(client, "not-the-password");
        std::string maps = waitForMapping(p.pid(), std::regex("pc_wpe\\.so"), 60);
        EXPECT_NE(maps.find("pc_wpe.so"), std::string::npos) << heavyLinesOf(maps);
        // The loader maps the module before the libraries it needs, so a
        // look right after the module shows up can come before WebKit's.
        const std::regex webkit("libWPEWebKit", std::regex::icase);
        maps = waitForMapping(p.pid(), webkit, 60);
        EXPECT_TRUE(std::regex_search(maps, webkit)) << heavyLinesOf(maps);
        // Web pages need no video codecs.
        EXPECT_EQ(maps.find("libavcodec"), std::string::npos);
        ASSERT_EQ(::kill(p.pid(), SIGTERM), 0);
        EXPECT_EQ(p.wait(), 0) << p.errors();
    }
}

// The log files of a home, read together.
std::string logsOf(const std::string& home) {
    std::string text;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(home + "/Library/Caches/Logs", ec)) {
        std::ifstream in(e.path());
        std::ostringstream one;
        one << in.rdbuf();
        text += one.str();
    }
    return text;
}

size_t countOf(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST_F(ProgramStartWithHost, WithoutItsEngineModuleTheAppLogsWhyOnceAndKeepsRunning) {
    // The same program in a folder of its own, with its bundle but no
    // modules beside it (a hard link: /proc/self/exe names the link's folder).
    namespace fs = std::filesystem;
    const fs::path folder =
        fs::path(PC_BINARY_DIR) / "tests" / ("no-modules-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    struct Cleanup {
        fs::path folder;
        ~Cleanup() { fs::remove_all(folder); }
    } cleanup{folder};
    std::error_code ec;
    fs::create_hard_link(PHONECLIENT_PROGRAM, folder / "phoneclient", ec);
    if (ec) GTEST_SKIP() << "cannot link the program: " << ec.message();
    fs::create_directory_symlink(PC_RESOURCE_DIR, folder / "resources");

    const std::string home = harness.home() + "/c";
    Program p;
    ASSERT_TRUE(p.spawn({(folder / "phoneclient").string(), "--headless", "--home", home,
                         "--control", socket, "--api-host", api}));
    const std::string ready = p.firstLine();
    ASSERT_EQ(ready.rfind("PHONECLIENT_READY", 0), 0u) << ready << p.errors();
    automationtest::ControlClient client(socket);
    const std::string why = "module pc_wpe.so unavailable";
    // Each refused password loads the slider check's page again.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (attempt == 0)
            signIn(client, "not-the-password");
        else
            client.ok(JsonValue{{"cmd", "tap"}, {"text", "登 录"}});
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (logsOf(home).find(why) == std::string::npos &&
               std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ASSERT_NE(logsOf(home).find(why), std::string::npos) << logsOf(home);
        // The refusal's box, over the login screen: the app goes on.
        client.ok(JsonValue{{"cmd", "wait"}, {"text", "确定"}, {"timeout", 30}});
        client.ok(JsonValue{{"cmd", "settle"}});
        client.ok(JsonValue{{"cmd", "tap"}, {"text", "确定"}});
        client.ok(JsonValue{{"cmd", "wait"}, {"text", "登 录"}, {"timeout", 30}});
    }
    EXPECT_EQ(heavyLinesOf(mapsOf(p.pid())), "");
    ASSERT_EQ(::kill(p.pid(), SIGTERM), 0);
    EXPECT_EQ(p.wait(), 0) << p.errors();
    const std::string logs = logsOf(home);
    EXPECT_EQ(countOf(logs, why), 1u) << logs;
    EXPECT_NE(logs.find((folder / "pc_wpe.so").string()), std::string::npos)
        << "the reason names the file looked for: " << logs;
}

TEST(ProgramStart, ModulesAreOpenedOnlyByPlainNameBesideTheProgramAndFailuresAreLoggedOnce) {
    platform::testing::Harness harness;
    kits::testing::LogCapture log;
    const std::string folder = kits::programFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.find('/'), 0u) << "an absolute folder: " << folder;

    struct Case {
        std::string name;
        std::string why;  // a part of the reason given
    };
    const Case cases[] = {
        {"", "not a plain module name"},
        {"../pc_wpe.so", "not a plain module name"},
        {"/usr/lib/x86_64-linux-gnu/libc.so.6", "not a plain module name"},
        // Looked for beside this program only, by its absolute path.
        {"pc_no_such_module.so", folder + "/pc_no_such_module.so"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string why;
        EXPECT_EQ(kits::lazyModuleSymbol(c.name, "entry", &why), nullptr);
        EXPECT_NE(why.find(c.why), std::string::npos) << why;
        // A second use fails the same way without trying again.
        std::string again;
        EXPECT_EQ(kits::lazyModuleSymbol(c.name, "entry", &again), nullptr);
        EXPECT_EQ(again, why);
    }
    int logged = 0;
    for (const auto& text : log.texts(kits::LogFlag::Error)) {
        if (text.find("pc_no_such_module.so") != std::string::npos) ++logged;
    }
    EXPECT_EQ(logged, 1);
}

}  // namespace
