/*
 * Changes the network status from the test and checks which reports the shared
 * NetworkReachabilityManager hands to its change block. Reports arrive through queued work, so a
 * test calls runUntilIdle before it looks at what was seen. A final table test checks how
 * reachability flags map to a status, without using the manager.
 */
#include "Kits/HTTPClient/NetworkReachabilityManager.h"

#include <gtest/gtest.h>

#include <vector>

#include "Core/MainThread.h"
#include "Kits/HTTPClient/ReachabilityStatus.h"
#include "SystemConfiguration/NetworkMonitor.h"
#include "Testing/Harness.h"

namespace {

using kits::NetworkReachabilityManager;
using kits::NetworkReachabilityStatus;
using platform::NetworkStatus;
using platform::testing::Network;

class NetworkReachabilityManagerTest : public ::testing::Test {
  protected:
    platform::testing::Harness harness_;
    NetworkReachabilityManager& manager_ = NetworkReachabilityManager::sharedManager();
    std::vector<NetworkReachabilityStatus> seen_;
    // Combined with && in the block, so a single report off the main thread keeps it false for the
    // rest of the test.
    bool allOnMain_ = true;

    void SetUp() override {
        // Set before monitoring starts, so that the first report in each test is known to be
        // Wi-Fi.
        Network::set(NetworkStatus::ReachableViaWiFi);
        manager_.setReachabilityStatusChangeBlock([this](NetworkReachabilityStatus s) {
            seen_.push_back(s);
            allOnMain_ = allOnMain_ && platform::isMainThread();
        });
    }
};

TEST_F(NetworkReachabilityManagerTest, ReportsOnceAfterStartThenEveryChange) {
    // Until monitoring starts the status is Unknown, which counts as not reachable, although the
    // network is already set to Wi-Fi.
    EXPECT_EQ(manager_.networkReachabilityStatus(), NetworkReachabilityStatus::Unknown);
    EXPECT_FALSE(manager_.isReachable());

    manager_.startMonitoring();
    // startMonitoring only queues the first report; the block must not run inside the call.
    EXPECT_TRUE(seen_.empty());
    platform::testing::runUntilIdle();
    EXPECT_EQ(seen_, std::vector{NetworkReachabilityStatus::ReachableViaWiFi});
    EXPECT_TRUE(manager_.isReachable());
    EXPECT_TRUE(manager_.isReachableViaWiFi());

    Network::set(NetworkStatus::ReachableViaWWAN);
    platform::testing::runUntilIdle();
    EXPECT_TRUE(manager_.isReachableViaWWAN());
    EXPECT_FALSE(manager_.isReachableViaWiFi());
    Network::set(NetworkStatus::NotReachable);
    platform::testing::runUntilIdle();
    EXPECT_FALSE(manager_.isReachable());

    EXPECT_EQ(seen_, (std::vector{NetworkReachabilityStatus::ReachableViaWiFi,
                                  NetworkReachabilityStatus::ReachableViaWWAN,
                                  NetworkReachabilityStatus::NotReachable}));
    EXPECT_TRUE(allOnMain_);
}

TEST_F(NetworkReachabilityManagerTest, RestartReportsAfreshAndOnlyOnce) {
    manager_.startMonitoring();
    manager_.startMonitoring();  // the first run's queued report must not arrive
    platform::testing::runUntilIdle();
    EXPECT_EQ(seen_.size(), 1u);

    manager_.startMonitoring();
    platform::testing::runUntilIdle();
    EXPECT_EQ(seen_.size(), 2u) << "a restart reports the status once more";

    // Three starts must not leave three observers behind: the change adds one report, taking the
    // count from 2 to 3.
    Network::set(NetworkStatus::NotReachable);
    platform::testing::runUntilIdle();
    EXPECT_EQ(seen_.size(), 3u) << "one change, one report, however often it was started";
}

TEST_F(NetworkReachabilityManagerTest, StopAndRemovedBlockSilenceReports) {
    manager_.startMonitoring();
    platform::testing::runUntilIdle();
    manager_.stopMonitoring();
    Network::set(NetworkStatus::NotReachable);
    platform::testing::runUntilIdle();
    EXPECT_EQ(seen_.size(), 1u);
    // The last known status stays after a stop.
    EXPECT_EQ(manager_.networkReachabilityStatus(), NetworkReachabilityStatus::ReachableViaWiFi);

    // Without a block, monitoring still tracks the network: the start picks up the NotReachable
    // that was set while it was stopped.
    manager_.setReachabilityStatusChangeBlock(nullptr);
    manager_.startMonitoring();
    platform::testing::runUntilIdle();
    EXPECT_EQ(seen_.size(), 1u);
    EXPECT_EQ(manager_.networkReachabilityStatus(), NetworkReachabilityStatus::NotReachable);
}

TEST(ReachabilityStatusTest, FlagsClassify) {
    constexpr auto R = kSCNetworkReachabilityFlagsReachable;
    constexpr auto Req = kSCNetworkReachabilityFlagsConnectionRequired;
    constexpr auto OnTraffic = kSCNetworkReachabilityFlagsConnectionOnTraffic;
    constexpr auto OnDemand = kSCNetworkReachabilityFlagsConnectionOnDemand;
    constexpr auto Intervention = kSCNetworkReachabilityFlagsInterventionRequired;
    constexpr auto WWAN = kSCNetworkReachabilityFlagsIsWWAN;
    using S = NetworkReachabilityStatus;
    // Reachable is required first, so WWAN alone gives NotReachable. ConnectionRequired then rules
    // a network out unless it connects on traffic or on demand with no intervention needed. WWAN
    // only decides between the two reachable results: R | Req | OnDemand | WWAN passes and is
    // reported as WWAN.
    struct Case {
        SCNetworkReachabilityFlags flags;
        S status;
    } cases[] = {
        {0, S::NotReachable},
        {WWAN, S::NotReachable},
        {R, S::ReachableViaWiFi},
        {R | kSCNetworkReachabilityFlagsIsDirect, S::ReachableViaWiFi},
        {R | WWAN, S::ReachableViaWWAN},
        {R | Req, S::NotReachable},
        {R | Req | OnTraffic, S::ReachableViaWiFi},
        {R | Req | OnDemand | WWAN, S::ReachableViaWWAN},
        {R | Req | OnDemand | Intervention, S::NotReachable},
        {R | kSCNetworkReachabilityFlagsTransientConnection, S::ReachableViaWiFi},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kits::networkReachabilityStatusForFlags(c.flags), c.status)
            << "flags 0x" << std::hex << c.flags;
}

}  // namespace
