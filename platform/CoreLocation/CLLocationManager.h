#pragma once
// Location, as far as a one-shot position request needs it. There is no
// positioning hardware: location services are off until a test turns them
// on, and positions come only from the test hooks below. Delegate calls run
// on the main run loop, on a turn after the event that caused them.
#include <cstdint>
#include <optional>
#include <vector>

#include "Core/NSObject.h"
#include "Foundation/NSError.h"

using CLLocationDegrees = double;
using CLLocationDistance = double;
using CLLocationAccuracy = double;

inline constexpr CLLocationAccuracy kCLLocationAccuracyBest = -1;
inline constexpr CLLocationDistance kCLDistanceFilterNone = -1;

inline constexpr const char* kCLErrorDomain = "kCLErrorDomain";
inline constexpr int64_t kCLErrorLocationUnknown = 0;
inline constexpr int64_t kCLErrorDenied = 1;

struct CLLocationCoordinate2D {
    CLLocationDegrees latitude = 0;
    CLLocationDegrees longitude = 0;
    bool operator==(const CLLocationCoordinate2D&) const = default;
};

inline CLLocationCoordinate2D CLLocationCoordinate2DMake(CLLocationDegrees latitude,
                                                         CLLocationDegrees longitude) {
    return {latitude, longitude};
}

// A fix: where, and how sure.
struct CLLocation {
    CLLocationCoordinate2D coordinate;
    CLLocationAccuracy horizontalAccuracy = 0;
    bool operator==(const CLLocation&) const = default;
};

enum class CLAuthorizationStatus : int32_t {
    NotDetermined = 0,
    Restricted = 1,
    Denied = 2,
    AuthorizedAlways = 3,
    AuthorizedWhenInUse = 4,
};

class CLLocationManager;

// Every method is optional; the defaults do nothing.
class CLLocationManagerDelegate {
  public:
    virtual ~CLLocationManagerDelegate() = default;
    virtual void didUpdateLocations(CLLocationManager& manager,
                                    const std::vector<CLLocation>& locations) {}
    virtual void didFailWithError(CLLocationManager& manager, const NSError& error) {}
    virtual void didChangeAuthorizationStatus(CLLocationManager& manager,
                                              CLAuthorizationStatus status) {}
};

class CLLocationManager : public NSObject {
    PF_CLASS(CLLocationManager, NSObject)
  public:
    static bool locationServicesEnabled();
    static CLAuthorizationStatus authorizationStatus();

    // Held weakly.
    void setDelegate(Weak<CLLocationManagerDelegate> delegate);
    Ref<CLLocationManagerDelegate> delegate() const;

    void setDesiredAccuracy(CLLocationAccuracy accuracy) { desiredAccuracy_ = accuracy; }
    CLLocationAccuracy desiredAccuracy() const { return desiredAccuracy_; }
    void setDistanceFilter(CLLocationDistance meters) { distanceFilter_ = meters; }
    CLLocationDistance distanceFilter() const { return distanceFilter_; }

    // While the status is not determined, "asks the user": the status
    // becomes the answer a test chose (allowed while in use unless told
    // otherwise) and every manager's delegate hears of the change.
    void requestWhenInUseAuthorization();

    // Delivers the current position once one is known and use is allowed,
    // then each position a test sets, until stopped. With services off or
    // use refused the delegate gets kCLErrorDenied instead.
    void startUpdatingLocation();
    void stopUpdatingLocation();
    bool isUpdatingLocation() const { return updating_; }

    ~CLLocationManager() override;

  private:
    friend struct CLLocationManagerAccess;
    Weak<CLLocationManagerDelegate> delegate_;
    CLLocationAccuracy desiredAccuracy_ = kCLLocationAccuracyBest;
    CLLocationDistance distanceFilter_ = kCLDistanceFilterNone;
    bool updating_ = false;
    bool registered_ = false;
};

namespace platform::testing {

struct Location {
    // Off by default.
    static void setServicesEnabled(bool enabled);
    // Sets the status and tells every manager's delegate (on a later turn).
    static void setAuthorizationStatus(CLAuthorizationStatus status);
    // What the "user" answers to requestWhenInUseAuthorization.
    static void setAuthorizationAnswer(CLAuthorizationStatus answer);
    // The device's position; updating managers receive it (on a later turn).
    static void setPosition(std::optional<CLLocation> position);
    // Hands these fixes, as one update, to every updating manager.
    static void deliver(std::vector<CLLocation> locations);
    // Reports a failure to every updating manager.
    static void fail(NSError error);
};

}  // namespace platform::testing
