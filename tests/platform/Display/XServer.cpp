#include "XServer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <sstream>

extern char** environ;

namespace displaytest {
namespace {

// Pointers into `argv`, which must outlive them.
std::vector<char*> cArgs(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    return args;
}

}  // namespace

bool onPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        const auto file = std::filesystem::path(dir) / name;
        if (!dir.empty() && ::access(file.c_str(), X_OK) == 0) return true;
    }
    return false;
}

int runProgram(const std::vector<std::string>& argv) {
    auto args = cArgs(argv);
    pid_t pid;
    if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return -1;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool XServer::start() {
    for (const char* tool : {"Xvfb", "xdotool", "xwd", "convert"}) {
        if (!onPath(tool)) {
            whyNot_ = std::string(tool) +
                      " is not installed (packages xvfb, xdotool, x11-apps, imagemagick: run "
                      "scripts/setup.sh)";
            return false;
        }
    }
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        whyNot_ = "no pipe for Xvfb's display number";
        return false;
    }
    // The write end goes to Xvfb as descriptor 3 (dup2 clears CLOEXEC).
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // Local connections only: no TCP port is opened. Keys never repeat: on a
    // busy machine the tools' key release can come late enough to look held.
    const std::vector<std::string> argv{"Xvfb",     "-displayfd",   "3",           "-screen",
                                        "0",        "1280x1024x24", "-nolisten",   "tcp",
                                        "-ardelay", "30000",        "-arinterval", "30000"};
    auto args = cArgs(argv);
    const int spawned = posix_spawnp(&pid_, "Xvfb", &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (spawned != 0) {
        ::close(fds[0]);
        pid_ = -1;
        whyNot_ = "Xvfb could not be started";
        return false;
    }
    // Xvfb writes the display number once it accepts clients.
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    for (;;) {
        if (::poll(&p, 1, 10000) <= 0) break;
        char c;
        const ssize_t n = ::read(fds[0], &c, 1);
        if (n <= 0 || c == '\n') break;
        number += c;
    }
    ::close(fds[0]);
    if (number.empty()) {
        stop();
        whyNot_ = "Xvfb did not come up";
        return false;
    }
    display_ = ":" + number;
    if (const char* old = std::getenv("DISPLAY")) {
        hadDisplay_ = true;
        savedDisplay_ = old;
    }
    ::setenv("DISPLAY", display_.c_str(), 1);
    // The GL driver of a virtual X server runs threads of its own (a
    // rasteriser per core and a shader-cache writer) in every program that
    // opens a window, and the leak checker's tracer, which stops every
    // thread at exit, now and then faulted among them. The driver is asked
    // to rasterise on the drawing thread and keep no cache: programs draw
    // the same, and the check still covers every allocation they make.
    ::setenv("LP_NUM_THREADS", "0", 1);
    ::setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
    return true;
}

void XServer::stop() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        int status;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
        if (hadDisplay_)
            ::setenv("DISPLAY", savedDisplay_.c_str(), 1);
        else
            ::unsetenv("DISPLAY");
    }
}

XServer::~XServer() {
    stop();
}

}  // namespace displaytest
