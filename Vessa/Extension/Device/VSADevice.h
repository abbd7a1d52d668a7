#pragma once
// What the base library tells about the device: hardware identifier and
// marketing name, system version, screen size in pixels, Wi-Fi network,
// local IPv4 address, vendor and advertising identifiers, disk figures, and
// a stable device identifier kept in the user defaults and the keychain.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "Core/Json.h"

struct ifaddrs;

// The main screen's size in points and its scale.
struct VSAScreenMetrics {
    double width = 375;
    double height = 667;
    double scale = 2;
};

// The keychain item that keeps the device identifier. `read` gives the
// item's value (nothing when there is none); `write` stores it with its
// service attribute.
struct VSADeviceKeychain {
    std::function<std::optional<std::string>(const std::string& identifier)> read;
    std::function<void(const std::string& identifier, const std::string& service,
                       const std::string& value)>
        write;
};

class VSADevice {
  public:
    static std::string deviceName();
    static std::string deviceModel();
    static std::string systemVersion();
    // "%.0f_%.0f" of the screen's width and height in pixels.
    static std::string resolution();
    static JsonValue wifiInfo();
    static std::string wifiName();
    static std::string macAddress();
    static std::string ipAddress();
    static std::string idfv();
    static std::string idfa();
    static uint64_t diskCapacity();
    static uint64_t freeDiskSize();
    static std::string deviceID();

    // Where the screen figures come from (the UI layer installs its screen;
    // until then a 375 x 667 point screen of scale 2).
    static void setScreenMetricsProvider(std::function<VSAScreenMetrics()> provider);
    // The keychain item store for deviceID: the platform keychain unless a
    // test installs another. An empty one keeps the identifier in the user
    // defaults only.
    static void setKeychain(VSADeviceKeychain keychain);
};

// The pieces behind the readers, taking their input as arguments.
std::string vsa_deviceNameForModel(const std::string& model);
std::string vsa_macAddressFromWifiInfo(const JsonValue& wifiInfo);
// The dotted IPv4 address of the first IPv4 entry named "en0"; "error" when none.
std::string vsa_ipAddressFromInterfaces(const struct ifaddrs* list);
// The free bytes left after the 200 MiB reserve, never below 0.
uint64_t vsa_freeAfterReserve(uint64_t freeBytes);
