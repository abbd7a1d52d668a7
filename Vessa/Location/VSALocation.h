#pragma once
// One position on request: getLocation() hands exactly one location (or an
// error) to its completion, then stops the platform's location updates and
// forgets the request. Changes of the location permission go to an optional
// observer. Main thread only.
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "Core/NSObject.h"
#include "CoreLocation/CLLocationManager.h"

class VSALocation : public NSObject, public CLLocationManagerDelegate {
    PF_CLASS(VSALocation, NSObject)
  public:
    // On failure the location is at latitude 0, longitude 0 and the error is set.
    using Completion = std::function<void(const CLLocation&, const std::optional<NSError>&)>;

    static Ref<VSALocation> shared();

    // Replaces any pending completion. With location services off the
    // completion runs before this returns, with error "CoordinateGetter" 159.
    void getLocation(Completion completion);

    void didUpdateLocations(CLLocationManager& manager,
                            const std::vector<CLLocation>& locations) override;
    void didFailWithError(CLLocationManager& manager, const NSError& error) override;
    void didChangeAuthorizationStatus(CLLocationManager& manager,
                                      CLAuthorizationStatus status) override;

    // The platform's manager while a request runs.
    const Ref<CLLocationManager>& manager() const { return manager_; }
    // 0 until a request has ended, 2 after a location, 3 after a failure.
    int64_t state() const { return state_; }
    void setAuthorChanged(std::function<void(CLAuthorizationStatus)> observer) {
        authorChanged_ = std::move(observer);
    }

  private:
    void finish(CLLocationManager& from, const CLLocation& location,
                const std::optional<NSError>& error, int64_t state);

    Ref<CLLocationManager> manager_;
    Completion completion_;
    int64_t state_ = 0;
    std::function<void(CLAuthorizationStatus)> authorChanged_;
};
