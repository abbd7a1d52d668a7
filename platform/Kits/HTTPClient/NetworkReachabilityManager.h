#pragma once
// Watches whether the device can reach the network at all (the zero
// address), over the platform's reachability stand-in. Status changes are
// delivered on the main thread: once soon after monitoring starts, then at
// every change.
#include <functional>
#include <memory>
#include <mutex>

namespace platform {
class Runtime;
}

namespace kits {

enum class NetworkReachabilityStatus : int {
    Unknown = -1,
    NotReachable = 0,
    ReachableViaWWAN = 1,
    ReachableViaWiFi = 2,
};

class NetworkReachabilityManager {
  public:
    using StatusBlock = std::function<void(NetworkReachabilityStatus)>;

    static NetworkReachabilityManager& sharedManager();

    // Starting while monitoring first stops, then starts afresh.
    void startMonitoring();
    void stopMonitoring();
    // Replaces the one status-change block (nullptr removes it).
    void setReachabilityStatusChangeBlock(StatusBlock block);

    NetworkReachabilityStatus networkReachabilityStatus() const;
    bool isReachable() const;
    bool isReachableViaWWAN() const;
    bool isReachableViaWiFi() const;

    ~NetworkReachabilityManager();

  private:
    friend class platform::Runtime;
    NetworkReachabilityManager();
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace kits
