/*
 * Reads the kernel's routing table and watches it for changes through NETLINK_ROUTE sockets. The
 * one-shot query sends a dump request and scans the replies for a default route, while the watcher
 * joins multicast groups and runs a thread that sleeps in poll until a message or a stop request
 * comes. The watcher passes on no message contents, so its callback has to query the table again.
 * The thread is joined before its descriptors are closed.
 */
#include "SystemConfiguration/NetlinkRoutes.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>
#include <vector>

namespace platform::detail {
namespace {

// Owns one descriptor and closes it once; -1 means none. Copying is deleted because a second owner
// would close a number that may by then belong to something else.
class Fd {
  public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { close(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    void reset(int fd) {
        close();
        fd_ = fd;
    }
    void close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

  private:
    int fd_;
};

int openRouteSocket(unsigned groups) {
    int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd < 0) return -1;
    sockaddr_nl addr{};
    addr.nl_family = AF_NETLINK;
    addr.nl_groups = groups;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// A route counts when it is a unicast route to everything (prefix length 0)
// in the main table.
bool isDefaultRoute(const nlmsghdr* h) {
    const auto* rt = static_cast<const rtmsg*>(NLMSG_DATA(h));
    if (h->nlmsg_len < NLMSG_LENGTH(sizeof(rtmsg))) return false;
    if (rt->rtm_dst_len != 0 || rt->rtm_type != RTN_UNICAST) return false;
    // rtm_table is a single byte, so table numbers above 255 arrive in the RTA_TABLE attribute,
    // which overrides it: a route in table 1000 is judged by 1000, not by what fits the byte.
    unsigned table = rt->rtm_table;
    int len = static_cast<int>(RTM_PAYLOAD(h));
    for (const rtattr* a = RTM_RTA(rt); RTA_OK(a, len); a = RTA_NEXT(a, len)) {
        if (a->rta_type == RTA_TABLE && RTA_PAYLOAD(a) >= sizeof(uint32_t)) {
            uint32_t t;
            std::memcpy(&t, RTA_DATA(a), sizeof t);
            table = t;
        }
    }
    return table == RT_TABLE_MAIN;
}

}  // namespace

std::optional<bool> netlinkHasDefaultRoute() {
    Fd fd(openRouteSocket(0));
    if (!fd.valid()) return std::nullopt;
    timeval tv{2, 0};  // a dump answers at once; never hang on a broken kernel
    ::setsockopt(fd.get(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);

    struct {
        nlmsghdr h;
        rtmsg r;
    } req{};
    // The length covers header and body: 16 + 12 = 28 bytes.
    req.h.nlmsg_len = NLMSG_LENGTH(sizeof(rtmsg));
    req.h.nlmsg_type = RTM_GETROUTE;
    req.h.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    req.h.nlmsg_seq = 1;
    req.r.rtm_family = AF_UNSPEC;
    if (::send(fd.get(), &req, req.h.nlmsg_len, 0) < 0) return std::nullopt;

    std::vector<char> buf(32768);
    bool found = false;
    // A dump may span several datagrams, so the result waits for NLMSG_DONE. An error or the
    // two-second timeout gives nullopt even if a route was already seen.
    for (;;) {
        ssize_t n = ::recv(fd.get(), buf.data(), buf.size(), 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        if (n == 0) return std::nullopt;
        int len = static_cast<int>(n);
        for (auto* h = reinterpret_cast<nlmsghdr*>(buf.data()); NLMSG_OK(h, len);
             h = NLMSG_NEXT(h, len)) {
            if (h->nlmsg_type == NLMSG_DONE) return found;
            if (h->nlmsg_type == NLMSG_ERROR) return std::nullopt;
            if (h->nlmsg_type == RTM_NEWROUTE && isDefaultRoute(h)) found = true;
        }
    }
}

struct NetlinkRouteWatcher::Impl {
    Fd sock;
    Fd wake;
    std::thread thread;
};

NetlinkRouteWatcher::NetlinkRouteWatcher() = default;
NetlinkRouteWatcher::~NetlinkRouteWatcher() {
    stop();
}

bool NetlinkRouteWatcher::start(std::function<void()> onChange) {
    stop();
    auto impl = std::make_unique<Impl>();
    impl->sock.reset(openRouteSocket(RTMGRP_LINK | RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE));
    if (!impl->sock.valid()) return false;
    impl->wake.reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!impl->wake.valid()) return false;
    int sock = impl->sock.get();
    int wake = impl->wake.get();
    // The thread gets the plain descriptor numbers rather than impl, whose ownership moves to
    // impl_ below; they stay open until stop has joined it.
    impl->thread = std::thread([sock, wake, onChange = std::move(onChange)] {
        std::vector<char> buf(16384);
        for (;;) {
            pollfd fds[2] = {{sock, POLLIN, 0}, {wake, POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            // Looked at before the route socket, so a stop request wins over pending route
            // messages and onChange is not called again.
            if (fds[1].revents) return;
            if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) return;
            // Drain the burst, then look at the table once.
            while (::recv(sock, buf.data(), buf.size(), MSG_DONTWAIT) > 0) {
            }
            onChange();
        }
    });
    impl_ = std::move(impl);
    return true;
}

void NetlinkRouteWatcher::stop() {
    if (!impl_) return;
    // An eventfd write takes 8 bytes. The count is never read back, so wake stays readable and a
    // stop sent while onChange runs is seen at the next poll.
    uint64_t one = 1;
    [[maybe_unused]] ssize_t w = ::write(impl_->wake.get(), &one, sizeof one);
    if (impl_->thread.joinable()) impl_->thread.join();
    impl_.reset();
}

}  // namespace platform::detail
