/*
 * Reads facts about the device from the platform, with the parsing and arithmetic kept in free
 * functions that work on their arguments alone. Model, name and device identifier are worked out
 * once and kept in DeviceCaches, next to the replaceable screen provider and keychain store. One
 * mutex guards all of these and is not recursive, so a method holding it must not call another
 * that locks it. Network and disk figures are read anew on each call, and failures show in the
 * returned value, such as "error", 0 or null.
 */
#include "Vessa/Extension/Device/VSADevice.h"
#include "Vessa/Extension/Device/VSADeviceKeychainSecItem.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/utsname.h>

#include <cstdlib>
#include <mutex>
#include <unordered_map>

#include "Core/Runtime.h"
#include "Device/DeviceInfo.h"
#include "Foundation/NSError.h"
#include "Foundation/NSFileManager.h"
#include "Foundation/NSUUID.h"
#include "Foundation/NSUserDefaults.h"
#include "Kits/Logging/LogFacade.h"
#include "SystemConfiguration/CaptiveNetwork.h"
#include "Vessa/Path/Path.h"

namespace {

constexpr uint64_t kDiskReserve = 209715200;  // 200 MiB kept free for the system
constexpr double kGiB = 1073741824.0;
// Stored data depends on this key and on the keychain identifier below: changing either cuts
// deviceID off from the value saved under the old one.
constexpr const char* kDefaultsKey = "rx_uuid";
constexpr const char* kKeychainIdentifier = "UUID";
constexpr const char* kKeychainService = "YN_QXRPCL_FTYNEK_HNFJ";

// Per-process caches, emptied with the runtime.
struct DeviceCaches {
    std::mutex mutex;
    std::optional<std::string> model;
    std::optional<std::string> name;
    std::optional<std::string> deviceID;
    std::function<VSAScreenMetrics()> screen;
    VSADeviceKeychain keychain = vsa_secItemDeviceKeychain();
};

DeviceCaches& caches() {
    return platform::Runtime::current().slot<DeviceCaches>();
}

const std::unordered_map<std::string, std::string>& modelNames() {
    // Built on first use and never changed afterwards, so it is read without the mutex. Several
    // identifiers share one name, so a name cannot be turned back into a model.
    static const std::unordered_map<std::string, std::string> table = {
        {"i386", "Simulator"},           {"x86_64", "Simulator"},
        {"iPhone1,1", "iPhone 1"},       {"iPhone1,2", "iPhone 3"},
        {"iPhone2,1", "iPhone 3S"},      {"iPhone3,1", "iPhone 4"},
        {"iPhone3,2", "iPhone 4"},       {"iPhone4,1", "iPhone 4S"},
        {"iPhone5,1", "iPhone 5"},       {"iPhone5,2", "iPhone 5"},
        {"iPhone5,3", "iPhone 5C"},      {"iPhone5,4", "iPhone 5C"},
        {"iPhone6,1", "iPhone 5S"},      {"iPhone6,2", "iPhone 5S"},
        {"iPhone7,1", "iPhone 6Plus"},   {"iPhone7,2", "iPhone 6"},
        {"iPhone8,1", "iPhone 6S"},      {"iPhone8,2", "iPhone 6SPlus"},
        {"iPhone8,4", "iPhone SE"},      {"iPhone9,1", "iPhone 7"},
        {"iPhone9,3", "iPhone 7"},       {"iPhone9,2", "iPhone 7Plus"},
        {"iPhone9,4", "iPHone 7Plus"},   {"iPhone10,3", "iPhone X"},
        {"iPhone10,6", "iPhone X"},      {"iPhone11,8", "iPhone XR"},
        {"iPhone11,2", "iPhone XS"},     {"iPhone11,4", "iPhone XS Max"},
        {"iPhone11,6", "iPhone XS Max"}, {"iPod1,1", "iPodTouch"},
        {"iPod2,1", "iPodTouch2"},       {"iPod3,1", "iPodTouch3"},
        {"iPod4,1", "iPodTouch4"},       {"iPod5,1", "iPodTouch5"},
        {"iPod7,1", "iPodTouch6"},       {"iPad1,1", "iPad 1"},
        {"iPad2,1", "iPad 2"},           {"iPad2,2", "iPad 2"},
        {"iPad2,3", "iPad 2"},           {"iPad2,4", "iPad 2"},
        {"iPad2,5", "iPad Mini"},        {"iPad2,6", "iPad Mini"},
        {"iPad2,7", "iPad Mini"},        {"iPad3,1", "iPad 3"},
        {"iPad3,2", "iPad 3"},           {"iPad3,3", "iPad 3"},
        {"iPad3,4", "iPad 3"},           {"iPad3,5", "iPad 3"},
        {"iPad3,6", "iPad 3"},           {"iPad4,1", "iPad Air"},
        {"iPad4,3", "iPad Air"},         {"iPad4,2", "ipad Air"},
        {"iPad5,3", "iPad Air2"},        {"iPad5,4", "iPad Air2"},
    };
    return table;
}

}  // namespace

std::string vsa_deviceNameForModel(const std::string& model) {
    auto it = modelNames().find(model);
    // An unlisted identifier is returned as it is: "iPhone7,2" gives "iPhone 6", while
    // "iPhone12,1" stays "iPhone12,1".
    return it == modelNames().end() ? model : it->second;
}

std::string vsa_macAddressFromWifiInfo(const JsonValue& wifiInfo) {
    if (!wifiInfo.is_object()) return "20000000";
    auto bssid = wifiInfo.find("BSSID");
    if (bssid == wifiInfo.end() || !bssid->is_string()) return "20000000";
    std::string mac = bssid->get<std::string>();
    // Only the colons go, so "a4:5e" becomes "a45e"; letter case and digits stay as reported.
    std::erase(mac, ':');
    return mac;
}

std::string vsa_ipAddressFromInterfaces(const struct ifaddrs* list) {
    for (const ifaddrs* a = list; a; a = a->ifa_next) {
        // An interface may have no address, so the pointer is tested before its family is read.
        // The family test is also what makes the cast to sockaddr_in below valid.
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET || !a->ifa_name) continue;
        if (std::string_view(a->ifa_name) != "en0") continue;
        char text[INET_ADDRSTRLEN] = {};
        const auto* in = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
        if (::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text)) return text;
    }
    return "error";
}

uint64_t vsa_freeAfterReserve(uint64_t freeBytes) {
    // Compared before subtracting because the unsigned difference would wrap around. 314572800
    // free bytes (300 MiB) leave 104857600, and 209715200 or fewer leave 0.
    return freeBytes > kDiskReserve ? freeBytes - kDiskReserve : 0;
}

std::string VSADevice::deviceModel() {
    DeviceCaches& c = caches();
    std::lock_guard lock(c.mutex);
    if (!c.model) {
        // A failed query is cached as an empty string, so it is not repeated during this runtime.
        utsname info{};
        c.model = platform::DeviceInfo::systemInformation(&info) ? std::string(info.machine)
                                                                 : std::string();
    }
    return *c.model;
}

std::string VSADevice::deviceName() {
    // Must come before the lock below, since deviceModel takes the same mutex and a second lock on
    // one thread would deadlock.
    std::string model = deviceModel();
    DeviceCaches& c = caches();
    std::lock_guard lock(c.mutex);
    if (!c.name) c.name = vsa_deviceNameForModel(model);
    return *c.name;
}

std::string VSADevice::systemVersion() {
    return platform::DeviceInfo::systemVersion();
}

std::string VSADevice::resolution() {
    std::function<VSAScreenMetrics()> provider;
    {
        DeviceCaches& c = caches();
        std::lock_guard lock(c.mutex);
        // Copied under the lock but called after its release, so a slow provider holds up no other
        // reader and may itself use VSADevice.
        provider = c.screen;
    }
    // Without a provider the defaults apply: 375 * 2 and 667 * 2 give "750_1334".
    VSAScreenMetrics screen = provider ? provider() : VSAScreenMetrics{};
    return kits::logFormat("%.0f_%.0f", screen.width * screen.scale, screen.height * screen.scale);
}

JsonValue VSADevice::wifiInfo() {
    auto interfaces = CNCopySupportedInterfaces();
    if (!interfaces) return nullptr;
    JsonValue info = nullptr;
    for (const auto& name : *interfaces) {
        info = CNCopyCurrentNetworkInfo(name);
        // The first interface with details wins. If none has any, the last answer is returned,
        // which may be null or empty, so callers check for an object before looking up keys.
        if (info.is_object() && !info.empty()) break;
    }
    return info;
}

std::string VSADevice::wifiName() {
    JsonValue info = wifiInfo();
    if (info.is_object()) {
        auto ssid = info.find("SSID");
        if (ssid != info.end() && ssid->is_string()) return ssid->get<std::string>();
    }
    return {};
}

std::string VSADevice::macAddress() {
    return vsa_macAddressFromWifiInfo(wifiInfo());
}

std::string VSADevice::ipAddress() {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return "error";
    // The address is copied into a string of its own, so the list can be freed before returning.
    std::string address = vsa_ipAddressFromInterfaces(list);
    ::freeifaddrs(list);
    return address;
}

std::string VSADevice::idfv() {
    return platform::DeviceInfo::identifierForVendor();
}

// No advertising identifier is ever read: this is what the platform gives
// when tracking is not allowed.
std::string VSADevice::idfa() {
    return "00000000-0000-0000-0000-000000000000";
}

uint64_t VSADevice::diskCapacity() {
    NSError error;
    // The figures are those of the volume that holds the documents folder.
    JsonValue attributes =
        NSFileManager::defaultManager()->attributesOfFileSystemForPath(Path::document(), &error);
    if (attributes.is_null()) {
        LOG_INFO("Error %s", vsa_errorDescription(error).c_str());
        return 0;
    }
    return attributes.value(NSFileSystemSize, uint64_t{0});
}

uint64_t VSADevice::freeDiskSize() {
    NSError error;
    JsonValue attributes =
        NSFileManager::defaultManager()->attributesOfFileSystemForPath(Path::document(), &error);
    if (attributes.is_null()) {
        LOG_INFO("Error Obtaining System Memory Info: Domain = %s, Code = %lld",
                 error.domain.c_str(), static_cast<long long>(error.code));
        return 0;
    }
    uint64_t total = attributes.value(NSFileSystemSize, uint64_t{0});
    // The free figure, both logged and returned, already excludes the reserve: with exactly 1 GiB
    // free the log shows 0.80.
    uint64_t available = vsa_freeAfterReserve(attributes.value(NSFileSystemFreeSize, uint64_t{0}));
    LOG_INFO("Memory Capacity of %.2f GB with %.2f GB Free memory available.",
             static_cast<double>(total) / kGiB, static_cast<double>(available) / kGiB);
    return available;
}

std::string VSADevice::deviceID() {
    DeviceCaches& c = caches();
    // Held to the end, so two threads asking at once cannot create different identifiers. The
    // keychain functions therefore run under the lock and must not call back into a method that
    // takes it.
    std::lock_guard lock(c.mutex);
    if (c.deviceID) return *c.deviceID;

    auto defaults = NSUserDefaults::standardUserDefaults();
    std::string id = defaults->stringForKey(kDefaultsKey);
    if (id.empty()) {
        // The keychain is asked before a new identifier is made because its items can survive the
        // app's removal, while the defaults do not. Either function of the store may be empty, and
        // calling an empty std::function throws, hence the tests.
        if (c.keychain.read) id = c.keychain.read(kKeychainIdentifier).value_or("");
        if (id.empty()) {
            id = platform::DeviceInfo::identifierForVendor();
            // The vendor identifier is preferred; a random UUID is used only when the platform
            // gives none.
            if (id.empty()) id = NSUUID::UUID().UUIDString();
            if (c.keychain.write) c.keychain.write(kKeychainIdentifier, kKeychainService, id);
        }
        // Reached for a value found in the keychain as well as for a new one, so the next launch
        // finds it in the defaults. A failed save is only logged, and the identifier is still
        // cached and returned.
        defaults->setObject(id, kDefaultsKey);
        if (!defaults->synchronize())
            LOG_WARNING("the device identifier is not saved in the defaults");
    }
    c.deviceID = id;
    return id;
}

void VSADevice::setScreenMetricsProvider(std::function<VSAScreenMetrics()> provider) {
    DeviceCaches& c = caches();
    std::lock_guard lock(c.mutex);
    c.screen = std::move(provider);
}

// Has to run before the first deviceID call to have an effect on it: once the identifier is
// cached, the store is not consulted again.
void VSADevice::setKeychain(VSADeviceKeychain keychain) {
    DeviceCaches& c = caches();
    std::lock_guard lock(c.mutex);
    c.keychain = std::move(keychain);
}
