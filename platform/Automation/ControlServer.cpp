#include "Automation/ControlServer.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "Automation/ControlCommands.h"
#include "Dispatch/Dispatch.h"
#include "Foundation/NSPathUtilities.h"

namespace automation {
namespace {

// A line longer than this is not a command anyone typed: it is answered
// with an error and skipped, rather than buffered without end.
constexpr size_t kMaxLine = 1 << 20;

std::string systemError(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

// One client. The reader thread appends lines; the main queue runs them
// one at a time and writes the replies. The descriptor closes when the
// reader is done with it and no command of it is left.
struct Connection : std::enable_shared_from_this<Connection> {
    explicit Connection(int socket) : fd(socket) {}
    ~Connection() { ::close(fd); }

    // nullopt stands for a line too long to take.
    void add(std::optional<std::string> line) {
        std::lock_guard lock(mutex);
        lines.push_back(std::move(line));
        if (!running) {
            running = true;
            handOver();
        }
    }

  private:
    // Called with the mutex held, while `running`.
    void handOver() {
        dispatch_async(dispatch_get_main_queue(), [self = shared_from_this()] { self->runNext(); });
    }

    void runNext() {
        std::optional<std::string> line;
        {
            std::lock_guard lock(mutex);
            line = std::move(lines.front());
            lines.pop_front();
        }
        write((line ? runControlCommand(*line) : R"({"ok":false,"error":"line too long"})") +
              std::string("\n"));
        std::lock_guard lock(mutex);
        if (lines.empty())
            running = false;
        else
            handOver();
    }

    void write(const std::string& text) {
        size_t sent = 0;
        while (sent < text.size()) {
            const ssize_t n = ::send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return;  // the client went away
            sent += size_t(n);
        }
    }

    int fd;
    std::mutex mutex;
    std::deque<std::optional<std::string>> lines;
    bool running = false;
};

// What the reader keeps of a connection: the bytes of an unfinished line.
struct Reading {
    std::shared_ptr<Connection> connection;
    int fd;
    std::string partial;
    bool skipping = false;  // inside an overlong line, up to its newline
};

}  // namespace

struct ControlServer::Impl {
    std::string path;
    int listenFd = -1;
    int wakeFd = -1;
    std::atomic<bool> stopping{false};
    std::thread reader;

    ~Impl() {
        if (wakeFd >= 0) ::close(wakeFd);
        if (listenFd >= 0) ::close(listenFd);
    }

    void run() {
        std::vector<Reading> clients;
        while (!stopping.load()) {
            std::vector<pollfd> fds{{wakeFd, POLLIN, 0}, {listenFd, POLLIN, 0}};
            for (const auto& c : clients) fds.push_back({c.fd, POLLIN, 0});
            if (::poll(fds.data(), fds.size(), -1) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            if (stopping.load()) return;
            if (fds[1].revents & POLLIN) accept(clients);
            // Back to front, so erasing keeps the earlier indices.
            for (size_t i = fds.size(); i-- > 2;) {
                if (!fds[i].revents) continue;
                if (!read(clients[i - 2])) clients.erase(clients.begin() + long(i - 2));
            }
        }
    }

    void accept(std::vector<Reading>& clients) {
        const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) return;
        clients.push_back({std::make_shared<Connection>(fd), fd, {}, false});
    }

    // False at the end of the client's input.
    static bool read(Reading& client) {
        char buffer[4096];
        const ssize_t n = ::recv(client.fd, buffer, sizeof buffer, 0);
        if (n < 0) return errno == EINTR || errno == EAGAIN;
        if (n == 0) return false;
        for (ssize_t i = 0; i < n; ++i) {
            const char c = buffer[i];
            if (c == '\n') {
                if (!client.skipping) {
                    if (!client.partial.empty() && client.partial.back() == '\r')
                        client.partial.pop_back();
                    if (!client.partial.empty()) client.connection->add(std::move(client.partial));
                }
                client.partial.clear();
                client.skipping = false;
            } else if (!client.skipping) {
                client.partial += c;
                if (client.partial.size() > kMaxLine) {
                    client.partial.clear();
                    client.skipping = true;
                    client.connection->add(std::nullopt);
                }
            }
        }
        return true;
    }
};

ControlServer::ControlServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

std::unique_ptr<ControlServer> ControlServer::open(const std::string& requested,
                                                   std::string* error) {
    auto fail = [&](const std::string& message) -> std::unique_ptr<ControlServer> {
        if (error) *error = message;
        return nullptr;
    };
    std::string path = requested;
    if (path.empty()) {
        const std::string tmp = NSTemporaryDirectory();
        if (tmp.empty()) return fail("no sandbox home for the control socket");
        path = tmp + "control.sock";
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return fail("socket path too long: " + path);
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);

    struct stat existing {};
    if (::lstat(path.c_str(), &existing) == 0) {
        if (!S_ISSOCK(existing.st_mode)) return fail("not a socket, left alone: " + path);
        if (existing.st_uid != ::getuid()) return fail("socket of another user: " + path);
        ::unlink(path.c_str());
    }

    auto impl = std::make_unique<Impl>();
    impl->path = path;
    impl->listenFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (impl->listenFd < 0) return fail(systemError("socket"));
    if (::bind(impl->listenFd, reinterpret_cast<const sockaddr*>(&address), sizeof address) < 0)
        return fail(systemError("bind " + path));
    // Owner-only before anyone can connect: connections are refused until
    // listen().
    if (::chmod(path.c_str(), 0600) < 0) {
        const std::string message = systemError("chmod " + path);
        ::unlink(path.c_str());
        return fail(message);
    }
    if (::listen(impl->listenFd, 8) < 0) {
        const std::string message = systemError("listen " + path);
        ::unlink(path.c_str());
        return fail(message);
    }
    impl->wakeFd = ::eventfd(0, EFD_CLOEXEC);
    if (impl->wakeFd < 0) {
        const std::string message = systemError("eventfd");
        ::unlink(path.c_str());
        return fail(message);
    }
    Impl* raw = impl.get();
    impl->reader = std::thread([raw] { raw->run(); });
    return std::unique_ptr<ControlServer>(new ControlServer(std::move(impl)));
}

ControlServer::~ControlServer() {
    impl_->stopping.store(true);
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(impl_->wakeFd, &one, sizeof one);
    if (impl_->reader.joinable()) impl_->reader.join();
    ::unlink(impl_->path.c_str());
}

const std::string& ControlServer::path() const {
    return impl_->path;
}

}  // namespace automation
