/*
 * Serves one location request at a time through a shared object. getLocation stores the
 * completion, sets up a platform manager if none is running and starts updates. The delegate
 * callbacks for a position or a failure both end in finish(), which stops the updates, drops the
 * manager and answers the completion. The next request therefore begins with a new manager.
 */
#include "Vessa/Location/VSALocation.h"

#include <cstdlib>
#include <mutex>

#include "Core/Runtime.h"
#include "Device/DeviceInfo.h"

namespace {

constexpr const char* kErrorDomain = "CoordinateGetter";
constexpr int64_t kServicesDisabled = 159;
constexpr double kDistanceFilterMeters = 1000;

}  // namespace

Ref<VSALocation> VSALocation::shared() {
    struct SharedLocation {
        std::mutex mutex;
        Ref<VSALocation> instance;
    };
    auto& s = platform::Runtime::current().slot<SharedLocation>();
    // The lock covers creating the instance and copying the reference, not the later use of the
    // object.
    std::lock_guard lock(s.mutex);
    if (!s.instance) s.instance = alloc<VSALocation>();
    return s.instance;
}

void VSALocation::getLocation(Completion completion) {
    // A completion still pending is overwritten and never called.
    completion_ = completion;
    if (!CLLocationManager::locationServicesEnabled()) {
        // Answered here and now, so it is not kept: an update of a request
        // still running would otherwise answer it a second time.
        completion_ = nullptr;
        NSError error = NSError::make(kErrorDomain, kServicesDisabled);
        error.userInfo = {{"detail", "locationServicesDisabled!"}};
        if (completion) completion(CLLocation{}, error);
        return;
    }
    // A manager left from a running request is reused with its settings.
    if (!manager_) {
        manager_ = alloc<CLLocationManager>();
        // shared_from_this needs this object to be owned by a Ref already, as shared() ensures.
        manager_->setDelegate(std::static_pointer_cast<VSALocation>(shared_from_this()));
        manager_->setDesiredAccuracy(kCLLocationAccuracyBest);
        manager_->setDistanceFilter(kDistanceFilterMeters);
        // strtod reads just the leading number: "10.3.1" counts as 10.3.
        if (std::strtod(platform::DeviceInfo::systemVersion().c_str(), nullptr) > 8.0)
            manager_->requestWhenInUseAuthorization();
    }
    manager_->startUpdatingLocation();
}

void VSALocation::finish(CLLocationManager& from, const CLLocation& location,
                         const std::optional<NSError>& error, int64_t state) {
    // The reporting manager is stopped as well, since manager_ may already be empty or a different
    // one.
    from.stopUpdatingLocation();
    if (manager_) manager_->stopUpdatingLocation();
    manager_.reset();
    // Taken out before the call, so a completion that asks again keeps its
    // new request.
    Completion completion = std::move(completion_);
    completion_ = nullptr;
    if (completion) completion(location, error);
    // Set after the completion has run, so a completion that reads state() still sees the previous
    // value.
    state_ = state;
}

void VSALocation::didUpdateLocations(CLLocationManager& manager,
                                     const std::vector<CLLocation>& locations) {
    if (locations.empty()) return;  // no fix in it; keep waiting
    finish(manager, locations.front(), std::nullopt, 2);
}

void VSALocation::didFailWithError(CLLocationManager& manager, const NSError& error) {
    finish(manager, CLLocation{}, error, 3);
}

// A permission change only informs the observer; a running request and its completion stay as they
// are.
void VSALocation::didChangeAuthorizationStatus(CLLocationManager&, CLAuthorizationStatus status) {
    if (authorChanged_) authorChanged_(status);
}
