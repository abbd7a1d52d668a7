/*
 * Simulates location services by turning changes of one shared state into delegate calls posted to
 * the main loop. The test hooks change that state under its mutex, release it, then walk the live
 * managers; starting a manager reads the same state. Delivery goes through one helper that checks
 * the manager again when the posted call runs. The mutex is not recursive, so no code here may
 * call another function that takes it while holding it.
 */
#include "CoreLocation/CLLocationManager.h"

#include <algorithm>
#include <functional>
#include <mutex>

#include "Core/Runtime.h"
#include "Foundation/RunLoop/MainLoop.h"

namespace {

bool allowed(CLAuthorizationStatus s) {
    return s == CLAuthorizationStatus::AuthorizedWhenInUse ||
           s == CLAuthorizationStatus::AuthorizedAlways;
}

bool refused(CLAuthorizationStatus s) {
    return s == CLAuthorizationStatus::Denied || s == CLAuthorizationStatus::Restricted;
}

// The device's location state, shared by every manager.
struct LocationWorld {
    std::mutex mutex;
    bool servicesEnabled = false;
    CLAuthorizationStatus status = CLAuthorizationStatus::NotDetermined;
    // Takes effect only when a manager requests authorization; until then the status stays as it
    // is.
    CLAuthorizationStatus answer = CLAuthorizationStatus::AuthorizedWhenInUse;
    std::optional<CLLocation> position;
    // Weak, so that being listed does not keep a manager alive; liveManagers drops the expired
    // entries.
    std::vector<Weak<NSObject>> managers;
};

LocationWorld& world() {
    return platform::Runtime::current().slot<LocationWorld>();
}

// Returns strong references so that callers can loop after the lock is gone, with no manager
// destroyed midway. They need the lock free because reportCurrent takes it again.
std::vector<Ref<CLLocationManager>> liveManagers() {
    LocationWorld& w = world();
    std::lock_guard lock(w.mutex);
    std::vector<Ref<CLLocationManager>> out;
    std::erase_if(w.managers, [](const Weak<NSObject>& m) { return m.expired(); });
    for (auto& m : w.managers)
        if (auto strong = m.lock())
            out.push_back(std::static_pointer_cast<CLLocationManager>(strong));
    return out;
}

}  // namespace

// The hooks and the manager share these delivery helpers.
struct CLLocationManagerAccess {
    // Runs on a manager's first setDelegate, authorization request or start. The flag keeps it
    // from being listed twice, which would deliver each event twice. The manager must already be
    // owned by a Ref, or weak_from_this has nothing to point to.
    static void ensureRegistered(CLLocationManager& m) {
        if (m.registered_) return;
        m.registered_ = true;
        LocationWorld& w = world();
        std::lock_guard lock(w.mutex);
        w.managers.push_back(m.weak_from_this());
    }

    // Runs `call` with the delegate on a later turn, when the manager still
    // lives (and, for updates and failures, still updates).
    static void post(CLLocationManager& m, bool onlyWhileUpdating,
                     std::function<void(CLLocationManagerDelegate&, CLLocationManager&)> call) {
        // A weak capture lets the manager die while the call is queued.
        Weak<NSObject> weak = m.weak_from_this();
        platform::detail::MainLoop::instance().post([weak, onlyWhileUpdating, call] {
            auto strong = std::static_pointer_cast<CLLocationManager>(weak.lock());
            // Checked at delivery, not at posting, so stopUpdatingLocation also silences updates
            // and failures already queued.
            if (!strong || (onlyWhileUpdating && !strong->updating_)) return;
            // The delegate is looked up now, so one set after the event still receives it;
            // `strong` keeps the manager alive during the call.
            if (auto d = strong->delegate()) call(*d, *strong);
        });
    }

    static void update(CLLocationManager& m, std::vector<CLLocation> locations) {
        post(m, true, [locations](CLLocationManagerDelegate& d, CLLocationManager& mgr) {
            d.didUpdateLocations(mgr, locations);
        });
    }

    static void fail(CLLocationManager& m, NSError error) {
        post(m, true, [error](CLLocationManagerDelegate& d, CLLocationManager& mgr) {
            d.didFailWithError(mgr, error);
        });
    }

    static void statusChanged(CLLocationManager& m, CLAuthorizationStatus status) {
        // Passes false because managers that are not updating must hear of status changes too. The
        // delegate gets the status of this event, even if it has changed again by then.
        post(m, false, [status](CLLocationManagerDelegate& d, CLLocationManager& mgr) {
            d.didChangeAuthorizationStatus(mgr, status);
        });
    }

    // What an updating manager hears now: the position, a refusal (when
    // asked for), or nothing yet (no answer from the user, no fix).
    static void reportCurrent(CLLocationManager& m, bool reportRefusal = true) {
        bool enabled;
        CLAuthorizationStatus status;
        std::optional<CLLocation> position;
        {
            // Copies all three values under one lock so that they belong to the same moment.
            LocationWorld& w = world();
            std::lock_guard lock(w.mutex);
            enabled = w.servicesEnabled;
            status = w.status;
            position = w.position;
        }
        // Services being off outranks the status: with services off, an authorized manager with a
        // known position still gets kCLErrorDenied. With services on and the status NotDetermined,
        // neither branch posts anything.
        if (!enabled || refused(status)) {
            if (reportRefusal) fail(m, NSError::make(kCLErrorDomain, kCLErrorDenied));
        } else if (allowed(status) && position) {
            update(m, {*position});
        }
    }
};

using Access = CLLocationManagerAccess;

CLLocationManager::~CLLocationManager() = default;

bool CLLocationManager::locationServicesEnabled() {
    LocationWorld& w = world();
    std::lock_guard lock(w.mutex);
    return w.servicesEnabled;
}

CLAuthorizationStatus CLLocationManager::authorizationStatus() {
    LocationWorld& w = world();
    std::lock_guard lock(w.mutex);
    return w.status;
}

void CLLocationManager::setDelegate(Weak<CLLocationManagerDelegate> delegate) {
    Access::ensureRegistered(*this);
    delegate_ = std::move(delegate);
}

Ref<CLLocationManagerDelegate> CLLocationManager::delegate() const {
    return delegate_.lock();
}

void CLLocationManager::requestWhenInUseAuthorization() {
    Access::ensureRegistered(*this);
    CLAuthorizationStatus answer;
    {
        LocationWorld& w = world();
        std::lock_guard lock(w.mutex);
        // The user is asked only once: after any decision, further requests change nothing and
        // notify nobody.
        if (w.status != CLAuthorizationStatus::NotDetermined) return;
        answer = w.answer;
    }
    // Called after the lock is released, since it locks the same mutex. An answer of NotDetermined
    // equals the current status and so ends there without a notification.
    platform::testing::Location::setAuthorizationStatus(answer);
}

void CLLocationManager::startUpdatingLocation() {
    Access::ensureRegistered(*this);
    updating_ = true;
    // Starting again while already updating posts the current position or refusal once more.
    Access::reportCurrent(*this);
}

void CLLocationManager::stopUpdatingLocation() {
    updating_ = false;
}

namespace platform::testing {

// Changes the flag alone: managers already updating are not told, and see it at their next report.
void Location::setServicesEnabled(bool enabled) {
    LocationWorld& w = world();
    std::lock_guard lock(w.mutex);
    w.servicesEnabled = enabled;
}

void Location::setAuthorizationStatus(CLAuthorizationStatus status) {
    {
        LocationWorld& w = world();
        std::lock_guard lock(w.mutex);
        // Setting the same status again must not produce a second change notification.
        if (w.status == status) return;
        w.status = status;
    }
    for (auto& m : liveManagers()) {
        // Posted before the report, so the status change is queued ahead of the position or
        // refusal it leads to.
        Access::statusChanged(*m, status);
        if (m->isUpdatingLocation()) Access::reportCurrent(*m);
    }
}

void Location::setAuthorizationAnswer(CLAuthorizationStatus answer) {
    LocationWorld& w = world();
    std::lock_guard lock(w.mutex);
    w.answer = answer;
}

void Location::setPosition(std::optional<CLLocation> position) {
    {
        LocationWorld& w = world();
        std::lock_guard lock(w.mutex);
        w.position = position;
    }
    // Clearing the position is silent; later starts simply find no fix to report.
    if (!position) return;
    // Passes false so that moving the device while use is refused does not repeat the denial on
    // each new position.
    for (auto& m : liveManagers())
        if (m->isUpdatingLocation()) Access::reportCurrent(*m, false);
}

// Bypasses the services flag and the status, and leaves the stored position alone, so a later
// start still reports the position from setPosition.
void Location::deliver(std::vector<CLLocation> locations) {
    for (auto& m : liveManagers())
        if (m->isUpdatingLocation()) Access::update(*m, locations);
}

void Location::fail(NSError error) {
    for (auto& m : liveManagers())
        if (m->isUpdatingLocation()) Access::fail(*m, error);
}

}  // namespace platform::testing
