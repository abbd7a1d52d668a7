#pragma once
// The device: names and version from the device facts, a phone in portrait,
// and the proximity sensor (a test hook moves it).
#include <string>

#include "Core/NSObject.h"

enum class UIUserInterfaceIdiom : int64_t { Unspecified = -1, Phone = 0, Pad = 1 };
enum class UIDeviceOrientation : int64_t { Unknown = 0, Portrait = 1 };

inline constexpr const char* UIDeviceProximityStateDidChangeNotification =
    "UIDeviceProximityStateDidChangeNotification";

namespace platform::testing {
void setProximityState(bool near);
}

class UIDevice : public NSObject {
    PF_CLASS(UIDevice, NSObject)
  public:
    UIDevice() = default;
    static Ref<UIDevice> currentDevice();

    std::string systemName() const;
    std::string systemVersion() const;
    std::string model() const;
    std::string name() const;
    std::string identifierForVendor() const;
    UIUserInterfaceIdiom userInterfaceIdiom() const { return UIUserInterfaceIdiom::Phone; }
    UIDeviceOrientation orientation() const { return UIDeviceOrientation::Portrait; }

    bool isProximityMonitoringEnabled() const { return proximityMonitoring_; }
    void setProximityMonitoringEnabled(bool enabled);
    // Always false while monitoring is off. Every change of what it reports
    // posts UIDeviceProximityStateDidChangeNotification.
    bool proximityState() const { return proximityMonitoring_ && proximityNear_; }

  private:
    friend void platform::testing::setProximityState(bool near);
    void postProximityChange();
    bool proximityMonitoring_ = false;
    bool proximityNear_ = false;
};

namespace platform::testing {
// Something comes near the sensor (or leaves it); posts the change
// notification when monitoring is on and the reported state changes.
void setProximityState(bool near);
}  // namespace platform::testing
