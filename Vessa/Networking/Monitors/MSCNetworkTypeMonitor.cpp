/*
 * Keeps one shared monitor that listens for reachability changes and translates reachability flags
 * into a network type. A load hook creates it early, and any earlier or later call to
 * sharedInstance() gets the same object. The system callback reaches the monitor through a
 * heap-allocated weak reference and posts a notification without the new type; observers ask the
 * monitor, which reads the flags afresh.
 */
#include "Vessa/Networking/Monitors/MSCNetworkTypeMonitor.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <mutex>

#include "Core/LoadHooks.h"
#include "Core/Runtime.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/RunLoop/NSRunLoop.h"
#include "Kits/Logging/LogFacade.h"
#include "Vessa/Networking/Monitors/VSARadioAccess.h"

namespace {

struct SharedNetworkTypeMonitor {
    std::mutex mutex;
    Ref<MSCNetworkTypeMonitor> monitor;
    // Stops deliveries when the holder goes away, even if someone else still owns a reference to
    // the monitor.
    ~SharedNetworkTypeMonitor() {
        if (monitor) monitor->stopMonitor();
    }
};

// The callback's context: a weak reference to the object that registered,
// so a delivery after it died does nothing and its kind can be checked.
using WeakBox = Weak<NSObject>;

// Frees the box that startMonitor() allocated; it is handed over as the context's release
// function.
void releaseBox(const void* info) {
    delete static_cast<const WeakBox*>(info);
}

void msc_reachabilityCallback(SCNetworkReachabilityRef, SCNetworkReachabilityFlags, void* info) {
    // lock() yields a strong reference, which keeps the monitor alive until the notification has
    // been posted.
    auto object = info ? static_cast<WeakBox*>(info)->lock() : nullptr;
    if (!object) return;
    auto monitor = std::dynamic_pointer_cast<MSCNetworkTypeMonitor>(object);
    if (!monitor) {
        LOG_WARNING("【info was wrong class in msc_reachabilityCallback】");
        return;
    }
    NSNotificationCenter::defaultCenter()->postNotificationName(kMSCNetworkTypeChangedNotification,
                                                                Ref<NSObject>(monitor));
}

Ref<NSRunLoop> creatingRunLoop() {
    auto loop = NSRunLoop::currentRunLoop();
    return loop ? loop : NSRunLoop::mainRunLoop();
}

}  // namespace

Ref<MSCNetworkTypeMonitor> MSCNetworkTypeMonitor::sharedInstance() {
    auto& s = platform::Runtime::current().slot<SharedNetworkTypeMonitor>();
    // The lock covers creation and start together, so threads racing on the first call get one
    // monitor, already started.
    std::lock_guard<std::mutex> guard(s.mutex);
    if (!s.monitor) {
        s.monitor = alloc<MSCNetworkTypeMonitor>();
        // Starting is a separate step after alloc because startMonitor() takes a weak reference to
        // the object, which needs an owner first.
        s.monitor->startMonitor();
    }
    return s.monitor;
}

void MSCNetworkTypeMonitor::installAtStartup() {
    static std::once_flag once;
    std::call_once(once, [] {
        platform::addLoadHook("MSCNetworkTypeMonitor", 0, [] { classInitialized("UIResponder"); });
    });
}

void MSCNetworkTypeMonitor::classInitialized(const std::string& className) {
    if (className != "UIResponder") return;
    LOG_INFO("class:%s -- initialize", className.c_str());
    sharedInstance();
}

MSCNetworkTypeMonitor::~MSCNetworkTypeMonitor() {
    stopMonitor();
    // Removing the callback of a live target cannot be refused.
    if (reachability_) (void)SCNetworkReachabilitySetCallback(reachability_, nullptr, nullptr);
}

void MSCNetworkTypeMonitor::startMonitor() {
    sockaddr_in zeroAddress{};
    zeroAddress.sin_family = AF_INET;
    reachability_ =
        SCNetworkReachabilityCreateWithAddress(nullptr, reinterpret_cast<sockaddr*>(&zeroAddress));
    // Without a target `scheduled_` stays false, so stopMonitor() does nothing and the current
    // type reads as none.
    if (!reachability_) return;
    SCNetworkReachabilityContext context;
    context.info = new WeakBox(weakFrom(static_cast<NSObject*>(this)));
    context.release = releaseBox;
    if (!SCNetworkReachabilitySetCallback(reachability_, msc_reachabilityCallback, &context)) {
        // Once the callback is accepted, the box belongs to the target and releaseBox frees it. A
        // refused callback leaves it with this method, which must delete it.
        delete static_cast<WeakBox*>(context.info);
        return;
    }
    scheduled_ = SCNetworkReachabilityScheduleWithRunLoop(reachability_, creatingRunLoop(),
                                                          "kCFRunLoopDefaultMode");
}

void MSCNetworkTypeMonitor::stopMonitor() {
    // Makes repeated stops harmless: the holder's destructor and the monitor's own both call this,
    // and the second call returns here.
    if (!reachability_ || !scheduled_) return;
    SCNetworkReachabilityUnscheduleFromRunLoop(reachability_, creatingRunLoop(),
                                               "kCFRunLoopDefaultMode");
    scheduled_ = false;
}

int MSCNetworkTypeMonitor::currentNetworkType() const {
    SCNetworkReachabilityFlags flags = 0;
    // A failed read gives the same answer as an unreachable network.
    if (!reachability_ || !SCNetworkReachabilityGetFlags(reachability_, &flags)) {
        return MSCNetworkTypeNone;
    }
    return networkTypeForFlags(flags);
}

// Reachable alone gives Wi-Fi (1). Reachable with ConnectionRequired gives none (0), unless
// OnDemand or OnTraffic is also set and InterventionRequired is not, which gives Wi-Fi again. The
// mobile flag overrides either outcome.
int MSCNetworkTypeMonitor::networkTypeForFlags(SCNetworkReachabilityFlags flags) {
    if (!(flags & kSCNetworkReachabilityFlagsReachable)) return MSCNetworkTypeNone;
    const bool connectionRequired = flags & kSCNetworkReachabilityFlagsConnectionRequired;
    int type = MSCNetworkTypeNone;
    if (!connectionRequired) type = MSCNetworkTypeWiFi;
    const bool automatic = (flags & kSCNetworkReachabilityFlagsConnectionOnDemand) ||
                           (flags & kSCNetworkReachabilityFlagsConnectionOnTraffic);
    if (automatic && !(flags & kSCNetworkReachabilityFlagsInterventionRequired)) {
        type = MSCNetworkTypeWiFi;
    }
    // Every path in this block returns, so the type worked out above counts only for non-mobile
    // networks.
    if (flags & kSCNetworkReachabilityFlagsIsWWAN) {
        auto technology = VSARadioAccess::currentTechnology();
        // An empty name names no technology.
        if (technology && !technology->empty()) {
            if (*technology == VSARadioTechnology::LTE) return MSCNetworkType4G;
            if (*technology == VSARadioTechnology::Edge ||
                *technology == VSARadioTechnology::GPRS) {
                return MSCNetworkType2G;
            }
            // Any technology name other than LTE, Edge and GPRS counts as 3G.
            return MSCNetworkType3G;
        }
        // With no technology name the flags must do: a transient connection is 2G if it still has
        // to be set up, otherwise 3G; a non-transient one stays of unknown generation.
        if (flags & kSCNetworkReachabilityFlagsTransientConnection) {
            return connectionRequired ? MSCNetworkType2G : MSCNetworkType3G;
        }
        return MSCNetworkTypeWWAN;
    }
    return type;
}
