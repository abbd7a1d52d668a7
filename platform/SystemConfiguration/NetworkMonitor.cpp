/*
 * Holds the one network state and tells listeners when it changes. The first reader, listener or
 * forced status starts the backend, which sets the flags from the environment and, in auto mode,
 * keeps a netlink watcher that reports through backendSaw. A change is stored under the mutex and
 * published after it is released, so the mutex is free while listeners run. Forcing a status shuts
 * the backend out until reset clears the state for a new start.
 */
#include "SystemConfiguration/NetworkMonitor.h"

#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Core/Runtime.h"
#include "Kits/Logging/LogFacade.h"
#include "SystemConfiguration/NetlinkRoutes.h"

namespace platform {

SCNetworkReachabilityFlags flagsForNetworkStatus(NetworkStatus status) {
    switch (status) {
        case NetworkStatus::ReachableViaWiFi:
            return kSCNetworkReachabilityFlagsReachable;
        case NetworkStatus::ReachableViaWWAN:
            return kSCNetworkReachabilityFlagsReachable | kSCNetworkReachabilityFlagsIsWWAN;
        case NetworkStatus::NotReachable:
            break;
    }
    return 0;
}

}  // namespace platform

namespace platform::detail {

struct NetworkMonitor::Impl {
    std::mutex mutex;
    bool started = false;
    bool forced = false;
    SCNetworkReachabilityFlags flags = 0;
    std::map<uint64_t, Listener> listeners;
    // Starts at 1, which leaves 0 free to mean no listener, and is not rewound by reset, so an old
    // id cannot remove a newer listener.
    uint64_t nextId = 1;
    std::unique_ptr<NetlinkRouteWatcher> watcher;
};

NetworkMonitor::NetworkMonitor() : impl_(std::make_unique<Impl>()) {}

NetworkMonitor::~NetworkMonitor() {
    reset();
}

NetworkMonitor::Impl& NetworkMonitor::impl() {
    return *impl_;
}

NetworkMonitor& NetworkMonitor::instance() {
    return platform::Runtime::current().slot<NetworkMonitor>();
}

// The caller must hold the mutex. An unset variable means online; an unknown value, even an empty
// one, also means online but logs a warning.
void NetworkMonitor::startLocked() {
    Impl& s = impl();
    s.started = true;
    const char* env = std::getenv("PHONECLIENT_NETWORK");
    std::string mode = env ? env : "online";
    if (mode == "offline") {
        s.flags = flagsForNetworkStatus(NetworkStatus::NotReachable);
    } else if (mode == "wwan") {
        s.flags = flagsForNetworkStatus(NetworkStatus::ReachableViaWWAN);
    } else if (mode == "auto") {
        auto hasRoute = netlinkHasDefaultRoute();
        auto watcher = std::make_unique<NetlinkRouteWatcher>();
        // The watcher's thread may report at once, but backendSaw then waits for the mutex held
        // here, so its newer reading lands after the initial flags below and is not overwritten by
        // them. When a later reading fails, nothing is reported and the last flags stay.
        if (!hasRoute || !watcher->start([this] {
                if (auto now = netlinkHasDefaultRoute())
                    backendSaw(flagsForNetworkStatus(*now ? NetworkStatus::ReachableViaWiFi
                                                          : NetworkStatus::NotReachable));
            })) {
            LOG_WARNING("netlink is not available; the network is reported as online");
            s.flags = flagsForNetworkStatus(NetworkStatus::ReachableViaWiFi);
            return;
        }
        s.flags = flagsForNetworkStatus(*hasRoute ? NetworkStatus::ReachableViaWiFi
                                                  : NetworkStatus::NotReachable);
        s.watcher = std::move(watcher);
    } else {
        if (mode != "online")
            LOG_WARNING(
                "PHONECLIENT_NETWORK=%s is not one of online, offline, wwan, auto; "
                "using online",
                mode.c_str());
        s.flags = flagsForNetworkStatus(NetworkStatus::ReachableViaWiFi);
    }
}

SCNetworkReachabilityFlags NetworkMonitor::flags() {
    Impl& s = impl();
    std::lock_guard lock(s.mutex);
    if (!s.started) startLocked();
    return s.flags;
}

uint64_t NetworkMonitor::addListener(Listener onChange) {
    Impl& s = impl();
    std::lock_guard lock(s.mutex);
    if (!s.started) startLocked();
    uint64_t id = s.nextId++;
    s.listeners.emplace(id, std::move(onChange));
    return id;
}

void NetworkMonitor::removeListener(uint64_t id) {
    Impl& s = impl();
    // Declared outside the locked block so that the listener, with whatever it captured, is
    // destroyed after the mutex is released.
    Listener dropped;
    {
        std::lock_guard lock(s.mutex);
        auto it = s.listeners.find(id);
        if (it == s.listeners.end()) return;
        dropped = std::move(it->second);
        s.listeners.erase(it);
    }
}

// Calls copies of the listeners. One removed after the copying can still be called, so a listener
// must tolerate a late call.
void NetworkMonitor::publish(SCNetworkReachabilityFlags flags) {
    Impl& s = impl();
    std::vector<Listener> targets;
    {
        std::lock_guard lock(s.mutex);
        for (auto& [id, fn] : s.listeners) targets.push_back(fn);
    }
    for (auto& fn : targets) fn(flags);
}

void NetworkMonitor::force(NetworkStatus status) {
    Impl& s = impl();
    SCNetworkReachabilityFlags now = flagsForNetworkStatus(status);
    std::unique_ptr<NetlinkRouteWatcher> watcher;
    bool changed;
    {
        std::lock_guard lock(s.mutex);
        // Started first even though the flags are about to be replaced: otherwise the next flags()
        // call would run startLocked and overwrite the forced state.
        if (!s.started) startLocked();
        s.forced = true;
        watcher = std::move(s.watcher);  // the kernel's view no longer matters
        // From online, forcing ReachableViaWWAN adds the IsWWAN bit and is published; forcing it
        // again finds equal flags and stays silent.
        changed = s.flags != now;
        s.flags = now;
    }
    if (watcher) watcher->stop();
    if (changed) publish(now);
}

void NetworkMonitor::backendSaw(SCNetworkReachabilityFlags flags) {
    Impl& s = impl();
    {
        std::lock_guard lock(s.mutex);
        if (s.forced || s.flags == flags) return;
        s.flags = flags;
    }
    publish(flags);
}

void NetworkMonitor::reset() {
    Impl& s = impl();
    std::unique_ptr<NetlinkRouteWatcher> watcher;
    std::map<uint64_t, Listener> listeners;
    {
        std::lock_guard lock(s.mutex);
        watcher = std::move(s.watcher);
        listeners.swap(s.listeners);
        s.started = false;
        s.forced = false;
        s.flags = 0;
    }
    // Joined outside the lock: the thread may be waiting for it.
    if (watcher) watcher->stop();
}

}  // namespace platform::detail

namespace platform::testing {

void Network::set(NetworkStatus status) {
    detail::NetworkMonitor::instance().force(status);
}

}  // namespace platform::testing
