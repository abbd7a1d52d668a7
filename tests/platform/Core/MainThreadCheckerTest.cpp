/*
 * Checks that a mutator guarded by PF_REQUIRE_MAIN runs on the main thread, and is dropped and
 * reported on any other. The fixture marks the test's own thread as main; each test then calls the
 * mutator from a second thread and looks at what reached a custom handler, stderr or the recorded
 * assertions.
 */
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Core/MainThreadChecker.h"
#include "CoreTestSupport.h"

namespace {

// A stand-in mutator, written the way view mutators are.
struct Counter {
    int applied = 0;
    void setNeedsLayout() {
        // The macro yields true off the main thread, so the early return leaves applied as it was.
        if (PF_REQUIRE_MAIN("setNeedsLayout")) return;
        ++applied;
    }
};

class MainThreadRule : public coretest::RecordingAssertions {
  protected:
    void SetUp() override {
        RecordingAssertions::SetUp();
        platform::setMainThread();
    }
    template <class Fn>
    static void onSecondThread(Fn fn) {
        std::thread t(fn);
        // Joining here lets callers read the counter and the reports without a race, and keeps
        // their captured locals alive for as long as the thread runs.
        t.join();
    }
};

TEST_F(MainThreadRule, OffMainCallIsReportedAndDroppedOnMainItRuns) {
    std::mutex m;
    std::vector<std::string> reported;
    MainThreadChecker::setViolationHandler([&](const char* op) {
        std::lock_guard lock(m);
        reported.push_back(op);
    });
    Counter c;
    c.setNeedsLayout();
    EXPECT_EQ(c.applied, 1);
    EXPECT_TRUE(reported.empty());

    onSecondThread([&] { c.setNeedsLayout(); });
    EXPECT_EQ(c.applied, 1) << "dropped off main";
    EXPECT_EQ(reported, std::vector<std::string>{"setNeedsLayout"});
    EXPECT_TRUE(failures().empty()) << "a custom handler replaces the default";
}

TEST_F(MainThreadRule, DefaultHandlerLogsTheOperationAndFailsAnAssertion) {
    Counter c;
    ::testing::internal::CaptureStderr();
    onSecondThread([&] { c.setNeedsLayout(); });
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(c.applied, 0);
    EXPECT_NE(err.find("setNeedsLayout"), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    const auto f = failures();
    ASSERT_EQ(f.size(), 1u);
    EXPECT_NE(f[0].description.find("setNeedsLayout"), std::string::npos);
}

TEST_F(MainThreadRule, ResetHookRestoresTheDefaultHandler) {
    int custom = 0;
    MainThreadChecker::setViolationHandler([&](const char*) { ++custom; });
    platform::Runtime::current().clear();
    // Clearing the runtime also puts the assertion mode back to LogAndContinue, so Record is set
    // again; without it failures() would stay empty.
    NSAssertionHandler::current().setMode(NSAssertionHandler::Mode::Record);
    ::testing::internal::CaptureStderr();
    onSecondThread([] { Counter().setNeedsLayout(); });
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(custom, 0);
    EXPECT_EQ(failures().size(), 1u);
}

}  // namespace
