/*
 * Checks how the monitors turn radio technologies, reachability flags and route changes into
 * network types, names and notices. Tests set the simulated route and radio technology, then call
 * runUntilIdle() so that pending changes reach the monitors before anything is read. The type
 * monitor announces changes by notification, while the service keeps current and previous values
 * and calls its observers. The device lookup combines the service, the status bar and the default
 * route, in that order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Foundation/NSNotificationCenter.h"
#include "Kits/Logging/LogCapture.h"
#include "SystemConfiguration/NetworkMonitor.h"
#include "Testing/Harness.h"
#include "Vessa/Networking/Monitors/MSCNetworkTypeMonitor.h"
#include "Vessa/Networking/Monitors/VSADeviceNetwork.h"
#include "Vessa/Networking/Monitors/VSANetworkService.h"
#include "Vessa/Networking/Monitors/VSARadioAccess.h"
#include "Vessa/VSAKeyValueObserver/VSANotificationObserver.h"

namespace {

using platform::NetworkStatus;
using platform::testing::Network;
using platform::testing::runUntilIdle;

class NetworkMonitorsTest : public ::testing::Test {
  protected:
    platform::testing::Harness harness;
};

TEST_F(NetworkMonitorsTest, ClassifiesRadioTechnologiesAndNamesValues) {
    // The values stand for 4G (0), 3G (1) and 2G (3), as the names further down show. Names it
    // does not know, including the empty one, give -1.
    const std::pair<const char*, int> technologies[] = {
        {VSARadioTechnology::LTE, 0},
        {VSARadioTechnology::HSDPA, 1},
        {VSARadioTechnology::WCDMA, 1},
        {VSARadioTechnology::HSUPA, 1},
        {VSARadioTechnology::CDMAEVDORev0, 1},
        {VSARadioTechnology::CDMAEVDORevA, 1},
        {VSARadioTechnology::CDMAEVDORevB, 1},
        {VSARadioTechnology::eHRPD, 1},
        {VSARadioTechnology::Edge, 3},
        {VSARadioTechnology::GPRS, 3},
        {VSARadioTechnology::CDMA1x, 3},
        {"NR", -1},
        {"", -1},
    };
    for (auto [technology, access] : technologies) {
        EXPECT_EQ(VSARadioAccess::accessTypeForString(technology), access) << technology;
    }

    // No radio technology known by default; a set one is classified.
    EXPECT_EQ(VSARadioAccess::currentWWANtype(), -1);
    // The technology is shared state that the lookup reads at the time of the call, so it has to
    // be set first.
    VSARadioAccess::setCurrentTechnology(std::string(VSARadioTechnology::WCDMA));
    EXPECT_EQ(VSARadioAccess::currentWWANtype(), 1);

    // -1 has a name of its own, whereas 2 and 4 have none and give no value at all.
    const std::pair<int, std::optional<std::string>> access[] = {
        {0, "VSAWWANAccess4G"}, {1, "VSAWWANAccess3G"},       {2, std::nullopt},
        {3, "VSAWWANAccess2G"}, {-1, "VSAWWANAccessUnknown"}, {4, std::nullopt},
    };
    for (auto& [value, name] : access) EXPECT_EQ(VSAWWANAccessStringify(value), name) << value;
    const std::pair<int, std::optional<std::string>> statuses[] = {
        {0, "VSANetwrokStatusOffline"},  {1, "VSANetwrokStatusWWAN"}, {2, "VSANetwrokStatusWiFi"},
        {-1, "VSANetwrokStatusUnknown"}, {3, std::nullopt},
    };
    for (auto& [value, name] : statuses) {
        EXPECT_EQ(VSANetwrokStatusStringify(value), name) << value;
    }
}

// The type depends on the flags and, on the mobile network, on the radio technology as well.
TEST_F(NetworkMonitorsTest, NetworkTypeForFlags) {
    const auto R = kSCNetworkReachabilityFlagsReachable;
    const auto W = kSCNetworkReachabilityFlagsIsWWAN;
    const auto T = kSCNetworkReachabilityFlagsTransientConnection;
    const auto C = kSCNetworkReachabilityFlagsConnectionRequired;
    const auto D = kSCNetworkReachabilityFlagsConnectionOnDemand;
    const auto I = kSCNetworkReachabilityFlagsInterventionRequired;
    struct Case {
        SCNetworkReachabilityFlags flags;
        std::optional<std::string> technology;
        int type;
    };
    // Without the reachable flag the type is 0. A required connection also gives 0 unless it can
    // be made on demand without intervention. On the mobile network a known technology decides, so
    // LTE gives 5, and HSDPA gives 4 even with the flags that alone give 3. With no technology the
    // flags choose between 2, 3 and 4. CDMA1x gives 4 here, although the radio classification
    // above puts it with 2G.
    const Case cases[] = {
        {0, std::nullopt, 0},
        {R, std::nullopt, 1},
        {R | C, std::nullopt, 0},
        {R | C | D, std::nullopt, 1},
        {R | C | D | I, std::nullopt, 0},
        {W, std::nullopt, 0},
        {R | W, std::nullopt, 2},
        {R | W | T, std::nullopt, 4},
        {R | W | T | C, std::nullopt, 3},
        {R | W, std::string(VSARadioTechnology::LTE), 5},
        {R | W, std::string(VSARadioTechnology::Edge), 3},
        {R | W, std::string(VSARadioTechnology::GPRS), 3},
        {R | W, std::string(VSARadioTechnology::CDMA1x), 4},
        {R | W | T | C, std::string(VSARadioTechnology::HSDPA), 4},
        // A technology name does not matter off the mobile network.
        {R, std::string(VSARadioTechnology::LTE), 1},
        // An empty name names no technology.
        {R | W, std::string(), 2},
        {R | W | T, std::string(), 4},
        {R | W | T | C, std::string(), 3},
    };
    for (const auto& c : cases) {
        // Set in every row, also when there is none, so that the technology of the row before does
        // not carry over.
        VSARadioAccess::setCurrentTechnology(c.technology);
        EXPECT_EQ(MSCNetworkTypeMonitor::networkTypeForFlags(c.flags), c.type)
            << "flags " << c.flags << " technology " << c.technology.value_or("-");
    }
}

TEST_F(NetworkMonitorsTest, TypeMonitorAnnouncesEveryChangeOfTheDefaultRoute) {
    // Created at start-up by the responder base class's initialisation only.
    kits::testing::LogCapture logs;
    // Any other class name must be ignored, which shows in the log staying empty.
    MSCNetworkTypeMonitor::classInitialized("UIView");
    EXPECT_EQ(logs.texts(kits::LogFlag::Info), std::vector<std::string>{});
    MSCNetworkTypeMonitor::classInitialized("UIResponder");
    EXPECT_EQ(logs.texts(kits::LogFlag::Info),
              std::vector<std::string>{"class:UIResponder -- initialize"});
    auto monitor = MSCNetworkTypeMonitor::sharedInstance();
    ASSERT_NE(monitor, nullptr);
    EXPECT_EQ(MSCNetworkTypeMonitor::sharedInstance(), monitor);
    std::vector<int> announced;
    // The notice carries the monitor itself and no extra data, so a listener has to ask the
    // monitor for the type. A failed ASSERT inside the block leaves the block, not the test.
    auto token = NSNotificationCenter::defaultCenter()->addObserverForName(
        kMSCNetworkTypeChangedNotification, nullptr, nullptr, [&](const NSNotification& note) {
            auto object = std::dynamic_pointer_cast<MSCNetworkTypeMonitor>(note.objectRef());
            ASSERT_EQ(object, monitor);
            EXPECT_TRUE(note.userInfo.is_null());
            announced.push_back(object->networkType());
        });
    runUntilIdle();  // the first delivery after scheduling
    // The current type, 1 for Wi-Fi, is announced once after scheduling, before the route has
    // changed.
    ASSERT_EQ(announced, (std::vector<int>{1}));

    // Pending work runs after each change, so the mobile step is delivered before the route goes
    // offline.
    Network::set(NetworkStatus::ReachableViaWWAN);
    runUntilIdle();
    Network::set(NetworkStatus::NotReachable);
    runUntilIdle();
    EXPECT_EQ(announced, (std::vector<int>{1, 2, 0}));
    EXPECT_EQ(monitor->currentNetworkType(), 0);

    monitor->stopMonitor();
    Network::set(NetworkStatus::ReachableViaWiFi);
    runUntilIdle();
    EXPECT_EQ(announced.size(), 3u);
    // Announcements have ended, but the type is still worked out from the present route, so it
    // follows the move to Wi-Fi.
    EXPECT_EQ(monitor->networkType(), 1);  // still readable when stopped
}

// The service records the state it had before each change, which lets a listener compare the two.
TEST_F(NetworkMonitorsTest, ServiceFollowsChangesAndKeepsThePreviousValues) {
    auto service = VSANetworkService::shared();
    // Before its first change: online over Wi-Fi, access type 0, no text.
    EXPECT_EQ(service->status(), VSANetwrokStatusWiFi);
    EXPECT_TRUE(service->isWiFi());
    EXPECT_EQ(service->accessType(), 0);
    EXPECT_EQ(service->previousStatus(), 0);
    EXPECT_EQ(service->networkType(), "");

    kits::testing::LogCapture logs;
    std::vector<std::pair<int, int>> heard;
    auto observer =
        service->observe([&](int status, int access) { heard.emplace_back(status, access); });
    service->start();
    runUntilIdle();
    EXPECT_EQ(service->networkType(), "wifi");
    // Whatever the start itself logged is dropped, so each step below sees its own line alone.
    logs.clear();

    // An empty log marks a step in which the service must notice nothing.
    struct Step {
        NetworkStatus network;
        std::optional<std::string> technology;
        int status, access;
        std::string type;
        std::string log;
    };
    // The first line starts from an unknown access type because no technology is set when the
    // service starts. While offline the radio type is still recorded, so Edge gives 3 although the
    // text is "offline". A mobile route without a known technology reads "wwan".
    const Step steps[] = {
        {NetworkStatus::ReachableViaWWAN, std::string(VSARadioTechnology::LTE), 1, 0, "4g",
         "network:VSANetwrokStatusWiFi->VSANetwrokStatusWWAN "
         "VSAWWANAccessUnknown->VSAWWANAccess4G"},
        {NetworkStatus::NotReachable, std::string(VSARadioTechnology::Edge), 0, 3, "offline",
         "network:VSANetwrokStatusWWAN->VSANetwrokStatusOffline "
         "VSAWWANAccess4G->VSAWWANAccess2G"},
        {NetworkStatus::ReachableViaWWAN, std::nullopt, 1, -1, "wwan",
         "network:VSANetwrokStatusOffline->VSANetwrokStatusWWAN "
         "VSAWWANAccess2G->VSAWWANAccessUnknown"},
        {NetworkStatus::ReachableViaWWAN, std::string(VSARadioTechnology::eHRPD), 1, 1, "3g",
         ""},  // no change of the network state: no notice
    };
    int previousStatus = service->status(), previousAccess = service->accessType();
    for (const auto& step : steps) {
        // The technology is set before the route because the route change is what makes the
        // service read it.
        VSARadioAccess::setCurrentTechnology(step.technology);
        Network::set(step.network);
        runUntilIdle();
        // In the last step the route stays mobile and only the technology differs, so the status
        // stays the same and nothing is logged.
        if (step.log.empty()) {
            EXPECT_EQ(service->status(), previousStatus);
            EXPECT_EQ(logs.texts(kits::LogFlag::Info), std::vector<std::string>{});
            continue;
        }
        // The previous values must equal what the step before left as current, which the test
        // tracks in its own variables.
        EXPECT_EQ(service->previousStatus(), previousStatus);
        EXPECT_EQ(service->previousAccessType(), previousAccess);
        EXPECT_EQ(service->status(), step.status);
        EXPECT_EQ(service->accessType(), step.access);
        EXPECT_EQ(service->networkType(), step.type);
        EXPECT_EQ(heard.back(), std::make_pair(step.status, step.access));
        EXPECT_EQ(logs.texts(kits::LogFlag::Info), std::vector<std::string>{step.log});
        logs.clear();
        previousStatus = step.status;
        previousAccess = step.access;
    }

    // -2 is not a value used for either, so a block that was never called would be noticed. The
    // results are read right after the call, so the block has to run before status() returns.
    int nowStatus = -2, nowAccess = -2;
    service->status([&](int status, int access) {
        nowStatus = status;
        nowAccess = access;
    });
    EXPECT_EQ(nowStatus, 1);
    EXPECT_EQ(nowAccess, 1);  // the radio type now, not the remembered one

    // Stopped, the service keeps its fields; an undisposed observer still hears.
    service->stop();
    observer->dispose();
    const size_t heardBefore = heard.size();
    Network::set(NetworkStatus::ReachableViaWiFi);
    runUntilIdle();
    // The move to Wi-Fi is not picked up, so the status stays at 1 from the last mobile step.
    EXPECT_EQ(service->status(), 1);
    EXPECT_EQ(heard.size(), heardBefore);
}

// The lookup takes the first source that gives a non-empty text, so each part of this test leaves
// the earlier sources silent or makes them answer.
TEST_F(NetworkMonitorsTest, DeviceNetworkTypeFallsBackInOrder) {
    struct Case {
        std::optional<int> statusBarItem;
        std::string expected;
    };
    // The service has not started: its text is empty, so the status bar answers.
    const Case cases[] = {
        {1, "2g"},
        {2, "3g"},
        {3, "4g"},
        {5, "wifi"},
        {std::nullopt, "unknown"},
        // An unnamed item type gives "", so the default-route monitor answers.
        {0, "wifi"},
        {4, "wifi"},
    };
    for (const auto& c : cases) {
        VSARadioAccess::setStatusBarDataNetworkType(c.statusBarItem);
        EXPECT_EQ(VSADeviceNetwork::networkType(), c.expected);
    }

    const std::pair<NetworkStatus, std::string> routes[] = {
        {NetworkStatus::NotReachable, "none"},
        {NetworkStatus::ReachableViaWWAN, "network"},
        {NetworkStatus::ReachableViaWiFi, "wifi"},
    };
    for (const auto& [network, text] : routes) {
        // The text is read without running pending work first, so it must come from the route as
        // it is now and not from a delivered change.
        Network::set(network);
        EXPECT_EQ(VSADeviceNetwork::networkTypeFromMSCNetworkType(), text);
    }
    // An empty technology name counts as none, so the mobile route still reads "network".
    VSARadioAccess::setCurrentTechnology(std::string());
    Network::set(NetworkStatus::ReachableViaWWAN);
    EXPECT_EQ(VSADeviceNetwork::networkTypeFromMSCNetworkType(), "network");
    VSARadioAccess::setCurrentTechnology(std::nullopt);
    // The route returns to Wi-Fi before the service starts, because the final check expects the
    // service to report "wifi".
    Network::set(NetworkStatus::ReachableViaWiFi);

    // Once the service names a type, it wins.
    auto service = VSANetworkService::shared();
    service->start();
    runUntilIdle();
    // Item 1 alone would give "2g", so the "wifi" below can only come from a source that ranks
    // above the status bar.
    VSARadioAccess::setStatusBarDataNetworkType(1);
    EXPECT_EQ(VSADeviceNetwork::networkType(), "wifi");
}

}  // namespace
