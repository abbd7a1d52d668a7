/*
 * Drives the SCNetworkReachability calls through a test network whose state is set by hand, and
 * checks which flags reach the callback, when, and on which thread. A target is created, given a
 * callback and a context, then scheduled on the main run loop. From then on a report is queued and
 * arrives when runUntilIdle turns the loop, where record appends it to a vector that the test
 * reads. The starting state comes from PHONECLIENT_NETWORK, so the environment must be settled
 * before a target is created, and Network::set changes the state later.
 */
#include "SystemConfiguration/SCNetworkReachability.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "Core/MainThread.h"
#include "Foundation/RunLoop/NSRunLoop.h"
#include "SystemConfiguration/CaptiveNetwork.h"
#include "SystemConfiguration/NetlinkRoutes.h"
#include "SystemConfiguration/NetworkMonitor.h"
#include "Testing/Harness.h"

namespace {

using platform::NetworkStatus;
using platform::testing::Network;

// Plain reachability has no bit of its own for WiFi: it is the reachable bit without the WWAN bit.
// No connection at all is 0.
constexpr SCNetworkReachabilityFlags kWiFi = kSCNetworkReachabilityFlagsReachable;
constexpr SCNetworkReachabilityFlags kWWAN =
    kSCNetworkReachabilityFlagsReachable | kSCNetworkReachabilityFlagsIsWWAN;

// Sets $PHONECLIENT_NETWORK for one test and puts the old value back.
class NetworkEnv {
  public:
    // Passing null unsets the variable, which is a different case from setting it to some text.
    explicit NetworkEnv(const char* value) {
        // The old value is copied into a string first, because the pointer from getenv may go
        // stale once setenv or unsetenv runs.
        if (const char* old = std::getenv("PHONECLIENT_NETWORK")) old_ = old;
        if (value)
            ::setenv("PHONECLIENT_NETWORK", value, 1);
        else
            ::unsetenv("PHONECLIENT_NETWORK");
    }
    ~NetworkEnv() {
        if (old_)
            ::setenv("PHONECLIENT_NETWORK", old_->c_str(), 1);
        else
            ::unsetenv("PHONECLIENT_NETWORK");
    }

  private:
    // Empty when the variable was not set before, so the destructor knows to unset it and not to
    // leave an empty value behind.
    std::optional<std::string> old_;
};

// One delivery as the callback saw it. The thread has to be noted during the call, since it cannot
// be found out afterwards.
struct Report {
    SCNetworkReachabilityFlags flags;
    bool onMain;
};

// info must point to a vector of Report that outlives the scheduled target, as the cast cannot
// check it.
void record(SCNetworkReachabilityRef, SCNetworkReachabilityFlags flags, void* info) {
    static_cast<std::vector<Report>*>(info)->push_back({flags, platform::isMainThread()});
}

SCNetworkReachabilityRef zeroAddressTarget() {
    sockaddr_in zero{};
    zero.sin_family = AF_INET;
    // The address is a local that ends with this call, so creation has to take what it needs from
    // it here.
    return SCNetworkReachabilityCreateWithAddress(nullptr, reinterpret_cast<sockaddr*>(&zero));
}

class ReachabilityTest : public ::testing::Test {
  protected:
    // Order matters. The harness sets the variable to "online" as it starts, then env_ unsets it.
    // They are destroyed in reverse, so env_ puts "online" back before the harness restores the
    // process's own value.
    platform::testing::Harness harness_;
    NetworkEnv env_{nullptr};  // unset: the default backend
    std::vector<Report> reports_;

    // Gives back a target with its first report still pending. The caller must hold on to the
    // result, because a target that is let go reports nothing.
    SCNetworkReachabilityRef scheduled() {
        auto target = zeroAddressTarget();
        SCNetworkReachabilityContext context;
        context.info = &reports_;
        // The callback is in place before scheduling, so the first report has somewhere to go.
        EXPECT_TRUE(SCNetworkReachabilitySetCallback(target, &record, &context));
        EXPECT_TRUE(SCNetworkReachabilityScheduleWithRunLoop(target, NSRunLoop::mainRunLoop(),
                                                             NSDefaultRunLoopMode));
        return target;
    }
};

TEST_F(ReachabilityTest, FirstReportOnFirstTurnThenEveryChangeOnMain) {
    auto target = scheduled();
    EXPECT_TRUE(reports_.empty()) << "the first report must wait for a turn";
    platform::testing::runUntilIdle();
    ASSERT_EQ(reports_.size(), 1u);
    EXPECT_EQ(reports_[0].flags, kWiFi);

    // The loop is not turned between this call and the check below, so a callback made directly
    // from set would show up as a second report.
    Network::set(NetworkStatus::ReachableViaWWAN);
    EXPECT_EQ(reports_.size(), 1u) << "changes are delivered on the run loop, not inline";
    platform::testing::runUntilIdle();
    Network::set(NetworkStatus::ReachableViaWWAN);  // no change: no report
    Network::set(NetworkStatus::NotReachable);
    platform::testing::runUntilIdle();

    // Three reports for three calls to set: the first one on scheduling, then WWAN, then not
    // reachable. The repeated WWAN adds none.
    ASSERT_EQ(reports_.size(), 3u);
    EXPECT_EQ(reports_[1].flags, kWWAN);
    EXPECT_EQ(reports_[2].flags, 0u);
    for (const auto& r : reports_) EXPECT_TRUE(r.onMain);

    // Starts at a value the call should not produce, so a call that returned true without writing
    // would be noticed.
    SCNetworkReachabilityFlags flags = 99;
    ASSERT_TRUE(SCNetworkReachabilityGetFlags(target, &flags));
    EXPECT_EQ(flags, 0u);
}

TEST_F(ReachabilityTest, ChangeReportedFromAnotherThreadArrivesOnMain) {
    auto target = scheduled();
    platform::testing::runUntilIdle();
    // Joining before the loop turns makes sure the change is already queued. Otherwise
    // runUntilIdle could return before the thread had called set.
    std::thread([] { Network::set(NetworkStatus::NotReachable); }).join();
    platform::testing::runUntilIdle();
    ASSERT_EQ(reports_.size(), 2u);
    EXPECT_EQ(reports_[1].flags, 0u);
    EXPECT_TRUE(reports_[1].onMain);
}

TEST_F(ReachabilityTest, UnscheduleDropsEvenAQueuedReport) {
    auto target = scheduled();
    platform::testing::runUntilIdle();
    Network::set(NetworkStatus::NotReachable);  // queued, not yet delivered
    ASSERT_TRUE(SCNetworkReachabilityUnscheduleFromRunLoop(target, NSRunLoop::mainRunLoop(),
                                                           NSDefaultRunLoopMode));
    platform::testing::runUntilIdle();
    Network::set(NetworkStatus::ReachableViaWiFi);
    platform::testing::runUntilIdle();
    // Still just the first report: neither the change queued before unscheduling nor the one made
    // after it was delivered.
    EXPECT_EQ(reports_.size(), 1u);

    // Scheduling again gives a fresh first report.
    ASSERT_TRUE(SCNetworkReachabilityScheduleWithRunLoop(target, NSRunLoop::mainRunLoop(),
                                                         NSDefaultRunLoopMode));
    platform::testing::runUntilIdle();
    ASSERT_EQ(reports_.size(), 2u);
    // The fresh report carries the state at the time of rescheduling, WiFi, and not the dropped
    // change to not reachable.
    EXPECT_EQ(reports_[1].flags, kWiFi);
}

TEST_F(ReachabilityTest, ATargetReleasedWithAQueuedReportIsNotCalled) {
    auto target = scheduled();
    // Lets go of the test's reference while the first report is still waiting for a turn.
    target.reset();
    platform::testing::runUntilIdle();
    EXPECT_TRUE(reports_.empty());
}

TEST_F(ReachabilityTest, ContextInfoIsRetainedOnceAndReleasedOnce) {
    // Static, so the lambdas can count without a capture. They are zeroed on the next line because
    // statics keep their values if the test is repeated in one process.
    static int retains = 0, releases = 0;
    retains = releases = 0;
    int token = 0;
    {
        auto target = zeroAddressTarget();
        SCNetworkReachabilityContext context;
        // This points to an int, not to the vector that record expects, so the target must not be
        // scheduled here.
        context.info = &token;
        context.retain = [](const void* p) -> const void* {
            ++retains;
            return p;
        };
        context.release = [](const void*) { ++releases; };
        ASSERT_TRUE(SCNetworkReachabilitySetCallback(target, &record, &context));
        // replaces: releases the first
        ASSERT_TRUE(SCNetworkReachabilitySetCallback(target, &record, &context));
        // The first call retains once. The second retains again and releases the first, giving 2
        // and 1. The end of the scope drops the target and brings releases to 2.
        EXPECT_EQ(retains, 2);
        EXPECT_EQ(releases, 1);
    }
    EXPECT_EQ(releases, 2);
}

TEST_F(ReachabilityTest, RefusesNullAndForeignArguments) {
    sockaddr unix_addr{};
    unix_addr.sa_family = AF_UNIX;
    EXPECT_EQ(SCNetworkReachabilityCreateWithAddress(nullptr, nullptr), nullptr);
    EXPECT_EQ(SCNetworkReachabilityCreateWithAddress(nullptr, &unix_addr), nullptr);
    EXPECT_EQ(SCNetworkReachabilityCreateWithName(nullptr, nullptr), nullptr);
    EXPECT_EQ(SCNetworkReachabilityCreateWithName(nullptr, ""), nullptr);

    SCNetworkReachabilityFlags flags = 0;
    EXPECT_FALSE(SCNetworkReachabilityGetFlags(nullptr, &flags));
    EXPECT_FALSE(SCNetworkReachabilityGetFlags(zeroAddressTarget(), nullptr));
    EXPECT_FALSE(SCNetworkReachabilitySetCallback(nullptr, &record, nullptr));
    EXPECT_FALSE(SCNetworkReachabilityScheduleWithRunLoop(nullptr, NSRunLoop::mainRunLoop(), ""));
    EXPECT_FALSE(SCNetworkReachabilityScheduleWithRunLoop(zeroAddressTarget(), nullptr, ""));

    // A host name is accepted too, and with the variable unset it gives the same flags as the zero
    // address.
    auto byName = SCNetworkReachabilityCreateWithName(nullptr, "example.org");
    ASSERT_NE(byName, nullptr);
    ASSERT_TRUE(SCNetworkReachabilityGetFlags(byName, &flags));
    EXPECT_EQ(flags, kWiFi);
}

// A null env means that the variable is unset for the case.
struct BackendCase {
    const char* env;
    SCNetworkReachabilityFlags flags;
};

class ReachabilityBackendTest : public ::testing::TestWithParam<BackendCase> {};

TEST_P(ReachabilityBackendTest, EnvironmentChoosesTheForcedState) {
    platform::testing::Harness harness;  // forces "online"; the case's setting comes after
    // Declared after the harness so that its value wins, and destroyed before it so that the
    // restores run in the right order.
    NetworkEnv env(GetParam().env);
    SCNetworkReachabilityFlags flags = 12345;
    ASSERT_TRUE(SCNetworkReachabilityGetFlags(zeroAddressTarget(), &flags));
    EXPECT_EQ(flags, GetParam().flags);
}

// The unknown word "sideways" is not an error: it gives the same result as an unset variable.
INSTANTIATE_TEST_SUITE_P(Modes, ReachabilityBackendTest,
                         ::testing::Values(BackendCase{nullptr, kWiFi},
                                           BackendCase{"online", kWiFi}, BackendCase{"offline", 0},
                                           BackendCase{"wwan", kWWAN},
                                           BackendCase{"sideways", kWiFi}),
                         [](const ::testing::TestParamInfo<BackendCase>& info) {
                             // The name becomes the suffix of the test name. Null has to be
                             // replaced, since a std::string cannot be built from it.
                             return std::string(info.param.env ? info.param.env : "unset");
                         });

TEST(NetlinkReachabilityTest, AutoFollowsTheKernelsDefaultRoute) {
    auto hasRoute = platform::detail::netlinkHasDefaultRoute();
    // This asks whether there is an answer at all, while *hasRoute below is the answer itself. A
    // machine without a default route still runs the test and expects 0.
    if (!hasRoute) GTEST_SKIP() << "netlink is not available here";
    platform::testing::Harness harness;
    NetworkEnv env("auto");
    // Declared before the target so that it outlives it, as the callback writes here.
    std::vector<Report> reports;
    auto target = zeroAddressTarget();
    SCNetworkReachabilityContext context;
    context.info = &reports;
    ASSERT_TRUE(SCNetworkReachabilitySetCallback(target, &record, &context));
    ASSERT_TRUE(SCNetworkReachabilityScheduleWithRunLoop(target, NSRunLoop::mainRunLoop(), ""));
    platform::testing::runUntilIdle();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].flags, *hasRoute ? kWiFi : 0u);

    // The test hook still wins over the kernel, and the watcher stops cleanly.
    Network::set(*hasRoute ? NetworkStatus::NotReachable : NetworkStatus::ReachableViaWiFi);
    // The state set above is the opposite of what the kernel said. The same state would be no
    // change and would bring no second report.
    platform::testing::runUntilIdle();
    ASSERT_EQ(reports.size(), 2u);
}

TEST(CaptiveNetworkTest, AnswersNothing) {
    EXPECT_FALSE(CNCopySupportedInterfaces().has_value());
    for (const char* name : {"en0", "wlan0", ""})
        EXPECT_TRUE(CNCopyCurrentNetworkInfo(name).is_null());
}

}  // namespace
