/*
 * Checks process exit, process information and log output against an environment supplied by the
 * harness, including the home directory. The exit interceptor records the code and returns, so
 * exitProcess can be called repeatedly inside one test. Hooks and interceptor append to one event
 * list, whose order is the result.
 */
#include "Foundation/NSProcessInfo.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "Foundation/NSLog.h"
#include "Testing/Harness.h"

namespace {

class NSProcessInfoTest : public ::testing::Test {
  protected:
    platform::testing::Harness h;
};

TEST_F(NSProcessInfoTest, ExitRunsShutdownHooksFirstThenTheInterceptor) {
    std::vector<std::string> events;
    platform::testing::setExitInterceptor(
        [&](int code) { events.push_back("exit " + std::to_string(code)); });
    platform::addShutdownHook("store", [&] { events.push_back("flush store"); });
    // Hooks run in the order added. The nested call reaches the interceptor with 9 and returns,
    // then the outer call finishes with 0, which is why 9 comes first.
    platform::addShutdownHook("log", [&] {
        events.push_back("flush log");
        platform::exitProcess(9);  // re-entry finds no hooks left
    });
    platform::exitProcess(0);
    EXPECT_EQ(events, (std::vector<std::string>{"flush store", "flush log", "exit 9", "exit 0"}));

    // Hooks run once.
    events.clear();
    platform::exitProcess(1);
    EXPECT_EQ(events, (std::vector<std::string>{"exit 1"}));
}

TEST_F(NSProcessInfoTest, NameAndEnvironment) {
    auto info = NSProcessInfo::processInfo();
    EXPECT_EQ(info->processName(), "foundation_services_tests");
    ::setenv("PHONECLIENT_TEST_VALUE", "a=b", 1);
    // The value itself contains an equals sign, so an entry must be split at its first one only.
    JsonValue env = info->environment();
    EXPECT_EQ(env["PHONECLIENT_TEST_VALUE"], "a=b");
    EXPECT_EQ(env["PHONECLIENT_HOME"], h.home());
    ::unsetenv("PHONECLIENT_TEST_VALUE");
}

TEST_F(NSProcessInfoTest, NSLogWritesOneStampedLineToStderr) {
    ::testing::internal::CaptureStderr();
    NSLog("login %s took %d ms", "ok", 42);
    std::string out = ::testing::internal::GetCapturedStderr();
    // The virtual clock starts at 2026-01-15 10:00:00 +08:00.
    std::regex line(
        R"(^2026-01-15 10:00:00\.000 foundation_services_tests\[\d+:\d+\] login ok took 42 ms\n$)");
    EXPECT_TRUE(std::regex_match(out, line)) << out;
}

}  // namespace
