#include "Automation/ControlServer.h"

#include <fcntl.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

#include "Automation/ControlCommands.h"
#include "Dispatch/Dispatch.h"
#include "Foundation/NSPathUtilities.h"

namespace automation {
namespace {

using Steady = std::chrono::steady_clock;

// A line longer than this is not a command anyone typed: it is answered
// with an error and skipped, rather than buffered without end.
constexpr size_t kMaxLine = 1 << 20;
// Commands of one client taken and not yet answered. A client that sends
// faster than the app answers gets an error for each line past these,
// rather than the app holding everything it sends.
constexpr size_t kMaxWaiting = 256;
constexpr size_t kMaxWaitingBytes = 4 << 20;
// Replies a client has left unread. A client that stops reading is cut
// off once this much waits for it: the app never blocks on it.
constexpr size_t kMaxUnread = 1 << 20;
// Accepting stops this long after a failure (out of descriptors): the
// connection stays in the backlog and an immediate retry would fail the
// same way, over and over.
constexpr auto kAcceptBackoff = std::chrono::milliseconds(100);
// How often a pending command (a wait) is looked at again while nothing
// else turns the main loop.
constexpr auto kPendingTick = std::chrono::milliseconds(20);

constexpr const char* kTooLong = R"({"ok":false,"error":"line too long"})";
constexpr const char* kRefused = R"({"ok":false,"error":"too many commands waiting"})";

std::string systemError(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

// One client. The socket thread owns the descriptor, reads commands and
// writes replies; the main thread runs the commands and queues the
// replies. The fields are under Hub::mutex.
struct Connection {
    explicit Connection(int socket) : fd(socket) {}
    const int fd;
    std::string out;     // replies not yet written
    size_t jobs = 0;     // jobs of it queued or running
    size_t waiting = 0;  // commands taken and not yet answered
    size_t waitingBytes = 0;
    // The run of refused lines at the tail of the queue, while it is open.
    std::shared_ptr<size_t> refusals;
    // Closed, or to be closed: its commands are skipped, its replies dropped.
    bool gone = false;

    // The socket thread's alone.
    std::string partial;      // an unfinished line
    bool skipping = false;    // inside an overlong line, up to its newline
    bool inputEnded = false;  // the client sent all it will (it may still read)
    uint32_t interest = 0;    // the events asked of epoll
};

struct Job {
    enum class Kind { Command, TooLong, Refused };
    std::shared_ptr<Connection> connection;
    Kind kind = Kind::Command;
    std::string line;
    std::shared_ptr<size_t> refusals;  // how many, for Refused
};

// What both threads share. Commands of every client run one at a time on
// the main queue, in the order their lines arrived; a command that waits
// (PendingCommand) keeps the others behind it but yields the main loop
// between its polls, so nothing runs nested inside it.
struct Hub : std::enable_shared_from_this<Hub> {
    std::mutex mutex;
    std::deque<Job> jobs;
    bool scheduled = false;  // a pump is posted to the main queue
    bool stopped = false;
    // When the socket thread should post a pump for the pending command.
    std::optional<Steady::time_point> tickAt;
    int wakeFd = -1;
    // Connections with new replies or newly gone, for the socket thread.
    std::vector<std::shared_ptr<Connection>> dirty;
    std::atomic<uint64_t> linesRead{0}, acceptErrors{0};

    // Main thread only.
    bool executing = false;
    std::unique_ptr<PendingCommand> pending;
    std::shared_ptr<Connection> pendingFor;
    size_t pendingBytes = 0;

    ~Hub() {
        if (wakeFd >= 0) ::close(wakeFd);
    }

    void wakeReader() const {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(wakeFd, &one, sizeof one);
    }

    // Under the mutex.
    void scheduleLocked() {
        if (scheduled || stopped) return;
        scheduled = true;
        dispatch_async(dispatch_get_main_queue(), [self = shared_from_this()] { self->pump(); });
    }

    // Socket thread: one line of a client (nullopt: a line too long).
    void take(const std::shared_ptr<Connection>& c, std::optional<std::string> line) {
        ++linesRead;
        std::lock_guard lock(mutex);
        if (c->gone || stopped) return;
        const size_t size = line ? line->size() : 0;
        if (c->waiting >= kMaxWaiting || c->waitingBytes + size > kMaxWaitingBytes) {
            if (c->refusals) {
                ++*c->refusals;
                return;
            }
            c->refusals = std::make_shared<size_t>(1);
            ++c->jobs;
            jobs.push_back({c, Job::Kind::Refused, {}, c->refusals});
        } else {
            // A later refusal answers after this line, in a run of its own.
            c->refusals.reset();
            ++c->jobs;
            ++c->waiting;
            c->waitingBytes += size;
            jobs.push_back({c, line ? Job::Kind::Command : Job::Kind::TooLong,
                            line ? std::move(*line) : std::string(), nullptr});
        }
        scheduleLocked();
    }

    // Under the mutex: queues one reply line for the socket thread.
    void answerLocked(const std::shared_ptr<Connection>& c, const std::string& text) {
        if (c->gone) return;
        if (c->out.empty() || c->out.size() > kMaxUnread) dirty.push_back(c);
        if (c->out.size() > kMaxUnread) {
            c->gone = true;  // it stopped reading: the socket thread closes it
            return;
        }
        c->out += text;
        c->out += '\n';
    }

    void finish(const std::shared_ptr<Connection>& c, size_t bytes, const std::string& reply) {
        {
            std::lock_guard lock(mutex);
            --c->jobs;
            --c->waiting;
            c->waitingBytes -= bytes;
            answerLocked(c, reply);
            if (c->jobs == 0) dirty.push_back(c);  // it may be done with
            if (!jobs.empty()) scheduleLocked();
        }
        wakeReader();
    }

    // Main thread: polls the pending command, or runs the next job.
    void pump() {
        {
            std::lock_guard lock(mutex);
            scheduled = false;
            if (stopped) jobs.clear();
        }
        // Posted while a command turns the loop (a gesture's pauses): that
        // command schedules the next when it ends.
        if (executing) return;
        if (pending) {
            bool gone;
            {
                std::lock_guard lock(mutex);
                gone = pendingFor->gone || stopped;
            }
            std::optional<std::string> reply = gone ? std::string() : pending->poll();
            if (!reply) {
                const auto at = std::min(pending->deadline(), Steady::now() + kPendingTick);
                {
                    std::lock_guard lock(mutex);
                    tickAt = at;
                }
                wakeReader();
                return;
            }
            pending.reset();
            finish(std::exchange(pendingFor, nullptr), std::exchange(pendingBytes, 0), *reply);
            return;
        }
        Job job;
        {
            std::lock_guard lock(mutex);
            while (!jobs.empty() && jobs.front().connection->gone) jobs.pop_front();
            if (jobs.empty()) return;
            job = std::move(jobs.front());
            jobs.pop_front();
            if (job.kind == Job::Kind::Refused) {
                // The run is closed: later refusals queue behind what is
                // queued now.
                if (job.connection->refusals == job.refusals) job.connection->refusals.reset();
                for (size_t i = 0; i < *job.refusals; ++i) answerLocked(job.connection, kRefused);
                if (--job.connection->jobs == 0) dirty.push_back(job.connection);
                if (!jobs.empty()) scheduleLocked();
            }
        }
        if (job.kind == Job::Kind::Refused) {
            wakeReader();
            return;
        }
        if (job.kind == Job::Kind::TooLong) {
            finish(job.connection, 0, kTooLong);
            return;
        }
        CommandStart start;
        {
            executing = true;
            struct Done {
                bool& flag;
                ~Done() { flag = false; }
            } done{executing};
            start = startControlCommand(job.line);
        }
        if (start.pending) {
            // It yields: polled again once the work queued now has run.
            pending = std::move(start.pending);
            pendingFor = job.connection;
            pendingBytes = job.line.size();
            std::lock_guard lock(mutex);
            scheduleLocked();
            return;
        }
        finish(job.connection, job.line.size(), start.reply);
    }
};

}  // namespace

struct ControlServer::Impl {
    std::string path;
    int listenFd = -1;
    std::shared_ptr<Hub> hub = std::make_shared<Hub>();
    std::atomic<bool> stopping{false};
    std::thread reader;
    // The socket thread's: its clients, and its epoll set.
    std::unordered_map<Connection*, std::shared_ptr<Connection>> clients;
    int epoll = -1;

    ~Impl() {
        if (listenFd >= 0) ::close(listenFd);
    }

    void run() {
        epoll = ::epoll_create1(EPOLL_CLOEXEC);
        if (epoll < 0) return;
        watch(hub->wakeFd, EPOLL_CTL_ADD, EPOLLIN, nullptr);
        watch(listenFd, EPOLL_CTL_ADD, EPOLLIN, &listenFd);
        std::optional<Steady::time_point> acceptPausedUntil;
        std::vector<epoll_event> events(256);
        while (!stopping.load()) {
            if (acceptPausedUntil && Steady::now() >= *acceptPausedUntil) {
                acceptPausedUntil.reset();
                watch(listenFd, EPOLL_CTL_ADD, EPOLLIN, &listenFd);
            }
            std::optional<Steady::time_point> wakeAt = acceptPausedUntil;
            {
                std::lock_guard lock(hub->mutex);
                if (hub->tickAt && (!wakeAt || *hub->tickAt < *wakeAt)) wakeAt = hub->tickAt;
            }
            int timeout = -1;
            if (wakeAt) {
                // Rounded up: waking early would only come round again.
                const auto left = std::max(Steady::duration::zero(), *wakeAt - Steady::now());
                timeout = int(std::chrono::ceil<std::chrono::milliseconds>(left).count());
            }
            const int n = ::epoll_wait(epoll, events.data(), int(events.size()), timeout);
            if (n < 0 && errno != EINTR) break;
            if (stopping.load()) break;
            for (int i = 0; i < std::max(n, 0); ++i) {
                void* tag = events[size_t(i)].data.ptr;
                if (!tag) {
                    uint64_t count;
                    [[maybe_unused]] const ssize_t r = ::read(hub->wakeFd, &count, sizeof count);
                } else if (tag == &listenFd) {
                    if (!accept()) {
                        acceptPausedUntil = Steady::now() + kAcceptBackoff;
                        watch(listenFd, EPOLL_CTL_DEL, 0, nullptr);
                    }
                } else {
                    service(static_cast<Connection*>(tag), events[size_t(i)].events);
                }
            }
            std::vector<std::shared_ptr<Connection>> dirty;
            {
                std::lock_guard lock(hub->mutex);
                dirty.swap(hub->dirty);
                if (hub->tickAt && Steady::now() >= *hub->tickAt) {
                    hub->tickAt.reset();
                    hub->scheduleLocked();
                }
            }
            for (const auto& c : dirty)
                if (clients.count(c.get())) service(c.get(), 0);
        }
        std::lock_guard lock(hub->mutex);
        for (auto& [raw, c] : clients) {
            c->gone = true;
            ::close(c->fd);
        }
        clients.clear();
        ::close(epoll);
    }

    void watch(int fd, int op, uint32_t events, void* tag) {
        epoll_event event{};
        event.events = events;
        event.data.ptr = tag;
        ::epoll_ctl(epoll, op, fd, &event);
    }

    // False when accepting must pause (out of descriptors, most likely).
    bool accept() {
        // A few at a time, so a flood of connections still lets the
        // clients already in be served.
        for (int i = 0; i < 64; ++i) {
            const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd >= 0) {
                auto c = std::make_shared<Connection>(fd);
                c->interest = EPOLLIN;
                watch(fd, EPOLL_CTL_ADD, c->interest, c.get());
                clients.emplace(c.get(), std::move(c));
                continue;
            }
            if (errno == EINTR || errno == ECONNABORTED) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) return true;
            ++hub->acceptErrors;
            return false;
        }
        return true;
    }

    // Reads, writes and settles one client after `events` (none: it has new
    // replies or is gone).
    void service(Connection* c, uint32_t events) {
        bool gone = false;
        if ((events & (EPOLLHUP | EPOLLERR)) && !(events & EPOLLIN)) gone = true;  // gone both ways
        if (!gone && (events & EPOLLIN) && !read(*c)) gone = true;
        if (events & EPOLLHUP) gone = true;
        std::lock_guard lock(hub->mutex);
        if (gone) c->gone = true;
        if (!c->gone && !c->out.empty()) write(*c);
        if (c->gone || (c->inputEnded && c->jobs == 0 && c->out.empty())) {
            c->gone = true;
            ::close(c->fd);  // leaves the epoll set with it
            clients.erase(c);
            return;
        }
        const uint32_t want =
            (c->inputEnded ? 0u : uint32_t(EPOLLIN)) | (c->out.empty() ? 0u : uint32_t(EPOLLOUT));
        if (want != c->interest) {
            c->interest = want;
            watch(c->fd, EPOLL_CTL_MOD, want, c);
        }
    }

    // False when the client is to be dropped.
    bool read(Connection& client) {
        char buffer[16384];
        const ssize_t n = ::recv(client.fd, buffer, sizeof buffer, 0);
        if (n < 0) return errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK;
        if (n == 0) {
            client.inputEnded = true;
            return true;
        }
        auto self = clients.at(&client);
        for (ssize_t i = 0; i < n; ++i) {
            const char c = buffer[i];
            if (c == '\n') {
                if (!client.skipping) {
                    if (!client.partial.empty() && client.partial.back() == '\r')
                        client.partial.pop_back();
                    if (!client.partial.empty()) hub->take(self, std::exchange(client.partial, {}));
                }
                client.partial.clear();
                client.skipping = false;
            } else if (!client.skipping) {
                client.partial += c;
                if (client.partial.size() > kMaxLine) {
                    client.partial.clear();
                    client.partial.shrink_to_fit();
                    client.skipping = true;
                    hub->take(self, std::nullopt);
                }
            }
        }
        return true;
    }

    // Under the mutex.
    void write(Connection& c) {
        const ssize_t n = ::send(c.fd, c.out.data(), c.out.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n > 0) {
            c.out.erase(0, size_t(n));
            if (c.out.empty()) c.out.shrink_to_fit();
        } else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            c.gone = true;  // the client went away
        }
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
    impl->listenFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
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
    if (::listen(impl->listenFd, 64) < 0) {
        const std::string message = systemError("listen " + path);
        ::unlink(path.c_str());
        return fail(message);
    }
    impl->hub->wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (impl->hub->wakeFd < 0) {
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
    impl_->hub->wakeReader();
    if (impl_->reader.joinable()) impl_->reader.join();
    {
        std::lock_guard lock(impl_->hub->mutex);
        impl_->hub->stopped = true;
        impl_->hub->jobs.clear();
        impl_->hub->tickAt.reset();
    }
    ::unlink(impl_->path.c_str());
}

const std::string& ControlServer::path() const {
    return impl_->path;
}

uint64_t ControlServer::linesRead() const {
    return impl_->hub->linesRead.load();
}

uint64_t ControlServer::acceptErrors() const {
    return impl_->hub->acceptErrors.load();
}

}  // namespace automation
