/*
 * Keeps a cached view of the network by listening to a reachability monitor and reading it again
 * at each notification. start() registers the service's observer and then starts the monitor. Each
 * notification reaches changed(), which moves the current values to the previous ones, reads new
 * ones and rebuilds the text. Blocks given to observe() hang on the same monitor, so they depend
 * on its notifier running, while status() reads the present state without the cache.
 */
#include "Vessa/Networking/Monitors/VSANetworkService.h"

#include <mutex>

#include "Core/Runtime.h"
#include "Kits/Logging/LogFacade.h"
#include "Vessa/Networking/Monitors/VSAReachability.h"
#include "Vessa/VSAKeyValueObserver/VSANotificationObserver.h"

namespace {

struct SharedNetworkService {
    std::mutex mutex;
    Ref<VSANetworkService> service;
    // Others may still hold the service when the slot goes, so it is stopped explicitly instead of
    // relying on its destructor.
    ~SharedNetworkService() {
        if (service) service->stop();
    }
};

int statusOf(const Ref<VSAReachability>& monitor) {
    return monitor ? monitor->currentReachabilityStatus() : VSANetwrokStatusOffline;
}

// The pointer leads into the argument's own string, so it must be used before that optional dies.
const char* nameOr(const std::optional<std::string>& name) {
    return name ? name->c_str() : "(null)";
}

}  // namespace

Ref<VSANetworkService> VSANetworkService::shared() {
    auto& s = platform::Runtime::current().slot<SharedNetworkService>();
    // The lock spans both the test and the creation, so two threads asking first cannot make two
    // services.
    std::lock_guard<std::mutex> guard(s.mutex);
    if (!s.service) s.service = alloc<VSANetworkService>();
    return s.service;
}

VSANetworkService::VSANetworkService()
    : reachabiltiyX_(VSAReachability::reachabilityWithHostName(kVSANetworkServiceHost)) {
    status_ = statusOf(reachabiltiyX_);
}

VSANetworkService::~VSANetworkService() {
    if (observer_) observer_->dispose();
    for (auto& observer : observers_) observer->dispose();
}

void VSANetworkService::start() {
    if (!reachabiltiyX_) return;
    // A repeated start replaces the observer. With two, one change would run changed() twice and
    // the second run would make the previous status equal the new one.
    if (observer_) observer_->dispose();
    // The service owns the observer and the observer owns the block, so a strong reference here
    // would keep the service alive forever.
    Weak<VSANetworkService> weakSelf = weakFrom(this);
    observer_ = VSANotificationObserver::observerWithName(
        kVSAReachabilityChangedNotification, reachabiltiyX_,
        [weakSelf](const NSNotification& note) {
            auto self = weakSelf.lock();
            if (!self) return;
            self->changed(std::dynamic_pointer_cast<VSAReachability>(note.objectRef()));
        });
    if (!reachabiltiyX_->startNotifier()) LOG_WARNING("network changes are not being watched");
}

void VSANetworkService::stop() {
    if (observer_) {
        observer_->dispose();
        observer_.reset();
    }
    if (reachabiltiyX_) reachabiltiyX_->stopNotifier();
}

void VSANetworkService::changed(const Ref<VSAReachability>& monitor) {
    if (!monitor) return;
    // The old values must be saved before the reads below: Wi-Fi to offline leaves previous 2 and
    // status 0.
    previousStatus_ = status_;
    previousAccessType_ = accessType_;
    status_ = monitor->currentReachabilityStatus();
    accessType_ = monitor->currentWWANtype();
    updateNetworkType();
    LOG_INFO("network:%s->%s %s->%s", nameOr(VSANetwrokStatusStringify(previousStatus_)),
             nameOr(VSANetwrokStatusStringify(status_)),
             nameOr(VSAWWANAccessStringify(previousAccessType_)),
             nameOr(VSAWWANAccessStringify(accessType_)));
}

Ref<VSANotificationObserver> VSANetworkService::observe(StatusBlock block) {
    auto observer = VSANotificationObserver::observerWithName(
        kVSAReachabilityChangedNotification, reachabiltiyX_,
        [block = std::move(block)](const NSNotification& note) {
            auto monitor = std::dynamic_pointer_cast<VSAReachability>(note.objectRef());
            if (!monitor || !block) return;
            block(monitor->currentReachabilityStatus(), monitor->currentWWANtype());
        });
    // Held here too, so the block goes on being called when the caller drops the result.
    observers_.push_back(observer);
    return observer;
}

void VSANetworkService::status(const StatusBlock& block) const {
    if (!block) return;
    block(statusOf(reachabiltiyX_), VSARadioAccess::currentWWANtype());
}

void VSANetworkService::updateNetworkType() {
    switch (status_) {
        case VSANetwrokStatusUnknown:
            networkType_.clear();
            return;
        case VSANetwrokStatusOffline:
            networkType_ = "offline";
            return;
        case VSANetwrokStatusWiFi:
            networkType_ = "wifi";
            return;
        case VSANetwrokStatusWWAN:
            // The access type counts only on a mobile network: status 1 with access type 1 gives
            // "3g", while status 2 gives "wifi" whatever the radio says.
            switch (accessType_) {
                case VSAWWANAccessUnknown:
                    networkType_ = "wwan";
                    return;
                case VSAWWANAccess4G:
                    networkType_ = "4g";
                    return;
                case VSAWWANAccess3G:
                    networkType_ = "3g";
                    return;
                case VSAWWANAccess2G:
                    networkType_ = "2g";
                    return;
                default:
                    return;
            }
        default:
            return;
    }
}
