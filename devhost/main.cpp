// devhost: the local service host as a program.
//   devhost --seed FILE [--port N] [--tls-cert F --tls-key F [--client-ca F]
//           [--require-client-cert]] [--dev-controls] [--dump-on-exit FILE]
#include "devhost/Dump.h"
#include "devhost/Server.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>

namespace {
// The dump holds password digests and live session tokens: it is written
// for the owner alone, through a new file renamed over the old one, so a
// stop in the middle leaves the previous dump whole and a link planted at
// the temporary name is never followed.
bool writeDump(const std::string& path, const std::string& text) {
    const std::string temp = path + ".tmp";
    ::unlink(temp.c_str());
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += size_t(n);
    }
    const bool written = done == text.size() && ::fsync(fd) == 0;
    if (::close(fd) != 0 || !written || ::rename(temp.c_str(), path.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

int usage() {
    std::cerr << "usage: devhost --seed FILE [--port N] [--tls-cert F --tls-key F [--client-ca F]"
                 " [--require-client-cert]] [--dev-controls] [--dump-on-exit FILE]\n";
    return 2;
}
}  // namespace

int main(int argc, char** argv) {
    devhost::ServerOptions options;
    std::string seedPath, dumpPath;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&](std::string& into) {
            if (i + 1 >= argc) return false;
            into = argv[++i];
            return true;
        };
        std::string port;
        if (arg == "--seed") {
            if (!value(seedPath)) return usage();
        } else if (arg == "--port") {
            if (!value(port)) return usage();
            char* end = nullptr;
            long n = std::strtol(port.c_str(), &end, 10);
            if (*end != '\0' || n < 0 || n > 65535) return usage();
            options.port = static_cast<uint16_t>(n);
        } else if (arg == "--tls-cert") {
            if (!value(options.tlsCertFile)) return usage();
        } else if (arg == "--tls-key") {
            if (!value(options.tlsKeyFile)) return usage();
        } else if (arg == "--client-ca") {
            if (!value(options.clientCaFile)) return usage();
        } else if (arg == "--require-client-cert") {
            options.requireClientCert = true;
        } else if (arg == "--dump-on-exit") {
            if (!value(dumpPath)) return usage();
        } else if (arg == "--dev-controls") {
            options.controls = true;
        } else {
            return usage();
        }
    }
    if (seedPath.empty()) return usage();
    std::ifstream in(seedPath);
    if (!in) {
        std::cerr << "devhost: cannot read " << seedPath << "\n";
        return 1;
    }
    std::stringstream text;
    text << in.rdbuf();
    options.seed = devhost::Json::parse(text.str(), nullptr, false);
    // File paths inside the seed are relative to the seed file.
    options.seedDir = std::filesystem::absolute(seedPath).parent_path().string();
    if (options.seed.is_discarded()) {
        std::cerr << "devhost: " << seedPath << ": not valid JSON\n";
        return 1;
    }
    // SIGTERM and SIGINT are blocked before the server's threads start (they
    // inherit the mask) and taken only by sigwait below: a stop request can
    // neither land on another thread nor slip in before the wait.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::string error;
    auto server = devhost::Server::start(options, &error);
    if (!server) {
        std::cerr << "devhost: " << seedPath << ": " << error << "\n";
        return 1;
    }
    std::printf("DEVHOST_LISTENING port=%u tls=%d\n", server->port(), server->tls() ? 1 : 0);
    std::fflush(stdout);
    int received = 0;
    while (sigwait(&stopSignals, &received) != 0) {
    }
    int status = 0;
    if (!dumpPath.empty()) {
        // Taken on the server's thread while it still runs, so the state is
        // consistent; the file can be given back as --seed.
        devhost::Json dump;
        server->withState([&](devhost::State& st) { dump = devhost::dumpState(st); });
        if (!writeDump(dumpPath,
                       dump.dump(2, ' ', false, devhost::Json::error_handler_t::replace) + "\n")) {
            std::cerr << "devhost: cannot write " << dumpPath << "\n";
            status = 1;
        }
    }
    server->stop();
    return status;
}
