#pragma once
// A program under test started as a child process, its stdout and stderr on
// pipes: read line by line while it runs, waited for at the end, killed (by
// its own id) if a test leaves it running.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

extern char** environ;

namespace apptest {

class Program {
  public:
    ~Program() {
        // A test that stopped half-way leaves nothing it started running.
        killTree();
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
    // within `seconds`, however much else it wrote).
    std::string lineStartingWith(const std::string& prefix, int seconds = 60) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        for (;;) {
            size_t end;
            while ((end = pending_.find('\n')) == std::string::npos) {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now());
                if (left.count() <= 0) return {};
                pollfd p{out_, POLLIN, 0};
                if (::poll(&p, 1, int(left.count())) <= 0) return {};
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
    // Waits for the end, at most `seconds`; the exit status (-1 when killed
    // by a signal, kStuck when it did not end in time: then it and every
    // program it started are killed, and errors() says so). Both pipes are
    // drained meanwhile: a program that writes much at its end (a
    // sanitizer's report) would otherwise block on a full pipe and never end.
    static constexpr int kStuck = -3;
    int wait(int seconds = 90) {
        int status = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        for (;;) {
            const pid_t r = ::waitpid(pid_, &status, WNOHANG);
            if (r == pid_) break;
            if (r < 0) return -2;
            if (std::chrono::steady_clock::now() >= deadline) {
                errText_ += "\n[test] the program did not end within " + std::to_string(seconds) +
                            " s; killed with all it started\n";
                killTree();
                return kStuck;
            }
            pollfd p[2] = {{outOpen_ ? out_ : -1, POLLIN, 0}, {errOpen_ ? err_ : -1, POLLIN, 0}};
            if (p[0].fd < 0 && p[1].fd < 0) {
                ::usleep(20 * 1000);
                continue;
            }
            if (::poll(p, 2, 100) <= 0) continue;
            char buf[4096];
            if (p[0].revents != 0) {
                const ssize_t n = ::read(out_, buf, sizeof buf);
                if (n > 0)
                    pending_.append(buf, size_t(n));
                else
                    outOpen_ = false;
            }
            if (p[1].revents != 0) {
                const ssize_t n = ::read(err_, buf, sizeof buf);
                if (n > 0)
                    errText_.append(buf, size_t(n));
                else
                    errOpen_ = false;
            }
        }
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // What it wrote to standard error: to the end once it has ended (or
    // when its start failed). While it runs, or while a program it started
    // still holds the pipe, what came within `seconds` (a message that
    // waited for the end would never be shown).
    std::string errors(int seconds = 5) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        char buf[4096];
        while (errOpen_ && err_ >= 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                errText_ += "\n[test] (standard error still open; more may follow)\n";
                break;
            }
            pollfd p{err_, POLLIN, 0};
            if (::poll(&p, 1, int(left.count())) <= 0) continue;
            const ssize_t n = ::read(err_, buf, sizeof buf);
            if (n > 0)
                errText_.append(buf, size_t(n));
            else
                errOpen_ = false;
        }
        return errText_;
    }
    pid_t pid() const { return pid_; }

    // Kills the program and, first, every program it started (each by its
    // own id, found through /proc), then reaps it.
    void killTree() {
        if (pid_ <= 0) return;
        const std::vector<pid_t> tree = treeOf(pid_);
        for (auto it = tree.rbegin(); it != tree.rend(); ++it) ::kill(*it, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    // `root` and the programs it started, theirs too, parents first.
    static std::vector<pid_t> treeOf(pid_t root) {
        std::vector<pid_t> tree{root};
        for (size_t i = 0; i < tree.size(); ++i)
            for (pid_t child : childrenOf(tree[i])) tree.push_back(child);
        return tree;
    }

  private:
    static std::vector<pid_t> childrenOf(pid_t parent) {
        std::vector<pid_t> out;
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
            const std::string name = entry.path().filename();
            if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
            std::ifstream stat(entry.path() / "stat");
            std::string line;
            if (!std::getline(stat, line)) continue;
            // "pid (comm) state ppid …": the name may hold spaces and parentheses.
            const size_t close = line.rfind(')');
            if (close == std::string::npos) continue;
            std::istringstream rest(line.substr(close + 1));
            char state = 0;
            pid_t ppid = 0;
            if (rest >> state >> ppid && ppid == parent) out.push_back(pid_t(std::stoi(name)));
        }
        return out;
    }

    pid_t pid_ = -1;
    int out_ = -1, err_ = -1;
    bool outOpen_ = true, errOpen_ = true;
    std::string pending_, errText_;
};

}  // namespace apptest
