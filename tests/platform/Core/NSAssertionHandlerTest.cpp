/*
 * Drives one small function with two assertions through the handler's three modes: Record keeps
 * failures for inspection, LogAndContinue writes a line to stderr, Abort ends the process. The
 * first two return to the caller, so the function's fallback code runs and its result is checked
 * as well. Mode and records belong to the current handler, and clearing the runtime resets both.
 */
#include <gtest/gtest.h>

#include "Core/NSAssertionHandler.h"
#include "Core/Runtime.h"
#include "CoreTestSupport.h"

namespace {

// A function with a fallback path after its assertion, as callers write them.
int checkedDivide(int a, int b) {
    NSParameterAssert(b != 0);
    // A failed assertion may return, so this guard must stay ahead of the a % b below, which would
    // divide by zero.
    if (b == 0) return 0;
    NSAssert(a % b == 0, "%d is not a multiple of %d", a, b);
    return a / b;
}

using AssertionModes = coretest::RecordingAssertions;

TEST_F(AssertionModes, RecordCollectsEachFailureWithWhereAndWhy) {
    // 7 % 2 is 1, so this records a failure and still returns the truncated quotient 3.
    EXPECT_EQ(checkedDivide(7, 2), 3);
    EXPECT_EQ(checkedDivide(1, 0), 0);
    EXPECT_EQ(checkedDivide(8, 2), 4);

    const auto f = failures();
    ASSERT_EQ(f.size(), 2u);
    EXPECT_EQ(f[0].description, "7 is not a multiple of 2");
    EXPECT_EQ(f[1].description, "Invalid parameter not satisfying: b != 0");
    for (const auto& x : f) {
        EXPECT_EQ(x.function, "checkedDivide");
        EXPECT_NE(x.file.find("NSAssertionHandlerTest.cpp"), std::string::npos);
        EXPECT_GT(x.line, 0);
    }
    // f[0] comes from the later of the two assertions in checkedDivide, hence the slack of 100
    // lines.
    EXPECT_LT(f[0].line, f[1].line + 100);

    NSAssertionHandler::current().clearRecorded();
    EXPECT_TRUE(failures().empty());
}

TEST_F(AssertionModes, LogAndContinueWritesOneLineAndReturns) {
    NSAssertionHandler::current().setMode(NSAssertionHandler::Mode::LogAndContinue);
    ::testing::internal::CaptureStderr();
    const int result = checkedDivide(9, 4);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, 2) << "the fallback path ran";
    EXPECT_NE(err.find("9 is not a multiple of 4"), std::string::npos) << err;
    EXPECT_NE(err.find("checkedDivide"), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_TRUE(failures().empty()) << "nothing is recorded outside Record mode";
}

TEST_F(AssertionModes, ResetHookRestoresLogAndContinueWithNothingRecorded) {
    checkedDivide(1, 0);
    ASSERT_EQ(failures().size(), 1u);
    platform::Runtime::current().clear();
    EXPECT_EQ(NSAssertionHandler::current().mode(), NSAssertionHandler::Mode::LogAndContinue);
    EXPECT_TRUE(failures().empty());
}

TEST(AssertionModesDeathTest, AbortPrintsAndAborts) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The statement runs in a child process, so Abort mode is never set in the parent.
    EXPECT_DEATH(
        {
            NSAssertionHandler::current().setMode(NSAssertionHandler::Mode::Abort);
            checkedDivide(5, 3);
        },
        "5 is not a multiple of 3");
}

}  // namespace
