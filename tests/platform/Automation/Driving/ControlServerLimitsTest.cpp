// The control socket under careless and hostile clients: one that never
// reads, thousands that wait at once, one that pipelines without end, one
// whose screenshots aim at pipes and links, and the app out of descriptors.
// None of them may stop the app or another client.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

#include "Automation/ControlServer.h"
#include "Core/Clock.h"
#include "Core/Json.h"
#include "DrivingTestSupport.h"
#include "Foundation/NSPathUtilities.h"
#include "UIKit/UIControl.h"
#include "UIKit/UITouch.h"
#include "platform/Automation/ControlClient.h"

using namespace drivingtest;

namespace {

using Client = automationtest::ControlClient;

// Waits without turning the main loop, so the main thread runs no command
// meanwhile: for conditions the socket thread alone makes true.
template <class F>
bool waitOffLoop(F&& condition, double seconds = Client::kReplySeconds) {
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                              std::chrono::duration<double>(seconds));
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Reads what the client has been sent until the app closes the connection.
bool closedByTheApp(int fd) {
    return platform::testing::waitFor(
        [&] {
            char buffer[65536];
            for (;;) {
                const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
                if (n == 0) return true;
                if (n < 0) return errno != EAGAIN && errno != EWOULDBLOCK;
            }
        },
        Client::kReplySeconds);
}

// A raw connection, for clients that misbehave.
int connectTo(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) < 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void sendAll(int fd, const std::string& text) {
    size_t sent = 0;
    while (sent < text.size()) {
        const ssize_t n = ::send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        ASSERT_GT(n, 0) << std::strerror(errno);
        sent += size_t(n);
    }
}

// Logs the touches that reach it, to see whether two gestures overlap.
class TouchLog : public UIView {
    PF_CLASS(TouchLog, UIView)
  public:
    std::vector<std::string> log;
    void touchesBegan(const std::vector<Ref<UITouch>>&, UIEvent*) override {
        log.push_back("began");
    }
    void touchesMoved(const std::vector<Ref<UITouch>>&, UIEvent*) override {
        log.push_back("moved");
    }
    void touchesEnded(const std::vector<Ref<UITouch>>&, UIEvent*) override {
        log.push_back("ended");
    }
    void touchesCancelled(const std::vector<Ref<UITouch>>&, UIEvent*) override {
        log.push_back("cancelled");
    }
};

class ControlServerLimitsTest : public DrivingTest {
  protected:
    void SetUp() override {
        std::string error;
        server = automation::ControlServer::open(NSTemporaryDirectory() + "drive.sock", &error);
        ASSERT_TRUE(server) << error;
        add<UIControl>(window, CGRectMake(20, 20, 100, 44), "send");
        window->layoutIfNeeded();
    }

    std::unique_ptr<automation::ControlServer> server;
};

TEST_F(ControlServerLimitsTest, AClientThatNeverReadsIsCutOffAndOthersAreServed) {
    // Enough on the screen that each dump is a few kilobytes.
    for (int i = 0; i < 200; ++i)
        label(window, CGRectMake(0, 100 + i, 300, 1), "第" + std::to_string(i) + "行的文字");
    const int silent = connectTo(server->path());
    ASSERT_GE(silent, 0);
    std::string lines;
    for (int i = 0; i < 256; ++i) lines += "{\"cmd\":\"dump\",\"all\":true}\n";
    sendAll(silent, lines);

    Client other(server->path());
    ASSERT_TRUE(other.connected());
    EXPECT_EQ(other.command(R"({"cmd":"find","id":"send"})")["ok"], true);
    EXPECT_TRUE(closedByTheApp(silent)) << "a megabyte of unread replies ends the connection";
    ::close(silent);
    EXPECT_EQ(other.command(R"({"cmd":"tap","id":"send"})")["ok"], true);
}

TEST_F(ControlServerLimitsTest, CommandsPastTheBoundOfOneClientAreRefusedInOrder) {
    Client client(server->path());
    ASSERT_TRUE(client.connected());
    constexpr int kSent = 300, kTaken = 256;
    std::string lines;
    for (int i = 0; i < kSent; ++i)
        lines += R"({"cmd":"find","id":"send"})"
                 "\n";
    client.send(lines);
    // All read before the main loop turns, so none has been answered yet.
    ASSERT_TRUE(waitOffLoop([&] { return server->linesRead() == uint64_t(kSent); }));
    for (int i = 0; i < kSent; ++i) {
        const JsonValue r = JsonValue::parse(client.reply());
        if (i < kTaken) {
            EXPECT_EQ(r["ok"], true) << i << ": " << r;
        } else {
            EXPECT_EQ(r, JsonValue::parse(R"({"ok":false,"error":"too many commands waiting"})"))
                << i;
        }
    }
    EXPECT_EQ(client.command(R"({"cmd":"find","id":"send"})")["ok"], true)
        << "answered commands make room again";
}

TEST_F(ControlServerLimitsTest, ThousandsOfWaitingClientsRunOneAfterAnother) {
    // Two descriptors a client (ours and the app's).
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    const rlimit saved = limit;
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
    const int count = int(std::min<rlim_t>(5000, (limit.rlim_cur - 200) / 2));
    {
        std::vector<std::unique_ptr<Client>> waiting;
        for (int i = 0; i < count; ++i) {
            waiting.push_back(std::make_unique<Client>(server->path()));
            ASSERT_TRUE(waiting.back()->connected()) << i;
            waiting.back()->send(R"({"cmd":"wait","text":"永远不会出现","timeout":0.0002})"
                                 "\n");
        }
        Client late(server->path());
        ASSERT_TRUE(late.connected());
        EXPECT_EQ(late.command(R"({"cmd":"tap","id":"send"})")["ok"], true)
            << "after " << count << " waits, each in turn";
        EXPECT_EQ(JsonValue::parse(waiting.front()->reply()),
                  JsonValue::parse(R"({"ok":false,"error":"timed out"})"));
        EXPECT_EQ(JsonValue::parse(waiting.back()->reply()),
                  JsonValue::parse(R"({"ok":false,"error":"timed out"})"));
    }
    ::setrlimit(RLIMIT_NOFILE, &saved);
}

TEST_F(ControlServerLimitsTest, SwipesOfTwoClientsNeverInterleave) {
    // On the real clock a swipe's pauses turn the main loop for real.
    platform::setClock(std::make_shared<platform::RealClock>());
    auto pad = add<TouchLog>(window, CGRectMake(0, 100, 320, 300), "pad");
    Client first(server->path()), second(server->path());
    ASSERT_TRUE(first.connected() && second.connected());
    const std::string swipe =
        R"({"cmd":"swipe","from":[20,200],"to":[300,200],"seconds":0.1,"steps":4})"
        "\n";
    first.send(swipe);
    second.send(swipe);
    EXPECT_EQ(JsonValue::parse(first.reply())["ok"], true);
    EXPECT_EQ(JsonValue::parse(second.reply())["ok"], true);
    ASSERT_FALSE(pad->log.empty());
    int down = 0, gestures = 0;
    for (const auto& event : pad->log) {
        if (event == "began") {
            EXPECT_EQ(down, 0) << "a finger went down while another swipe was under way";
            ++down;
            ++gestures;
        } else if (event == "ended" || event == "cancelled") {
            --down;
        }
    }
    EXPECT_EQ(gestures, 2);
    EXPECT_EQ(down, 0);
}

TEST_F(ControlServerLimitsTest, AcceptingPausesWhileDescriptorsRunOut) {
    // Everything the socket thread does is done once before, so that the
    // sanitizers (which need descriptors of their own on first sight of a
    // type) have nothing new to look at while none is left.
    Client warm(server->path());
    ASSERT_TRUE(warm.connected());
    EXPECT_EQ(warm.command(R"({"cmd":"find","id":"send"})")["ok"], true);
    // The client's socket exists before the descriptors run out; it
    // connects after, so the app must accept it with none left.
    const int late = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(late, 0);
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    const rlimit saved = limit;
    std::vector<int> spent;
    const int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(null, 0);
    limit.rlim_cur = rlim_t(null) + 64;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);
    for (int fd; (fd = ::fcntl(null, F_DUPFD_CLOEXEC, 0)) >= 0;) spent.push_back(fd);
    spent.push_back(null);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, server->path().c_str(), sizeof address.sun_path - 1);
    const bool connected =
        ::connect(late, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    const bool failed = connected && waitOffLoop([&] { return server->acceptErrors() > 0; });
    // Over a measured span, a spinning thread fails thousands of times; one
    // that pauses a tenth of a second between tries, a handful.
    const uint64_t before = server->acceptErrors();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const uint64_t during = server->acceptErrors() - before;
    for (int fd : spent) ::close(fd);
    ::setrlimit(RLIMIT_NOFILE, &saved);
    ASSERT_TRUE(connected) << std::strerror(errno);
    ASSERT_TRUE(failed);
    EXPECT_LE(during, 10u);

    // Accepted once descriptors are free again.
    sendAll(late, R"({"cmd":"find","id":"send"})"
                  "\n");
    std::string reply;
    EXPECT_TRUE(platform::testing::waitFor(
        [&] {
            char buffer[4096];
            const ssize_t n = ::recv(late, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n > 0) reply.append(buffer, size_t(n));
            return reply.find('\n') != std::string::npos;
        },
        Client::kReplySeconds));
    EXPECT_EQ(JsonValue::parse(reply.substr(0, reply.find('\n')))["ok"], true) << reply;
    ::close(late);
}

TEST_F(ControlServerLimitsTest, ScreenshotsAreOwnerOnlyAndOnlyRegularFiles) {
    Client client(server->path());
    ASSERT_TRUE(client.connected());
    const std::string dir = harness.home() + "/tmp/shots";
    std::filesystem::create_directories(dir);
    auto shoot = [&](const std::string& path) {
        return client.command(JsonValue{{"cmd", "screenshot"}, {"path", path}});
    };
    const mode_t oldMask = ::umask(0);

    // A new path, and a regular file already there: replaced, owner-only.
    const std::string fresh = dir + "/fresh.png", old = dir + "/old.png";
    std::ofstream(old) << "old";
    ::chmod(old.c_str(), 0666);
    for (const auto& path : {fresh, old}) {
        EXPECT_EQ(shoot(path)["ok"], true) << path;
        struct stat info {};
        ASSERT_EQ(::lstat(path.c_str(), &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode));
        EXPECT_EQ(info.st_mode & 0777, 0600u) << path;
        EXPECT_GT(info.st_size, 100) << path;
    }

    // A pipe (which would block the app in open), a link and a folder are
    // refused and left as they were.
    const std::string fifo = dir + "/pipe", link = dir + "/link", target = dir + "/target",
                      folder = dir + "/folder";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::ofstream(target) << "keep";
    std::filesystem::create_symlink(target, link);
    std::filesystem::create_directory(folder);
    for (const auto& path : {fifo, link, folder}) {
        const JsonValue r = shoot(path);
        EXPECT_EQ(r["ok"], false) << path;
        EXPECT_EQ(r["error"], "could not write " + path + ": not a regular file") << r;
    }
    std::string kept;
    std::ifstream(target) >> kept;
    EXPECT_EQ(kept, "keep");
    ::umask(oldMask);

    // No temporary file is left behind.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"folder", "fresh.png", "link", "old.png", "pipe",
                                               "target"}));
}

}  // namespace
