/*
 * Implements reachability targets as views of the one state in NetworkMonitor: targets differ in
 * their callback and scheduling, not in the host they were made for. Scheduling adds a monitor
 * listener, which posts each change to the main loop, where deliver checks that it is still
 * current and calls the callback. The listener and the queued posts hold weak references, so they
 * do not keep a target alive. The functions at the end check their arguments and pass on to the
 * target or the monitor.
 */
#include "SystemConfiguration/SCNetworkReachability.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <mutex>

#include "Foundation/RunLoop/MainLoop.h"
#include "Foundation/RunLoop/NSRunLoop.h"
#include "SystemConfiguration/NetworkMonitor.h"

namespace platform::detail {

// One target: its callback and whether (and in which scheduling) it is on
// the main run loop. Deliveries carry the scheduling's generation, so one
// queued before an unschedule never runs.
class ReachabilityTarget : public std::enable_shared_from_this<ReachabilityTarget> {
  public:
    // Unscheduling comes first to stop new posts; clearing the callback then releases the
    // context's info.
    ~ReachabilityTarget() {
        unschedule();
        setCallback(nullptr, nullptr);
    }

    // The old context is released after the new one is retained, so setting the same info again
    // cannot free it in between. A null callback also discards the context passed with it.
    void setCallback(SCNetworkReachabilityCallBack callback,
                     const SCNetworkReachabilityContext* context) {
        SCNetworkReachabilityContext old;
        {
            std::lock_guard lock(mutex_);
            old = context_;
            callback_ = callback;
            context_ = callback && context ? *context : SCNetworkReachabilityContext{};
            if (context_.retain && context_.info)
                context_.info = const_cast<void*>(context_.retain(context_.info));
        }
        if (old.release && old.info) old.release(old.info);
    }

    void schedule() {
        uint64_t generation;
        {
            std::lock_guard lock(mutex_);
            // A target already scheduled is left alone and gets no second initial report.
            if (listener_) return;
            // Each schedule and unschedule raises the number: scheduling gives 1, unscheduling 2,
            // scheduling again 3, so a delivery queued with 1 is dropped by deliver.
            generation = ++generation_;
            Weak<ReachabilityTarget> weak = weak_from_this();
            listener_ = NetworkMonitor::instance().addListener(
                [weak, generation](SCNetworkReachabilityFlags flags) {
                    post(weak, generation, flags);
                });
        }
        // The first report comes on the next turn. Read after the listener
        // is in place, so a change racing with this is reported after it.
        post(weak_from_this(), generation, NetworkMonitor::instance().flags());
    }

    void unschedule() {
        uint64_t listener;
        {
            std::lock_guard lock(mutex_);
            listener = listener_;
            listener_ = 0;
            ++generation_;
        }
        if (listener) NetworkMonitor::instance().removeListener(listener);
    }

  private:
    static void post(const Weak<ReachabilityTarget>& weak, uint64_t generation,
                     SCNetworkReachabilityFlags flags) {
        MainLoop::instance().post([weak, generation, flags] {
            if (auto self = weak.lock()) self->deliver(generation, flags);
        });
    }

    void deliver(uint64_t generation, SCNetworkReachabilityFlags flags) {
        SCNetworkReachabilityCallBack callback;
        void* info;
        {
            std::lock_guard lock(mutex_);
            if (!listener_ || generation != generation_) return;
            callback = callback_;
            info = context_.info;
        }
        // Called without mutex_, so the callback may unschedule the target or set another callback
        // without deadlock.
        if (callback) callback(shared_from_this(), flags, info);
    }

    std::mutex mutex_;
    SCNetworkReachabilityCallBack callback_ = nullptr;
    SCNetworkReachabilityContext context_;
    // The monitor's listener id; 0 means not scheduled, which works because ids start at 1.
    uint64_t listener_ = 0;
    uint64_t generation_ = 0;
};

}  // namespace platform::detail

using platform::detail::ReachabilityTarget;

// Just the address family matters: IPv4 and IPv6 are accepted, others give null, and the address
// itself is not kept.
SCNetworkReachabilityRef SCNetworkReachabilityCreateWithAddress(const void*,
                                                                const sockaddr* address) {
    if (!address) return nullptr;
    if (address->sa_family != AF_INET && address->sa_family != AF_INET6) return nullptr;
    return std::make_shared<ReachabilityTarget>();
}

SCNetworkReachabilityRef SCNetworkReachabilityCreateWithName(const void*, const char* nodename) {
    if (!nodename || !*nodename) return nullptr;
    return std::make_shared<ReachabilityTarget>();
}

bool SCNetworkReachabilityGetFlags(const SCNetworkReachabilityRef& target,
                                   SCNetworkReachabilityFlags* flags) {
    if (!target || !flags) return false;
    *flags = platform::detail::NetworkMonitor::instance().flags();
    return true;
}

bool SCNetworkReachabilitySetCallback(const SCNetworkReachabilityRef& target,
                                      SCNetworkReachabilityCallBack callback,
                                      const SCNetworkReachabilityContext* context) {
    if (!target) return false;
    target->setCallback(callback, context);
    return true;
}

// The run loop must be given but is not otherwise used, as deliveries go through MainLoop; the
// mode is ignored. A target already scheduled also gives true.
bool SCNetworkReachabilityScheduleWithRunLoop(const SCNetworkReachabilityRef& target,
                                              const Ref<NSRunLoop>& runLoop, std::string_view) {
    if (!target || !runLoop) return false;
    target->schedule();
    return true;
}

bool SCNetworkReachabilityUnscheduleFromRunLoop(const SCNetworkReachabilityRef& target,
                                                const Ref<NSRunLoop>& runLoop, std::string_view) {
    if (!target || !runLoop) return false;
    target->unschedule();
    return true;
}
