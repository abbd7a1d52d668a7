#pragma once
// The real network state on Linux: the kernel's routing table, read and
// watched over a netlink socket. A default route (IPv4 or IPv6, on any
// interface) means the network is reachable.
#include <functional>
#include <memory>
#include <optional>

namespace platform::detail {

// Whether the main routing table holds a usable default route; nullopt when
// netlink cannot be used here.
std::optional<bool> netlinkHasDefaultRoute();

// Watches route and link changes on its own thread and calls `onChange`
// there after each burst of messages.
class NetlinkRouteWatcher {
  public:
    NetlinkRouteWatcher();
    ~NetlinkRouteWatcher();
    NetlinkRouteWatcher(const NetlinkRouteWatcher&) = delete;
    NetlinkRouteWatcher& operator=(const NetlinkRouteWatcher&) = delete;

    // False when the socket cannot be opened; then nothing runs.
    [[nodiscard]] bool start(std::function<void()> onChange);
    // Joins the thread; safe to call more than once.
    void stop();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform::detail
