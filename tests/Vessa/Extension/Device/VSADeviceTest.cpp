/*
 * Checks the facts an app reads about its device: model and name, screen resolution, identifiers,
 * network addresses, disk figures and a lasting device ID. Functions that take their input as an
 * argument are run through tables of cases, while the VSADevice readers run against a harness,
 * with the machine name, screen metrics and keychain replaced where a test needs it. Model, name
 * and device ID keep their first answer, so a replacement must be in place before the first read,
 * and a test wanting another answer starts a new harness.
 */
#include "Vessa/Extension/Device/VSADevice.h"

#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <arpa/inet.h>

#include <filesystem>
#include <map>
#include <vector>

#include "Device/DeviceInfo.h"
#include "Foundation/NSUserDefaults.h"
#include "Kits/Logging/LogCapture.h"
#include "Security/SecItem.h"
#include "Testing/Harness.h"
#include "Vessa/Path/Path.h"

namespace {

TEST(VSADeviceTest, DeviceNameFromTheModelTable) {
    struct Case {
        const char* machine;
        const char* name;
    } cases[] = {
        {"iPhone9,4", "iPHone 7Plus"},   {"iPad4,2", "ipad Air"},    {"iPhone10,1", "iPhone10,1"},
        {"x86_64", "Simulator"},         {"i386", "Simulator"},      {"iPhone7,1", "iPhone 6Plus"},
        {"iPhone11,6", "iPhone XS Max"}, {"iPod7,1", "iPodTouch6"},  {"iPad2,7", "iPad Mini"},
        {"iPad5,4", "iPad Air2"},        {"iPhone10,3", "iPhone X"},
    };
    for (const auto& c : cases) {
        // A new harness for each case drops the model and name kept from the case before. A model
        // the table lacks, here iPhone10,1, comes back unchanged as its own name.
        platform::testing::Harness h;
        platform::testing::setDeviceMachine(c.machine);
        EXPECT_EQ(VSADevice::deviceModel(), c.machine);
        EXPECT_EQ(VSADevice::deviceName(), c.name) << c.machine;
        EXPECT_EQ(vsa_deviceNameForModel(c.machine), c.name);
    }
}

TEST(VSADeviceTest, ModelAndNameAreReadOncePerProcess) {
    platform::testing::Harness h;
    EXPECT_EQ(VSADevice::deviceModel(), "iPhone10,1");
    EXPECT_EQ(VSADevice::deviceName(), "iPhone10,1");
    // The reads above have already fixed both answers, so the new machine must not show.
    platform::testing::setDeviceMachine("iPhone9,4");
    EXPECT_EQ(VSADevice::deviceModel(), "iPhone10,1");
    EXPECT_EQ(VSADevice::deviceName(), "iPhone10,1");
}

TEST(VSADeviceTest, SystemFactsAndIdentifiers) {
    platform::testing::Harness h;
    EXPECT_EQ(VSADevice::systemVersion(), "13.0");
    EXPECT_EQ(VSADevice::resolution(), "750_1334");
    VSADevice::setScreenMetricsProvider([] { return VSAScreenMetrics{414, 896, 3}; });
    // Resolution is the size in points times the scale: 414 * 3 = 1242 and 896 * 3 = 2688. Unlike
    // the model it is worked out anew, so the provider set after the first read counts.
    EXPECT_EQ(VSADevice::resolution(), "1242_2688");
    EXPECT_EQ(VSADevice::idfv(), platform::DeviceInfo::identifierForVendor());
    EXPECT_EQ(VSADevice::idfv().size(), 36u);
    EXPECT_EQ(VSADevice::idfa(), "00000000-0000-0000-0000-000000000000");
}

TEST(VSADeviceTest, WifiReadersGiveTheirFallbacks) {
    platform::testing::Harness h;
    EXPECT_TRUE(VSADevice::wifiInfo().is_null());
    EXPECT_EQ(VSADevice::wifiName(), "");
    EXPECT_EQ(VSADevice::macAddress(), "20000000");

    struct Case {
        JsonValue info;
        const char* mac;
    } cases[] = {
        {{{"SSID", "office"}, {"BSSID", "a4:5e:60:11:22:33"}}, "a45e60112233"},
        {JsonValue::object(), "20000000"},
        {nullptr, "20000000"},
        {{{"BSSID", 7}}, "20000000"},
    };
    // A BSSID string loses its colons. An object without one, a null value and a BSSID that is a
    // number all give the same fallback instead of an exception.
    for (const auto& c : cases) EXPECT_EQ(vsa_macAddressFromWifiInfo(c.info), c.mac) << c.info;
}

// A hand-made interface list, as getifaddrs gives it.
class InterfaceList {
  public:
    void add(const char* name, int family, const char* address) {
        auto& e = entries_.emplace_back();
        e.name = name;
        // Only one of the two addresses gets its family set; the other stays zeroed, and head()
        // relies on that to tell which one to link. Any family other than AF_INET is parsed as
        // IPv6.
        if (family == AF_INET) {
            e.v4.sin_family = AF_INET;
            ::inet_pton(AF_INET, address, &e.v4.sin_addr);
        } else {
            e.v6.sin6_family = AF_INET6;
            ::inet_pton(AF_INET6, address, &e.v6.sin6_addr);
        }
    }
    const ifaddrs* head() {
        // The list is sized before any link is taken, so the pointers between elements stay valid.
        // The links also point into entries_, so a later add can leave them dangling; call head()
        // again after adding.
        links_.assign(entries_.size(), ifaddrs{});
        for (size_t i = 0; i < entries_.size(); ++i) {
            links_[i].ifa_name = entries_[i].name.data();
            auto& e = entries_[i];
            links_[i].ifa_addr = e.v4.sin_family == AF_INET ? reinterpret_cast<sockaddr*>(&e.v4)
                                                            : reinterpret_cast<sockaddr*>(&e.v6);
            links_[i].ifa_next = i + 1 < entries_.size() ? &links_[i + 1] : nullptr;
        }
        return links_.empty() ? nullptr : &links_[0];
    }

  private:
    struct Entry {
        std::string name;
        sockaddr_in v4{};
        sockaddr_in6 v6{};
    };
    std::vector<Entry> entries_;
    std::vector<ifaddrs> links_;
};

TEST(VSADeviceTest, IpAddressIsTheFirstIPv4AddressOfEn0) {
    InterfaceList list;
    list.add("lo", AF_INET, "127.0.0.1");
    list.add("en0", AF_INET6, "fe80::1");
    list.add("en1", AF_INET, "10.1.1.1");
    list.add("en0", AF_INET, "192.168.1.20");
    list.add("en0", AF_INET, "10.0.0.1");
    // Walking the list, lo and en1 fail on the name and the first en0 entry on its family, so the
    // fourth entry is the answer. The later en0 address is not reached.
    EXPECT_EQ(vsa_ipAddressFromInterfaces(list.head()), "192.168.1.20");

    InterfaceList noEn0;
    noEn0.add("eth0", AF_INET, "192.168.1.2");
    EXPECT_EQ(vsa_ipAddressFromInterfaces(noEn0.head()), "error");
    EXPECT_EQ(vsa_ipAddressFromInterfaces(nullptr), "error");
    EXPECT_FALSE(VSADevice::ipAddress().empty());  // the host's own list, whatever it holds
}

TEST(VSADeviceTest, FreeSpaceKeepsTheReserveAndNeverWraps) {
    // The reserve is 200 * 1024 * 1024 bytes. With unsigned numbers, 100 minus the reserve would
    // wrap to a huge figure, so anything up to the reserve must give 0; one byte more gives 1.
    const uint64_t reserve = 209715200;
    struct Case {
        uint64_t free, expected;
    } cases[] = {
        {0, 0}, {100, 0}, {reserve, 0}, {reserve + 1, 1}, {1ull << 40, (1ull << 40) - reserve}};
    for (const auto& c : cases) EXPECT_EQ(vsa_freeAfterReserve(c.free), c.expected) << c.free;

    platform::testing::Harness h;
    kits::testing::LogCapture log;
    const uint64_t capacity = VSADevice::diskCapacity();
    EXPECT_GT(capacity, 0u);
    EXPECT_LE(VSADevice::freeDiskSize(), capacity);
    auto info = log.texts(kits::LogFlag::Info);
    // The two disk calls together leave a single entry when they succeed. Below, rfind with
    // position 0 tests for a prefix, leaving the figures in the text free to vary.
    ASSERT_EQ(info.size(), 1u);
    EXPECT_EQ(info[0].rfind("Memory Capacity of ", 0), 0u) << info[0];
    EXPECT_NE(info[0].find(" GB Free memory available."), std::string::npos);
}

TEST(VSADeviceTest, DiskFiguresAreZeroWithTheirEntryWhenTheFileSystemCannotBeRead) {
    platform::testing::Harness h;
    const std::string documents = Path::document();
    ASSERT_EQ(documents.rfind(h.home(), 0), 0u) << documents;  // only ever the test's own home
    // With the documents folder gone, the file system query behind both figures has no path to
    // work on. The ASSERT above must stay ahead of this line, since it stops the test before a
    // folder elsewhere could be deleted.
    std::filesystem::remove_all(documents);
    kits::testing::LogCapture log;

    EXPECT_EQ(VSADevice::diskCapacity(), 0u);
    EXPECT_EQ(VSADevice::freeDiskSize(), 0u);
    auto info = log.texts(kits::LogFlag::Info);
    ASSERT_EQ(info.size(), 2u);
    EXPECT_EQ(info[0].rfind("Error Error Domain=", 0), 0u) << info[0];
    EXPECT_EQ(info[1].rfind("Error Obtaining System Memory Info: Domain = ", 0), 0u) << info[1];
    EXPECT_NE(info[1].find(", Code = "), std::string::npos) << info[1];
}

// A keychain item store that records what it is asked.
struct FakeKeychain {
    std::map<std::string, std::string> values;
    std::map<std::string, std::string> services;
    int reads = 0, writes = 0;

    // The closures hold a pointer to this object, so it must outlive their use, and a copy of it
    // would not receive the calls. The counters let a test prove that the keychain was left alone.
    VSADeviceKeychain store() {
        VSADeviceKeychain k;
        k.read = [this](const std::string& id) -> std::optional<std::string> {
            ++reads;
            auto it = values.find(id);
            return it == values.end() ? std::nullopt : std::optional(it->second);
        };
        k.write = [this](const std::string& id, const std::string& service, const std::string& v) {
            ++writes;
            values[id] = v;
            services[id] = service;
        };
        return k;
    }
};

TEST(VSADeviceTest, DeviceIdPrefersDefaultsThenKeychainThenAFreshOne) {
    {  // the keychain's value is taken and written back to the defaults only
        platform::testing::Harness h;
        FakeKeychain keychain;
        keychain.values["UUID"] = "KEYCHAIN-ID";
        VSADevice::setKeychain(keychain.store());
        NSUserDefaults::standardUserDefaults()->setObject("", "rx_uuid");
        EXPECT_EQ(VSADevice::deviceID(), "KEYCHAIN-ID");
        EXPECT_EQ(NSUserDefaults::standardUserDefaults()->stringForKey("rx_uuid"), "KEYCHAIN-ID");
        EXPECT_EQ(keychain.writes, 0);
    }
    {  // the defaults win, and the keychain is not even read
        platform::testing::Harness h;
        FakeKeychain keychain;
        keychain.values["UUID"] = "KEYCHAIN-ID";
        VSADevice::setKeychain(keychain.store());
        NSUserDefaults::standardUserDefaults()->setObject("DEFAULTS-ID", "rx_uuid");
        EXPECT_EQ(VSADevice::deviceID(), "DEFAULTS-ID");
        EXPECT_EQ(keychain.reads, 0);
    }
    {  // neither: a fresh identifier goes to both, and stays for the process
        platform::testing::Harness h;
        FakeKeychain keychain;
        VSADevice::setKeychain(keychain.store());
        const std::string id = VSADevice::deviceID();
        EXPECT_EQ(id, platform::DeviceInfo::identifierForVendor());
        EXPECT_EQ(keychain.values["UUID"], id);
        EXPECT_EQ(keychain.services["UUID"], "YN_QXRPCL_FTYNEK_HNFJ");
        EXPECT_EQ(NSUserDefaults::standardUserDefaults()->stringForKey("rx_uuid"), id);
        // The identifier is held in memory after the first read, so a change to the defaults no
        // longer matters. That is also why each block here has its own harness.
        NSUserDefaults::standardUserDefaults()->setObject("CHANGED", "rx_uuid");
        EXPECT_EQ(VSADevice::deviceID(), id);
    }
}

TEST(VSADeviceTest, DeviceIdIsKeptInThePlatformKeychainByDefault) {
    platform::testing::Harness h;
    const std::string id = VSADevice::deviceID();
    ASSERT_FALSE(id.empty());
    // No replacement keychain is set here, so the entry is looked up through the real SecItem
    // calls. The query leaves the service out and asks for data and attributes together, so that
    // both the identifier and the service it was stored under can be checked.
    JsonValue query = {{kSecClass, kSecClassGenericPassword},
                       {kSecAttrGeneric, "UUID"},
                       {kSecMatchLimit, kSecMatchLimitOne},
                       {kSecReturnData, true},
                       {kSecReturnAttributes, true}};
    SecItemResult stored;
    ASSERT_EQ(SecItemCopyMatching(query, &stored), errSecSuccess);
    ASSERT_TRUE(stored.data);
    EXPECT_EQ(stored.data->toString(), id);
    EXPECT_EQ(stored.attributes.value(kSecAttrService, ""), "YN_QXRPCL_FTYNEK_HNFJ");
}

}  // namespace
