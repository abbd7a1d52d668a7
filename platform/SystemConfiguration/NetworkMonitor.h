#pragma once
// The device's one network state behind every reachability target, and the
// test hook that forces it. The backend is chosen on first use from
// $PHONECLIENT_NETWORK (online, offline, wwan or auto; see
// SCNetworkReachability.h) and chosen again after a reset.
#include <cstdint>
#include <functional>
#include <memory>

#include "SystemConfiguration/SCNetworkReachability.h"

namespace platform {

enum class NetworkStatus { NotReachable = 0, ReachableViaWWAN = 1, ReachableViaWiFi = 2 };

// The flags a target reports in each state.
SCNetworkReachabilityFlags flagsForNetworkStatus(NetworkStatus status);

}  // namespace platform

namespace platform {
class Runtime;
}

namespace platform::detail {

class NetworkMonitor {
  public:
    using Listener = std::function<void(SCNetworkReachabilityFlags)>;

    static NetworkMonitor& instance();

    // The current flags; starts the backend on first use.
    SCNetworkReachabilityFlags flags();
    // `onChange` is called with the new flags whenever they change, on
    // whichever thread changed them (the caller of force() or the netlink
    // thread), never under the monitor's lock.
    uint64_t addListener(Listener onChange);
    void removeListener(uint64_t id);

    // Replaces the state (whatever the backend) until the next reset.
    void force(NetworkStatus status);
    // Stops the netlink thread, forgets listeners and the forced state; the
    // backend is chosen again from the environment on next use.
    void reset();

    // Called by the netlink backend with the state it sees.
    void backendSaw(SCNetworkReachabilityFlags flags);

    // The netlink thread ends before the runtime destroys what it uses.
    void stopWork() { reset(); }
    ~NetworkMonitor();

  private:
    friend class platform::Runtime;
    NetworkMonitor();
    void startLocked();
    void publish(SCNetworkReachabilityFlags flags);
    struct Impl;
    Impl& impl();
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform::detail

namespace platform::testing {

struct Network {
    // Forces the network state; scheduled targets hear of a change on the
    // next turn of the main run loop.
    static void set(NetworkStatus status);
};

}  // namespace platform::testing
