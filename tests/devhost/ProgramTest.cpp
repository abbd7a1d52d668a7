// The devhost program: announces its port, serves the default seed, stops on
// SIGTERM.
#include "devhost/DevhostFixture.h"

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

// Runs the devhost binary as a child process and judges it from outside: by its announcement line,
// its HTTP replies, its exit status and the dump it writes. spawn() starts the child with its
// stdout on a pipe, and Program owns both the process and the pipe. A test first reads the
// announcement to learn the port, then sends requests, then signals and reaps the child. POSIX
// leaves it to the program to declare environ, which is handed on to the child.
extern char** environ;

namespace devhost::testing {
namespace {

// Kills and reaps a child that is still running when a test ends early. Whoever has already waited
// for the child must set pid to -1, or the destructor would signal an id the system may have given
// to another process.
struct Program {
    pid_t pid = -1;
    FILE* out = nullptr;
    ~Program() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        if (out) std::fclose(out);
    }
};

// Takes args by value because argv points into these strings, which must live until posix_spawn()
// returns.
bool spawn(Program& p, std::vector<std::string> args) {
    int fds[2];
    if (::pipe(fds) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    // The argument array must end with a null pointer.
    argv.push_back(nullptr);
    int rc = posix_spawn(&p.pid, args[0].c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    // The parent's write end is closed by now; were it open, fgets() would never see end of file
    // if the child exits without printing.
    p.out = ::fdopen(fds[0], "r");
    return rc == 0 && p.out;
}

TEST(DevhostProgram, AnnouncesItsPortServesTheSeedAndStopsOnSigterm) {
    Program p;
    // Port 0 lets the system choose a free port, so the real one is known only from the
    // announcement.
    ASSERT_TRUE(spawn(
        p, {DEVHOST_PROGRAM, "--seed", DEVHOST_DEFAULT_SEED, "--port", "0", "--dev-controls"}));
    char line[128] = {};
    ASSERT_NE(std::fgets(line, sizeof line, p.out), nullptr);
    unsigned port = 0;
    // Starts at a value the program should not print, so 0 below must have been read from the
    // line.
    int tls = -1;
    ASSERT_EQ(std::sscanf(line, "DEVHOST_LISTENING port=%u tls=%d", &port, &tls), 2) << line;
    EXPECT_EQ(tls, 0);
    TestClient c(static_cast<uint16_t>(port));
    auto health = c.send("GET", "/__dev/health");
    EXPECT_EQ(Json::parse(health.body)["port"], port);
    auto session = Json::parse(c.send("POST", "/__dev/session", R"({"user_id":"10000001"})").body);
    auto profile = c.send("POST", "/api/srvc/v1/accountGet", R"({"d":{}})",
                          {{"Content-Type", "application/json"},
                           {"random", kRandom},
                           {"pAuthorization", session["token"].get<std::string>()}});
    EXPECT_EQ(Json::parse(profile.body)["d"]["zv_id"], "M000000001");

    ASSERT_EQ(::kill(p.pid, SIGTERM), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(p.pid, &status, 0), p.pid);
    // The child is reaped, so the destructor must leave this id alone.
    p.pid = -1;
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Covers a missing seed option, an unreadable seed file, a port above 65535 and the host 0.0.0.0.
TEST(DevhostProgram, RefusesBadArgumentsAndSeeds) {
    for (std::vector<std::string> args :
         {std::vector<std::string>{DEVHOST_PROGRAM},
          {DEVHOST_PROGRAM, "--seed", "/nonexistent.json"},
          {DEVHOST_PROGRAM, "--seed", DEVHOST_DEFAULT_SEED, "--port", "70000"},
          {DEVHOST_PROGRAM, "--seed", DEVHOST_DEFAULT_SEED, "--host", "0.0.0.0"}}) {
        Program p;
        ASSERT_TRUE(spawn(p, args));
        int status = 0;
        // Waits without a limit: a program that accepted the arguments and went on serving would
        // block the test here.
        ASSERT_EQ(::waitpid(p.pid, &status, 0), p.pid);
        p.pid = -1;
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0) << args.back();
    }
}

// A host stopped with --dump-on-exit and started again from its dump knows
// the sessions it handed out, so a client keeps its sign-in across the two;
// the dump holds digests and tokens and is the owner's alone.
TEST(DevhostProgram, DumpOnExitWritesASeedThatKeepsTheSessions) {
    // The process id in the name keeps test runs at the same time apart.
    const std::string file =
        ::testing::TempDir() + "devhost-dump-" + std::to_string(::getpid()) + ".json";
    // Clears a leftover file, so finding one later proves that this run wrote it.
    std::remove(file.c_str());
    // Returns 0 when no port was announced. It uses ADD_FAILURE because ASSERT macros cannot be
    // used in a lambda that returns a value; callers check for 0.
    auto start = [](Program& p, const std::string& seed, const std::string& dumpTo) {
        EXPECT_TRUE(spawn(p, {DEVHOST_PROGRAM, "--seed", seed, "--port", "0", "--dev-controls",
                              "--dump-on-exit", dumpTo}));
        char line[128] = {};
        unsigned port = 0;
        int tls = -1;
        if (!p.out || !std::fgets(line, sizeof line, p.out) ||
            std::sscanf(line, "DEVHOST_LISTENING port=%u tls=%d", &port, &tls) != 2)
            ADD_FAILURE() << "no announcement: " << line;
        return static_cast<uint16_t>(port);
    };
    auto stop = [](Program& p) {
        ASSERT_EQ(::kill(p.pid, SIGTERM), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(p.pid, &status, 0), p.pid);
        p.pid = -1;
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    };
    auto profile = [](uint16_t port, const std::string& token) {
        auto r = TestClient(port).send(
            "POST", "/api/srvc/v1/accountGet", R"({"d":{}})",
            {{"Content-Type", "application/json"}, {"random", kRandom}, {"pAuthorization", token}});
        return r.status;
    };

    std::string token;
    {
        Program p;
        const uint16_t port = start(p, DEVHOST_DEFAULT_SEED, file);
        ASSERT_NE(port, 0);
        auto session = Json::parse(
            TestClient(port).send("POST", "/__dev/session", R"({"user_id":"10000004"})").body);
        token = session.value("token", "");
        ASSERT_FALSE(token.empty());
        // The dump is written on exit, so the child has to be stopped and reaped before the file
        // is read.
        stop(p);
    }
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    // The mask keeps only the permission bits: read and write for the owner, nothing for others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    Json seed = Json::parse(text.str(), nullptr, false);
    ASSERT_FALSE(seed.is_discarded());
    State st;
    // Loads the dump in process first, so a broken dump shows its error here and not just as a
    // failed restart.
    auto error = st.load(seed);
    EXPECT_FALSE(error) << *error;
    EXPECT_NE(st.userByAccount("M000000004"), nullptr);

    // Started again from the dump (and dumping over it once more).
    Program again;
    const uint16_t port = start(again, file, file);
    ASSERT_NE(port, 0);
    EXPECT_EQ(profile(port, token), 200) << "the session outlived the restart";
    // An unknown token gets 401, which shows that the 200 above depends on the session kept in the
    // dump.
    EXPECT_EQ(profile(port, "0123456789abcdef0123456789abcdef"), 401);
    stop(again);
    std::remove(file.c_str());
}

}  // namespace
}  // namespace devhost::testing
