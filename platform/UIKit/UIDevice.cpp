/*
 * Answers questions about the device from platform::DeviceInfo and holds the proximity state of
 * one shared object. Two flags, monitoring and near, combine into the reported state. Both setters
 * compare that state before and after their write and post the notification if it flipped.
 */
#include "UIKit/UIDevice.h"

#include "Core/MainThreadChecker.h"
#include "Core/Runtime.h"
#include "Device/DeviceInfo.h"
#include "Foundation/NSNotificationCenter.h"

Ref<UIDevice> UIDevice::currentDevice() {
    struct CurrentDeviceState {
        Ref<UIDevice> device = alloc<UIDevice>();
    };
    // Held in a slot of the current Runtime rather than in a function static.
    return platform::Runtime::current().slot<CurrentDeviceState>().device;
}

std::string UIDevice::systemName() const {
    return platform::DeviceInfo::systemName();
}

std::string UIDevice::systemVersion() const {
    return platform::DeviceInfo::systemVersion();
}

std::string UIDevice::model() const {
    return platform::DeviceInfo::model();
}

std::string UIDevice::name() const {
    // Takes the model, so name() and model() read the same source.
    return platform::DeviceInfo::model();
}

std::string UIDevice::identifierForVendor() const {
    return platform::DeviceInfo::identifierForVendor();
}

void UIDevice::setProximityMonitoringEnabled(bool enabled) {
    if (PF_REQUIRE_MAIN("UIDevice.setProximityMonitoringEnabled")) return;
    // With something near and monitoring off this is false; enabling makes it true, so one
    // notification goes out.
    const bool before = proximityState();
    proximityMonitoring_ = enabled;
    // Turning the sensor on or off with something near changes what it reports.
    if (proximityState() != before) postProximityChange();
}

void UIDevice::postProximityChange() {
    NSNotificationCenter::defaultCenter()->postNotificationName(
        UIDeviceProximityStateDidChangeNotification,
        NotificationObject(std::static_pointer_cast<NSObject>(shared_from_this())));
}

namespace platform::testing {
void setProximityState(bool near) {
    if (PF_REQUIRE_MAIN("UIDevice.setProximityState")) return;
    auto device = UIDevice::currentDevice();
    const bool before = device->proximityState();
    // Stored even while monitoring is off, so enabling it later reports the stored value.
    device->proximityNear_ = near;
    if (device->proximityState() != before) device->postProximityChange();
}
}  // namespace platform::testing
