/*
 * Drives a location manager against the harness's simulated location service and checks which
 * callbacks reach the delegate, in which order and on which thread. Location sets the service
 * switch, the permission, the position and errors, and runUntilIdle then lets the queued callbacks
 * run. The recorder turns each callback into a short string, so a test can compare the whole
 * sequence at once.
 */
#include "CoreLocation/CLLocationManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/MainThread.h"
#include "Testing/Harness.h"

namespace {

using platform::testing::Location;

class Recorder : public NSObject, public CLLocationManagerDelegate {
    PF_CLASS(Recorder, NSObject)
  public:
    std::vector<std::string> events;
    std::vector<CLLocation> lastLocations;
    bool allOnMain = true;

    void didUpdateLocations(CLLocationManager&, const std::vector<CLLocation>& l) override {
        note("update");
        lastLocations = l;
    }
    void didFailWithError(CLLocationManager&, const NSError& e) override {
        note("fail " + e.domain + " " + std::to_string(e.code));
    }
    void didChangeAuthorizationStatus(CLLocationManager&, CLAuthorizationStatus s) override {
        note("auth " + std::to_string(static_cast<int>(s)));
    }

  private:
    void note(std::string e) {
        events.push_back(std::move(e));
        // Once false this stays false, so a single callback off the main thread is enough to fail
        // the later check.
        allOnMain = allOnMain && platform::isMainThread();
    }
};

class CLLocationManagerTest : public ::testing::Test {
  protected:
    platform::testing::Harness harness_;
    // The fixture has to hold the recorder, since the manager does not keep its delegate alive, as
    // the last test shows.
    Ref<Recorder> recorder_ = alloc<Recorder>();
    Ref<CLLocationManager> manager_ = alloc<CLLocationManager>();
    void SetUp() override { manager_->setDelegate(recorder_); }
};

TEST_F(CLLocationManagerTest, ServicesAreOffByDefaultAndStartingFails) {
    EXPECT_FALSE(CLLocationManager::locationServicesEnabled());
    EXPECT_EQ(CLLocationManager::authorizationStatus(), CLAuthorizationStatus::NotDetermined);
    manager_->startUpdatingLocation();
    // Starting must not call the delegate from within the call; the failure arrives only once the
    // queue runs.
    EXPECT_TRUE(recorder_->events.empty());
    platform::testing::runUntilIdle();
    EXPECT_EQ(recorder_->events, std::vector<std::string>{"fail kCLErrorDomain 1"});
}

TEST_F(CLLocationManagerTest, PermissionThenPositionGivesUpdatesOnMainUntilStopped) {
    Location::setServicesEnabled(true);
    manager_->startUpdatingLocation();
    platform::testing::runUntilIdle();
    EXPECT_TRUE(recorder_->events.empty()) << "no answer from the user and no fix yet";

    manager_->requestWhenInUseAuthorization();
    Location::setPosition(CLLocation{{22.54, 114.06}, 5});
    platform::testing::runUntilIdle();
    // The permission is reported before the position. Updates were started only once, before
    // permission was given, so that request must have stayed pending until now.
    EXPECT_EQ(recorder_->events, (std::vector<std::string>{"auth 4", "update"}));
    ASSERT_EQ(recorder_->lastLocations.size(), 1u);
    EXPECT_EQ(recorder_->lastLocations[0].coordinate, CLLocationCoordinate2DMake(22.54, 114.06));

    Location::deliver({CLLocation{{1, 2}}, CLLocation{{3, 4}}});
    manager_->stopUpdatingLocation();  // a queued update is dropped once stopped
    Location::setPosition(CLLocation{{5, 6}});
    platform::testing::runUntilIdle();
    // Still the two events from before: neither the delivery queued ahead of the stop nor the
    // position set after it came through.
    EXPECT_EQ(recorder_->events.size(), 2u);
    EXPECT_TRUE(recorder_->allOnMain);
}

TEST_F(CLLocationManagerTest, RefusalAndFailuresReachTheDelegate) {
    Location::setServicesEnabled(true);
    Location::setAuthorizationAnswer(CLAuthorizationStatus::Denied);
    manager_->requestWhenInUseAuthorization();
    manager_->startUpdatingLocation();
    platform::testing::runUntilIdle();
    EXPECT_EQ(recorder_->events, (std::vector<std::string>{"auth 2", "fail kCLErrorDomain 1"}));

    Location::setAuthorizationStatus(CLAuthorizationStatus::AuthorizedAlways);
    Location::fail(NSError::make(kCLErrorDomain, kCLErrorLocationUnknown));
    platform::testing::runUntilIdle();
    // Reaches the delegate without a second start, although the first one ended in a refusal.
    EXPECT_EQ(recorder_->events.back(), "fail kCLErrorDomain 0");
}

TEST_F(CLLocationManagerTest, AReleasedDelegateOrManagerIsNotCalled) {
    Location::setServicesEnabled(true);
    Location::setAuthorizationStatus(CLAuthorizationStatus::AuthorizedWhenInUse);
    Location::setPosition(CLLocation{{1, 1}});
    manager_->startUpdatingLocation();
    Weak<Recorder> weak = recorder_;
    // Drops the last strong reference after updates were started with a known position, so a
    // callback may already be waiting for this delegate.
    recorder_.reset();
    platform::testing::runUntilIdle();  // must not touch the released delegate
    EXPECT_TRUE(weak.expired());
    // The manager goes away without having been stopped, and the delivery that follows must not
    // reach it.
    manager_.reset();
    Location::deliver({CLLocation{{2, 2}}});
    platform::testing::runUntilIdle();
}

}  // namespace
