// The whole app process started as a person starts it, with a history.
//
// BM_ProcessStartToChatsList/<rooms>: a copy of a signed-in home whose
// database holds <rooms> chat rooms (a conversation row and a message table
// each, written by the store as it is today) is started with the release
// phoneclient, headless, against the local service host in this process.
// Measured from the spawn to the control socket's first answer (the run
// loop is up and the first frame is drawn) and to the chats list showing
// the newest room's row. The copy kept for the launch is there, as after
// any earlier run; with --no-copy (PC_START_NO_COPY=1) it is removed first,
// so the list waits for the store.
//
// BM_ProcessHelp: `phoneclient --help`, start to exit: what loading the
// program and its libraries costs.
//
// Each figure is printed as min / median / max over the rounds
// (PC_START_ROUNDS, default 5). The homes are made once and kept under
// PC_START_HOMES (default the build's bench/start-homes).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "PhoneClient/Modules/Chat/M/Conversations/KBChatListSnapshot.h"
#include "PhoneClient/Modules/Chat/M/Conversations/KBMSGConversation.h"
#include "PhoneClient/Modules/Chat/M/Messages/KBMsgListItemModel.h"
#include "PhoneClient/Modules/Chat/M/Store/BGStore.h"
#include "Core/Runtime.h"
#include "Testing/Harness.h"
#include "Vessa/Cache/JTCache.h"
#include "Vessa/Cache/JTCacheKeys.h"
#include "Vessa/Networking/Session/KBAccountGetModel.h"
#include "devhost/Server.h"
#include "devhost/State.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* kAccount = "M000000004";
constexpr const char* kUserId = "10000004";

double msSince(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

std::string newestText(int rooms) {
    return "最新消息 " + std::to_string(rooms - 1);
}

int rounds() {
    const char* r = std::getenv("PC_START_ROUNDS");
    return r ? std::max(3, std::atoi(r)) : 5;
}

fs::path homesRoot() {
    const char* h = std::getenv("PC_START_HOMES");
    return h ? fs::path(h) : fs::path(PC_BENCH_BINARY_DIR) / "start-homes";
}

// The local service host with the default seed, for the whole program.
devhost::Server& host() {
    static std::unique_ptr<devhost::Server> server = [] {
        std::ifstream file(PC_DEFAULT_SEED);
        std::stringstream text;
        text << file.rdbuf();
        devhost::ServerOptions options;
        options.seed = devhost::Json::parse(text.str(), nullptr, false);
        options.seedDir = PC_SEED_DIR;
        std::string why;
        auto s = devhost::Server::start(options, &why);
        if (!s) {
            std::fprintf(stderr, "devhost: %s\n", why.c_str());
            std::abort();
        }
        return s;
    }();
    return *server;
}

// A signed-in home with `rooms` rooms, made once through the store itself.
fs::path homeWith(int rooms) {
    const fs::path dir = homesRoot() / ("rooms-" + std::to_string(rooms));
    if (fs::exists(dir / "ready")) return dir;
    fs::remove_all(dir);
    platform::testing::Harness harness;
    KBMSGConversation::declareStoreLayout();
    {
        auto store = chat::store::BGStore::open(chat::store::BGStore::defaultPath());
        std::vector<Ref<NSObject>> conversations;
        std::vector<Ref<KBMSGConversation>> list;
        // Later than anything the host lists, so the newest room stays on top.
        const double t0 = 4102444800000.0;
        for (int i = 0; i < rooms; ++i) {
            const std::string room = std::to_string(20000000 + i);
            auto m = alloc<KBMsgListItemModel>();
            m->msg_id = std::to_string(1000 + i);
            m->chatroom = room;
            m->sender = "10000002";
            m->msg_type = "msg";
            m->msg = i == rooms - 1 ? newestText(rooms) : "消息 " + std::to_string(i);
            m->time = t0 + i;
            store->writeAll("BG_" + room, {m}, chat::store::BGWriteMode::Insert);
            auto c = alloc<KBMSGConversation>();
            c->chatroom = room;
            c->conversationType = 2;
            c->title = "群 " + std::to_string(i);
            c->msg_id = m->msg_id;
            c->msg = m->msg;
            c->msg_type = "msg";
            c->time = m->time;
            c->unread = "0";
            c->loginState = kAccount;
            conversations.push_back(c);
            list.push_back(c);
        }
        store->writeAll(kAccount, conversations, chat::store::BGWriteMode::InsertOrUpdate);
        std::reverse(list.begin(), list.end());  // newest first, as the list shows it
        KBChatListSnapshot::writeFile(KBChatListSnapshot::defaultPath(), kAccount, list);
    }
    chat::store::BGStore::closeShared();
    fs::create_directories(dir);
    fs::copy(harness.home(), dir / "home", fs::copy_options::recursive);
    std::FILE* f = std::fopen((dir / "ready").c_str(), "w");
    if (f) std::fclose(f);
    return dir;
}

// Caches the signed-in session in `home` as a sign-in leaves it: the
// host's live token and the own profile.
void signInto(const fs::path& home, const std::string& token) {
    platform::testing::Harness harness;
    const std::string own = harness.home();
    ::setenv("PHONECLIENT_HOME", home.c_str(), 1);
    {
        auto profile = alloc<KBAccountGetModel>();
        profile->zv_id = kAccount;
        profile->user_id = kUserId;
        profile->user_name = "Dave";
        profile->saveData();
        JTCache::sharedCache()->setObject(token, JTCacheKeys::kToken);
    }
    platform::Runtime::current().clear();  // the cache writes its files
    ::setenv("PHONECLIENT_HOME", own.c_str(), 1);
}

struct Spawned {
    pid_t pid = -1;
    Clock::time_point started;
};

Spawned spawn(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const char* log = std::getenv("PC_START_APP_LOG");
    posix_spawn_file_actions_addopen(&actions, 1, log ? log : "/dev/null",
                                     O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    Spawned s;
    s.started = Clock::now();
    if (posix_spawn(&s.pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) s.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return s;
}

// One command on the control socket; the reply line, or nullopt while the
// socket is not there yet.
std::optional<std::string> control(const std::string& path, const std::string& line) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::nullopt;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return std::nullopt;
    }
    const std::string out = line + "\n";
    if (::write(fd, out.data(), out.size()) != ssize_t(out.size())) {
        ::close(fd);
        return std::nullopt;
    }
    std::string reply;
    char buf[4096];
    while (reply.find('\n') == std::string::npos) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 60000) <= 0) break;
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) break;
        reply.append(buf, size_t(n));
    }
    ::close(fd);
    return reply;
}

void stop(pid_t pid) {
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    for (int i = 0; i < 500; ++i) {
        if (::waitpid(pid, nullptr, WNOHANG) == pid) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

struct Figures {
    std::vector<double> values;
    void report(benchmark::State& state, const std::string& name) const {
        if (values.empty()) return;
        auto v = values;
        std::sort(v.begin(), v.end());
        state.counters[name + "_min_ms"] = v.front();
        state.counters[name + "_median_ms"] = v[v.size() / 2];
        state.counters[name + "_max_ms"] = v.back();
    }
};

void BM_ProcessStartToChatsList(benchmark::State& state) {
    const int rooms = int(state.range(0));
    const bool keepCopy = !std::getenv("PC_START_NO_COPY");
    const fs::path made = homeWith(rooms);
    auto& server = host();
    std::string token;
    server.withState([&](devhost::State& st) {
        token = st.createSession(kUserId, std::string(kAccount)).token;
    });
    signInto(made / "home", token);
    const std::string api = "http://127.0.0.1:" + std::to_string(server.port());
    Figures up, listed, afterFirst;
    for (auto _ : state) {
        for (int r = 0; r < rounds(); ++r) {
            // A fresh copy of the home per round, with a live session.
            const fs::path run = homesRoot() / ("run-" + std::to_string(::getpid()));
            fs::remove_all(run);
            fs::copy(made / "home", run, fs::copy_options::recursive);
            if (!keepCopy) fs::remove(run / "Documents" / "RXMSG_Dir.list");
            const std::string sock = (run / "c.sock").string();
            auto app = spawn({PC_PHONECLIENT, "--headless", "--home", run.string(), "--api-host",
                              api, "--control", sock, "--web-engine", "fake"});
            if (app.pid < 0) {
                state.SkipWithError("phoneclient did not start");
                return;
            }
            std::optional<double> upMs;
            while (!upMs && msSince(app.started) < 60000) {
                if (control(sock, R"({"cmd":"pasteboard"})"))
                    upMs = msSince(app.started);
                else
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            auto found = control(
                sock, R"({"cmd":"wait","text":")" + newestText(rooms) + R"(","timeout":60})");
            const double listedMs = msSince(app.started);
            stop(app.pid);
            if (!upMs || !found || found->find("\"ok\":true") == std::string::npos) {
                std::fprintf(stderr, "start: %s (the home is kept in %s)\n",
                             found ? found->c_str() : "no answer", run.c_str());
                state.SkipWithError("the chats list did not show the newest room");
                return;
            }
            fs::remove_all(run);
            up.values.push_back(*upMs);
            listed.values.push_back(listedMs);
            afterFirst.values.push_back(listedMs - *upMs);
        }
    }
    up.report(state, "first_answer");
    listed.report(state, "chats_list");
    afterFirst.report(state, "list_after_first");
}
BENCHMARK(BM_ProcessStartToChatsList)
    ->Arg(10000)
    ->Arg(20000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void BM_ProcessHelp(benchmark::State& state) {
    Figures help;
    for (auto _ : state) {
        for (int r = 0; r < rounds(); ++r) {
            auto p = spawn({PC_PHONECLIENT, "--help"});
            int status = 0;
            ::waitpid(p.pid, &status, 0);
            help.values.push_back(msSince(p.started));
        }
    }
    help.report(state, "help");
}
BENCHMARK(BM_ProcessHelp)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
