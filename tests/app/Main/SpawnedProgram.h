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

#include <string>
#include <vector>

extern char** environ;

namespace apptest {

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
    // Both pipes are drained meanwhile: a program that writes much at its
    // end (a sanitizer's report) would otherwise block on a full pipe and
    // never end.
    int wait() {
        int status = 0;
        for (;;) {
            const pid_t r = ::waitpid(pid_, &status, WNOHANG);
            if (r == pid_) break;
            if (r < 0) return -2;
            pollfd p[2] = {{outOpen_ ? out_ : -1, POLLIN, 0}, {errOpen_ ? err_ : -1, POLLIN, 0}};
            if (p[0].fd < 0 && p[1].fd < 0) {
                if (::waitpid(pid_, &status, 0) != pid_) return -2;
                break;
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
    // What it wrote to standard error, read to the end: only once it has
    // ended (or when its start failed), else this waits for the end.
    std::string errors() {
        std::string text = errText_;
        char buf[4096];
        ssize_t n;
        while (errOpen_ && (n = ::read(err_, buf, sizeof buf)) > 0) text.append(buf, size_t(n));
        errOpen_ = false;
        errText_ = text;
        return text;
    }
    pid_t pid() const { return pid_; }

  private:
    pid_t pid_ = -1;
    int out_ = -1, err_ = -1;
    bool outOpen_ = true, errOpen_ = true;
    std::string pending_, errText_;
};

}  // namespace apptest
