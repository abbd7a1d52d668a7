/*
 * Turns the system's reachability flags for the zero address into a status, keeps the latest one
 * and passes it to a block. startMonitoring() schedules a callback on the main run loop; a report
 * from the current target is stored in the shared State and then handed to the block. The callback
 * holds State weakly, so it does not keep the state of a destroyed manager alive. The getters read
 * the stored status and do not query the network.
 */
#include "Kits/HTTPClient/NetworkReachabilityManager.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include "Core/Runtime.h"
#include "Foundation/RunLoop/NSRunLoop.h"
#include "Kits/HTTPClient/ReachabilityStatus.h"

namespace kits {

// Reachable with ConnectionRequired alone gives NotReachable; adding ConnectionOnDemand makes it
// reachable, and adding InterventionRequired as well takes that back. IsWWAN is looked at only
// after this test, so it cannot make an unreachable target count as mobile.
NetworkReachabilityStatus networkReachabilityStatusForFlags(SCNetworkReachabilityFlags flags) {
    const bool reachable = flags & kSCNetworkReachabilityFlagsReachable;
    const bool needsConnection = flags & kSCNetworkReachabilityFlagsConnectionRequired;
    const bool connectsAutomatically = (flags & (kSCNetworkReachabilityFlagsConnectionOnDemand |
                                                 kSCNetworkReachabilityFlagsConnectionOnTraffic)) &&
                                       !(flags & kSCNetworkReachabilityFlagsInterventionRequired);
    if (!reachable || (needsConnection && !connectsAutomatically))
        return NetworkReachabilityStatus::NotReachable;
    if (flags & kSCNetworkReachabilityFlagsIsWWAN)
        return NetworkReachabilityStatus::ReachableViaWWAN;
    return NetworkReachabilityStatus::ReachableViaWiFi;
}

struct NetworkReachabilityManager::State {
    // Guards target, block and status, which the run loop's callback and callers on other threads
    // may touch at the same time.
    mutable std::mutex mutex;
    SCNetworkReachabilityRef target;
    StatusBlock block;
    // Unknown until the first report. stop() leaves the last status in place, so the getters still
    // return it after monitoring ends.
    NetworkReachabilityStatus status = NetworkReachabilityStatus::Unknown;

    void stop() {
        SCNetworkReachabilityRef old;
        {
            std::lock_guard lock(mutex);
            old = std::move(target);
        }
        // Unscheduled outside the lock; the target then never calls back.
        if (old)
            SCNetworkReachabilityUnscheduleFromRunLoop(old, NSRunLoop::mainRunLoop(),
                                                       NSRunLoopCommonModes);
    }
};

NetworkReachabilityManager::NetworkReachabilityManager() : state_(std::make_shared<State>()) {}

NetworkReachabilityManager::~NetworkReachabilityManager() {
    stopMonitoring();
}

NetworkReachabilityManager& NetworkReachabilityManager::sharedManager() {
    return platform::Runtime::current().slot<NetworkReachabilityManager>();
}

void NetworkReachabilityManager::startMonitoring() {
    stopMonitoring();

    sockaddr_in zero{};
    zero.sin_family = AF_INET;
    auto target =
        SCNetworkReachabilityCreateWithAddress(nullptr, reinterpret_cast<const sockaddr*>(&zero));
    // On failure the manager stays stopped, keeps its earlier status and does not call the block.
    if (!target) return;

    // The callback's info is the state, held weakly so that a report
    // outliving it does nothing. The target keeps its own copy (retain) and
    // frees it when done (release); this one is only the template.
    using WeakState = std::weak_ptr<State>;
    WeakState weak = state_;
    SCNetworkReachabilityContext context;
    context.info = &weak;
    context.retain = [](const void* info) -> const void* {
        return new WeakState(*static_cast<const WeakState*>(info));
    };
    context.release = [](const void* info) { delete static_cast<const WeakState*>(info); };
    // Both calls refuse only a null target or run loop, checked above.
    (void)SCNetworkReachabilitySetCallback(
        target,
        [](SCNetworkReachabilityRef from, SCNetworkReachabilityFlags flags, void* info) {
            // The strong pointer keeps State alive until this report is done, even if the manager
            // is destroyed meanwhile.
            auto state = static_cast<WeakState*>(info)->lock();
            if (!state) return;
            StatusBlock block;
            NetworkReachabilityStatus status = networkReachabilityStatusForFlags(flags);
            {
                std::lock_guard lock(state->mutex);
                if (state->target != from) return;  // a report of a stopped run
                state->status = status;
                // Copied under the lock but called after it, so the block may use the getters or
                // replace itself; with the mutex held, either would deadlock.
                block = state->block;
            }
            if (block) block(status);
        },
        &context);
    {
        // Stored before scheduling, because a report that came first would fail the comparison
        // with state->target and be lost.
        std::lock_guard lock(state_->mutex);
        state_->target = target;
    }
    (void)SCNetworkReachabilityScheduleWithRunLoop(target, NSRunLoop::mainRunLoop(),
                                                   NSRunLoopCommonModes);
}

void NetworkReachabilityManager::stopMonitoring() {
    state_->stop();
}

void NetworkReachabilityManager::setReachabilityStatusChangeBlock(StatusBlock block) {
    std::lock_guard lock(state_->mutex);
    state_->block = std::move(block);
}

NetworkReachabilityStatus NetworkReachabilityManager::networkReachabilityStatus() const {
    std::lock_guard lock(state_->mutex);
    return state_->status;
}

bool NetworkReachabilityManager::isReachable() const {
    // Unknown counts as not reachable, so this is false until the first report.
    return isReachableViaWWAN() || isReachableViaWiFi();
}

bool NetworkReachabilityManager::isReachableViaWWAN() const {
    return networkReachabilityStatus() == NetworkReachabilityStatus::ReachableViaWWAN;
}

bool NetworkReachabilityManager::isReachableViaWiFi() const {
    return networkReachabilityStatus() == NetworkReachabilityStatus::ReachableViaWiFi;
}

}  // namespace kits
