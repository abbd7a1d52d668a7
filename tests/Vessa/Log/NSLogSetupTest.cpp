/*
 * Runs the logging setup once on an empty facade and checks which loggers it attached, in what
 * order, and how each is configured.
 */
#include <gtest/gtest.h>

#include "Kits/Logging/ConsoleLogger.h"
#include "Kits/Logging/FileLogger.h"
#include "Kits/Logging/SystemLogger.h"
#include "Testing/Harness.h"
#include "Vessa/Log/NSLogSetup.h"
#include "Vessa/Log/TOVIQLogCustomFormatter.h"

namespace {

using kits::LogColor;
using kits::LogFlag;

TEST(NSLogSetupTest, AttachesConsoleFileAndSystemLoggersAsConfigured) {
    platform::testing::Harness harness;
    EXPECT_TRUE(kits::LogFacade::shared().allLoggers().empty());
    NSLogSetup();
    const auto loggers = kits::LogFacade::shared().allLoggers();
    ASSERT_EQ(loggers.size(), 3u);

    // Loggers are looked up by position, so this test also fixes the order: console, file, system.
    auto console = std::dynamic_pointer_cast<kits::ConsoleLogger>(loggers[0]);
    ASSERT_EQ(console, kits::ConsoleLogger::sharedInstance());
    EXPECT_TRUE(console->colorsEnabled());
    auto formatter = std::dynamic_pointer_cast<TOVIQLogCustomFormatter>(console->logFormatter());
    ASSERT_NE(formatter, nullptr);
    // One logger holds this formatter, which agrees with the two null formatter checks further
    // down.
    EXPECT_EQ(formatter->atomicLoggerCount(), 1);
    struct Colour {
        LogFlag flag;
        LogColor color;
    };
    // Components are fractions of 255, so 128 becomes about 0.502; the fourth value is the alpha.
    const Colour colours[] = {
        {LogFlag::Debug, {0, 128.0 / 255, 1, 1}},
        {LogFlag::Info, {187.0 / 255, 187.0 / 255, 187.0 / 255, 1}},
        {LogFlag::Warning, {1, 155.0 / 255, 0, 1}},
        {LogFlag::Error, {1, 0, 0, 1}},
    };
    for (const auto& c : colours) {
        EXPECT_EQ(console->foregroundColor(c.flag), c.color) << int(c.flag);
        EXPECT_EQ(console->backgroundColor(c.flag), std::nullopt);
    }
    // Verbose gets no colour of its own, so the facade setup must leave it unset rather than give
    // it a default.
    EXPECT_EQ(console->foregroundColor(LogFlag::Verbose), std::nullopt);

    auto file = std::dynamic_pointer_cast<kits::FileLogger>(loggers[1]);
    ASSERT_NE(file, nullptr);
    // 86400 seconds is 24 * 60 * 60, one day per file.
    EXPECT_EQ(file->rollingFrequency(), 86400);
    EXPECT_EQ(file->maximumNumberOfLogFiles(), 1u);
    EXPECT_EQ(file->logFormatter(), nullptr);  // only the console uses the app's formatter

    EXPECT_EQ(loggers[2], kits::SystemLogger::sharedInstance());
    EXPECT_EQ(loggers[2]->logFormatter(), nullptr);
    // The facade is shared, so the loggers are taken off again; the check at the top of this test
    // expects to find none.
    kits::LogFacade::shared().removeAllLoggers();
}

}  // namespace
