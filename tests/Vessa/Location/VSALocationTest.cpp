/*
 * Drives the shared location getter against a scripted platform location service and checks what
 * reaches the completions. A test turns services on, makes a request through getLocation, then
 * lets a position or a failure arrive and runs the loop until idle before it looks at the gathered
 * answers. The getter's state and manager are read next to the answers, because they show what it
 * keeps between requests: 2 follows a position and 3 a failure, and in both cases the manager is
 * gone once the running request is answered.
 */
#include "Vessa/Location/VSALocation.h"

#include <gtest/gtest.h>

#include <vector>

#include "Testing/Harness.h"

namespace {

using platform::testing::Location;

// Holds copies of both completion arguments, since the completion gets them by reference and the
// tests look at them after the call has returned.
struct Answer {
    CLLocation location;
    std::optional<NSError> error;
};

class VSALocationTest : public ::testing::Test {
  protected:
    platform::testing::Harness harness_;
    // Declared after harness_, so the harness is constructed before the shared getter is fetched
    // and is destroyed after this reference is dropped.
    Ref<VSALocation> getter_ = VSALocation::shared();
    std::vector<Answer> answers_;

    // The returned closure holds a plain pointer to the fixture, so it must not be called after
    // the test has ended.
    VSALocation::Completion record() {
        return [this](const CLLocation& l, const std::optional<NSError>& e) {
            answers_.push_back({l, e});
        };
    }
    // A test that skips this call runs with services off; the first test depends on that.
    void enableServices() {
        Location::setServicesEnabled(true);
        Location::setAuthorizationAnswer(CLAuthorizationStatus::AuthorizedWhenInUse);
    }
};

TEST_F(VSALocationTest, ServicesOffAnswersAtOnceWithError159) {
    getter_->getLocation(record());
    ASSERT_EQ(answers_.size(), 1u) << "answered before getLocation returns";
    ASSERT_TRUE(answers_[0].error.has_value());
    EXPECT_EQ(answers_[0].error->domain, "CoordinateGetter");
    EXPECT_EQ(answers_[0].error->code, 159);
    EXPECT_EQ(answers_[0].error->userInfo, JsonValue({{"detail", "locationServicesDisabled!"}}));
    // An error answer still carries a location, with coordinate 0, 0, so a receiver has to look at
    // the error before it uses the position.
    EXPECT_EQ(answers_[0].location.coordinate, CLLocationCoordinate2DMake(0, 0));
    EXPECT_EQ(getter_->state(), 0);
    EXPECT_EQ(getter_->manager(), nullptr);
}

TEST_F(VSALocationTest, AnAnswerWithServicesOffIsTheOnlyOne) {
    // A request is running when services go off; the next request is
    // answered at once and must not be answered again by the running one.
    enableServices();
    bool firstCalled = false;
    getter_->getLocation(
        [&](const CLLocation&, const std::optional<NSError>&) { firstCalled = true; });
    // The first request has already been started here, so its running updates can still bring in a
    // fix later.
    Location::setServicesEnabled(false);
    getter_->getLocation(record());
    ASSERT_EQ(answers_.size(), 1u);
    ASSERT_TRUE(answers_[0].error.has_value());
    EXPECT_EQ(answers_[0].error->code, 159);

    Location::setServicesEnabled(true);
    Location::deliver({CLLocation{{1, 2}}});
    platform::testing::runUntilIdle();
    EXPECT_EQ(answers_.size(), 1u) << "one request, one answer";
    EXPECT_FALSE(firstCalled) << "the replaced completion is never called";
    // State 2 shows that the fix did reach the getter, so the unchanged count means no completion
    // was left to call, not that nothing arrived.
    EXPECT_EQ(getter_->state(), 2);
}

TEST_F(VSALocationTest, DeliversOnePositionThenForgetsTheRequest) {
    enableServices();
    std::vector<CLAuthorizationStatus> statuses;
    getter_->setAuthorChanged([&](CLAuthorizationStatus s) { statuses.push_back(s); });
    Location::setPosition(CLLocation{{22.543, 114.057}, 10});

    getter_->getLocation(record());
    ASSERT_NE(getter_->manager(), nullptr);
    EXPECT_EQ(getter_->manager()->desiredAccuracy(), kCLLocationAccuracyBest);
    // The platform measures this filter in metres, so updates are wanted after a move of one
    // kilometre.
    EXPECT_EQ(getter_->manager()->distanceFilter(), 1000);
    platform::testing::runUntilIdle();

    ASSERT_EQ(answers_.size(), 1u);
    EXPECT_FALSE(answers_[0].error.has_value());
    EXPECT_EQ(answers_[0].location.coordinate, CLLocationCoordinate2DMake(22.543, 114.057));
    EXPECT_EQ(getter_->state(), 2);
    EXPECT_EQ(getter_->manager(), nullptr);
    EXPECT_EQ(statuses, std::vector{CLAuthorizationStatus::AuthorizedWhenInUse})
        << "permission is asked for on a system newer than 8.0";

    // The position moves after the answer. With the manager gone and the completion forgotten, the
    // count must stay at 1.
    Location::setPosition(CLLocation{{1, 1}});
    platform::testing::runUntilIdle();
    EXPECT_EQ(answers_.size(), 1u) << "one request, one answer";
}

TEST_F(VSALocationTest, ASecondRequestReplacesTheFirstAndRestartsTheSameManager) {
    enableServices();
    bool firstCalled = false;
    getter_->getLocation(
        [&](const CLLocation&, const std::optional<NSError>&) { firstCalled = true; });
    // Keeping this reference holds the first manager alive after the getter drops it. That allows
    // the later isUpdatingLocation check, and it means the final comparison cannot be fooled by a
    // new manager placed at the same address.
    auto manager = getter_->manager();
    getter_->getLocation(record());
    EXPECT_EQ(getter_->manager(), manager);
    EXPECT_TRUE(manager->isUpdatingLocation());

    Location::deliver({CLLocation{{1, 2}}, CLLocation{{3, 4}}});
    platform::testing::runUntilIdle();
    EXPECT_FALSE(firstCalled);
    ASSERT_EQ(answers_.size(), 1u);
    EXPECT_EQ(answers_[0].location.coordinate, CLLocationCoordinate2DMake(1, 2))
        << "only the first of several fixes";
    EXPECT_FALSE(manager->isUpdatingLocation());

    // A later request makes a fresh manager.
    getter_->getLocation(record());
    EXPECT_NE(getter_->manager(), manager);
}

TEST_F(VSALocationTest, APlatformFailureAnswersWithItsError) {
    enableServices();
    getter_->getLocation(record());
    Location::fail(NSError::make(kCLErrorDomain, kCLErrorLocationUnknown));
    platform::testing::runUntilIdle();
    ASSERT_EQ(answers_.size(), 1u);
    ASSERT_TRUE(answers_[0].error.has_value());
    EXPECT_EQ(answers_[0].error->domain, kCLErrorDomain);
    EXPECT_EQ(answers_[0].location.coordinate, CLLocationCoordinate2DMake(0, 0));
    EXPECT_EQ(getter_->state(), 3);
    EXPECT_EQ(getter_->manager(), nullptr);
}

TEST_F(VSALocationTest, AnUpdateWithNoRequestOnlySetsTheState) {
    enableServices();
    Location::setPosition(CLLocation{{5, 5}});
    getter_->getLocation(record());
    platform::testing::runUntilIdle();
    ASSERT_EQ(answers_.size(), 1u);

    // This manager does not belong to the getter. Calling the delegate methods directly with it
    // shows that they set the state, 3 and then 2, even when no request is waiting, and that the
    // answered completion is not called again.
    auto stray = alloc<CLLocationManager>();
    getter_->didFailWithError(*stray, NSError::make(kCLErrorDomain, 0));
    EXPECT_EQ(getter_->state(), 3);
    getter_->didUpdateLocations(*stray, {CLLocation{{6, 6}}});
    EXPECT_EQ(getter_->state(), 2);
    EXPECT_EQ(answers_.size(), 1u);
}

TEST_F(VSALocationTest, ACompletionMayAskAgain) {
    enableServices();
    Location::setPosition(CLLocation{{7, 7}});
    int calls = 0;
    // Declared before it is assigned because the lambda refers to itself by reference; it has to
    // outlive both requests.
    VSALocation::Completion again;
    again = [&](const CLLocation&, const std::optional<NSError>&) {
        // Asks again on the first call alone, which ends the chain at two. If the getter cleared
        // its request after calling the completion instead of before, the new request would be
        // wiped and calls would stay at 1.
        if (++calls == 1) getter_->getLocation(again);
    };
    getter_->getLocation(again);
    platform::testing::runUntilIdle();
    EXPECT_EQ(calls, 2) << "the request made inside the completion is answered too";
}

}  // namespace
