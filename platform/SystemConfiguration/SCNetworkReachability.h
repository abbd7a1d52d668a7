#pragma once
// Whether a host or address can be reached, with the platform's C names.
// Every target reports the device's one network state: reachable over Wi-Fi
// (wired counts as Wi-Fi), reachable over the mobile network, or not at all.
// Where that state comes from is chosen once per process (per test) by
// $PHONECLIENT_NETWORK:
//   online (default)  always reachable over Wi-Fi
//   offline           never reachable
//   wwan              always reachable over the mobile network
//   auto              reachable while the kernel has a default route (netlink)
// platform::testing::Network::set() forces a state at any time.
//
// Callbacks run on the main run loop: a scheduled target gets its current
// flags on the first turn after scheduling, then the new flags at every
// change.
#include <cstdint>
#include <memory>
#include <string>

#include "Core/NSObject.h"

struct sockaddr;
class NSRunLoop;

using SCNetworkReachabilityFlags = uint32_t;
inline constexpr SCNetworkReachabilityFlags kSCNetworkReachabilityFlagsTransientConnection = 1u
                                                                                             << 0;
inline constexpr SCNetworkReachabilityFlags kSCNetworkReachabilityFlagsReachable = 1u << 1;
inline constexpr SCNetworkReachabilityFlags kSCNetworkReachabilityFlagsConnectionRequired = 1u << 2;
inline constexpr SCNetworkReachabilityFlags kSCNetworkReachabilityFlagsConnectionOnTraffic = 1u
                                                                                             << 3;
inline constexpr SCNetworkReachabilityFlags kSCNetworkReachabilityFlagsInterventionRequired = 1u
                                                                                              << 4;
inline constexpr SCNetworkReachabilityFlags kSCNetworkReachabilityFlagsConnectionOnDemand = 1u << 5;
inline constexpr SCNetworkReachabilityFlags kSCNetworkReachabilityFlagsIsLocalAddress = 1u << 16;
inline constexpr SCNetworkReachabilityFlags kSCNetworkReachabilityFlagsIsDirect = 1u << 17;
inline constexpr SCNetworkReachabilityFlags kSCNetworkReachabilityFlagsIsWWAN = 1u << 18;
inline constexpr SCNetworkReachabilityFlags kSCNetworkReachabilityFlagsConnectionAutomatic =
    kSCNetworkReachabilityFlagsConnectionOnTraffic;

namespace platform::detail {
class ReachabilityTarget;
}
using SCNetworkReachabilityRef = std::shared_ptr<platform::detail::ReachabilityTarget>;

using SCNetworkReachabilityCallBack = void (*)(SCNetworkReachabilityRef target,
                                               SCNetworkReachabilityFlags flags, void* info);

// `info` is handed to the callback. When `retain` is set it is called on
// `info` as the callback is set, and `release` when the target lets go of it
// (another callback set, or the target destroyed).
struct SCNetworkReachabilityContext {
    int64_t version = 0;
    void* info = nullptr;
    const void* (*retain)(const void* info) = nullptr;
    void (*release)(const void* info) = nullptr;
    std::string (*copyDescription)(const void* info) = nullptr;
};

// A target for an address (the zero address asks about the network as a
// whole). nullptr for a null address or one that is neither IPv4 nor IPv6.
// The allocator argument exists for the platform's signature and is ignored.
SCNetworkReachabilityRef SCNetworkReachabilityCreateWithAddress(const void* allocator,
                                                                const sockaddr* address);
// A target for a host name. nullptr for a null or empty name.
SCNetworkReachabilityRef SCNetworkReachabilityCreateWithName(const void* allocator,
                                                             const char* nodename);

// The current flags. False (flags untouched) for a null target or flags.
[[nodiscard]] bool SCNetworkReachabilityGetFlags(const SCNetworkReachabilityRef& target,
                                                 SCNetworkReachabilityFlags* flags);
// Sets (or with a null callback removes) the one callback. False for a null target.
[[nodiscard]] bool SCNetworkReachabilitySetCallback(const SCNetworkReachabilityRef& target,
                                                    SCNetworkReachabilityCallBack callback,
                                                    const SCNetworkReachabilityContext* context);
// Only the main run loop exists; any mode is accepted. Scheduling an already
// scheduled target changes nothing. False for a null target or run loop.
[[nodiscard]] bool SCNetworkReachabilityScheduleWithRunLoop(const SCNetworkReachabilityRef& target,
                                                            const Ref<NSRunLoop>& runLoop,
                                                            std::string_view runLoopMode);
// After this no callback of the target runs, including one already queued.
bool SCNetworkReachabilityUnscheduleFromRunLoop(const SCNetworkReachabilityRef& target,
                                                const Ref<NSRunLoop>& runLoop,
                                                std::string_view runLoopMode);
