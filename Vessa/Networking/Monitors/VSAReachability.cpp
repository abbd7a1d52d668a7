/*
 * Wraps a system reachability target for one host and turns its callback into a notification on
 * the main run loop. startNotifier() installs the callback with a weak reference to the monitor
 * and then schedules the target; stopNotifier() undoes both. The notification carries the monitor
 * but no flags, so receivers query it, and each query reads the target's flags afresh.
 */
#include "Vessa/Networking/Monitors/VSAReachability.h"

#include "Foundation/NSNotificationCenter.h"
#include "Foundation/RunLoop/NSRunLoop.h"
#include "Kits/HTTPClient/ReachabilityStatus.h"
#include "Vessa/Networking/Monitors/VSARadioAccess.h"

namespace {

// The callback's context holds the monitor weakly, so a queued delivery
// after the monitor died does nothing.
using WeakBox = Weak<VSAReachability>;

// Passed as the context's release function, so the target frees the box made in startNotifier().
// The cast must name the type used with new.
void releaseBox(const void* info) {
    delete static_cast<const WeakBox*>(info);
}

void reachabilityChanged(SCNetworkReachabilityRef, SCNetworkReachabilityFlags, void* info) {
    if (!info) return;
    // The strong reference taken here keeps the monitor alive until the post returns.
    auto monitor = static_cast<WeakBox*>(info)->lock();
    if (!monitor) return;
    NSNotificationCenter::defaultCenter()->postNotificationName(kVSAReachabilityChangedNotification,
                                                                Ref<NSObject>(monitor));
}

}  // namespace

Ref<VSAReachability> VSAReachability::reachabilityWithHostName(const std::string& host) {
    auto target = SCNetworkReachabilityCreateWithName(nullptr, host.c_str());
    if (!target) return nullptr;
    auto monitor = alloc<VSAReachability>();
    monitor->target_ = std::move(target);
    return monitor;
}

VSAReachability::~VSAReachability() {
    stopNotifier();
}

bool VSAReachability::startNotifier() {
    if (!target_) return false;
    // A second start changes nothing and does not install another box.
    if (scheduled_) return true;
    SCNetworkReachabilityContext context;
    // The monitor owns the target that keeps this box; a strong reference in it would form a cycle
    // and the destructor would not run.
    context.info = new WeakBox(weakFrom(this));
    context.release = releaseBox;
    if (!SCNetworkReachabilitySetCallback(target_, reachabilityChanged, &context)) {
        // The callback was not installed, so the target will not release the box and it must be
        // freed here.
        delete static_cast<WeakBox*>(context.info);
        return false;
    }
    scheduled_ =
        SCNetworkReachabilityScheduleWithRunLoop(target_, NSRunLoop::mainRunLoop(), "default");
    return scheduled_;
}

void VSAReachability::stopNotifier() {
    if (!target_ || !scheduled_) return;
    // The run loop and mode must match those given when scheduling, or the target stays scheduled.
    SCNetworkReachabilityUnscheduleFromRunLoop(target_, NSRunLoop::mainRunLoop(), "default");
    // Removing the callback of a live target cannot be refused.
    (void)SCNetworkReachabilitySetCallback(target_, nullptr, nullptr);
    scheduled_ = false;
}

SCNetworkReachabilityFlags VSAReachability::flags() const {
    SCNetworkReachabilityFlags flags = 0;
    if (!SCNetworkReachabilityGetFlags(target_, &flags)) return 0;
    return flags;
}

// The results equal the offline, WWAN and Wi-Fi values of VSANetwrokStatus, which lets the network
// service store them directly. Any other classification becomes 0.
int VSAReachability::currentReachabilityStatus() const {
    switch (kits::networkReachabilityStatusForFlags(flags())) {
        case kits::NetworkReachabilityStatus::ReachableViaWWAN:
            return 1;
        case kits::NetworkReachabilityStatus::ReachableViaWiFi:
            return 2;
        default:
            return 0;
    }
}

bool VSAReachability::isReachable() const {
    return currentReachabilityStatus() != 0;
}
bool VSAReachability::isReachableViaWWAN() const {
    return currentReachabilityStatus() == 1;
}
bool VSAReachability::isReachableViaWiFi() const {
    return currentReachabilityStatus() == 2;
}

int VSAReachability::currentWWANtype() const {
    return VSARadioAccess::currentWWANtype();
}
