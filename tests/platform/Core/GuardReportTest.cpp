/*
 * Exercises the guard reporter, which hands each text to one installed handler or, with none
 * installed, to stderr. The handler is process-wide state, so the fixture clears the runtime after
 * each test to restore the default. The last test needs no handler: it checks how arguments are
 * classed as absent and turned into report text.
 */
#include "Core/GuardReport.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Core/Json.h"
#include "Core/Runtime.h"

namespace {

class GuardReportTest : public ::testing::Test {
  protected:
    // Handlers here capture test locals by reference, so one left installed would point at dead
    // variables.
    void TearDown() override { platform::Runtime::current().clear(); }
};

TEST_F(GuardReportTest, TheInstalledHandlerGetsEachTextAndNullRestoresStderr) {
    std::vector<std::string> seen;
    platform::setGuardReportHandler([&](const std::string& text) { seen.push_back(text); });
    platform::reportGuardViolation("one");
    platform::reportGuardViolation("two");
    EXPECT_EQ(seen, (std::vector<std::string>{"one", "two"}));

    platform::setGuardReportHandler(nullptr);
    ::testing::internal::CaptureStderr();
    platform::reportGuardViolation("three");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "guard: three\n");
    // Still two: the removed handler did not receive the third text.
    EXPECT_EQ(seen.size(), 2u);
}

TEST_F(GuardReportTest, AHandlerMayReportAgainAndReplaceItself) {
    std::vector<std::string> seen;
    platform::setGuardReportHandler([&](const std::string& text) {
        seen.push_back(text);
        // Replaces the handler while it is still running. The nested report below must already
        // reach the new one, giving "later nested", and must not block on the call in progress.
        platform::setGuardReportHandler(
            [&](const std::string& later) { seen.push_back("later " + later); });
        platform::reportGuardViolation("nested");
    });
    platform::reportGuardViolation("first");
    EXPECT_EQ(seen, (std::vector<std::string>{"first", "later nested"}));
}

TEST_F(GuardReportTest, ResetHooksPutTheDefaultBack) {
    bool called = false;
    platform::setGuardReportHandler([&](const std::string&) { called = true; });
    // Clearing must drop the handler on its own, without a call that sets it to null.
    platform::Runtime::current().clear();
    ::testing::internal::CaptureStderr();
    platform::reportGuardViolation("x");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "guard: x\n");
    EXPECT_FALSE(called);
}

// Offers description() without deriving from NSObject, so the method alone must be enough for
// describeArgument to use it.
struct Described {
    std::string description() const { return "<Described>"; }
};

TEST(GuardReportArguments, AbsenceAndTextFollowThePlatform) {
    using platform::detail::describeArgument;
    using platform::detail::isAbsentArgument;
    const char* noText = nullptr;
    EXPECT_TRUE(isAbsentArgument(noText));
    EXPECT_TRUE(isAbsentArgument(std::shared_ptr<int>()));
    EXPECT_TRUE(isAbsentArgument(std::optional<int>()));
    EXPECT_TRUE(isAbsentArgument(nullptr));
    // Absence means null or an empty optional, not a zero or empty value; an optional holding 0
    // therefore counts as present.
    EXPECT_FALSE(isAbsentArgument(0));
    EXPECT_FALSE(isAbsentArgument(std::string()));
    EXPECT_FALSE(isAbsentArgument(std::optional<int>(0)));

    // The uint64_t case is 2^64 - 1, which would print as -1 if it passed through a signed type. A
    // pointer to something without description() gives a placeholder, not its address.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {describeArgument(noText), "(null)"},
        {describeArgument(std::optional<std::string>()), "(null)"},
        {describeArgument(std::shared_ptr<Described>()), "(null)"},
        {describeArgument("key"), "key"},
        {describeArgument(std::string("键")), "键"},
        {describeArgument(42), "42"},
        {describeArgument(uint64_t(18446744073709551615ull)), "18446744073709551615"},
        {describeArgument(true), "1"},
        {describeArgument(std::make_shared<Described>()), "<Described>"},
        {describeArgument(Described{}), "<Described>"},
        {describeArgument(std::make_shared<int>(5)), "<object>"},
        {describeArgument(JsonValue("text")), "text"},
        {describeArgument(JsonValue(7)), "7"},
        // Containers are never dumped into a report.
        {describeArgument(JsonValue{{"token", "secret"}}), "<object>"},
    };
    for (const auto& [got, expected] : cases) EXPECT_EQ(got, expected);
}

}  // namespace
