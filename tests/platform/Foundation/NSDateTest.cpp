/*
 * Checks dates against the harness's virtual clock, conversion between the 1970 and 2001 epochs,
 * time zone lookup, and the default zone and locale. Time moves only when a test advances it, so
 * differences can be compared with exact numbers. The default zone and locale are state shared
 * through the current Runtime, and clearing that puts the starting values back.
 */
#include "Foundation/NSDate.h"

#include <gtest/gtest.h>

#include "Core/Clock.h"
#include "Core/Runtime.h"
#include "Foundation/NSLocale.h"
#include "Foundation/NSTimeZone.h"
#include "Testing/Harness.h"

namespace {

class NSDateTest : public ::testing::Test {
  protected:
    platform::testing::Harness h;
};

TEST_F(NSDateTest, NowFollowsTheVirtualClock) {
    NSDate start = NSDate::date();
    EXPECT_EQ(start.timeIntervalSince1970(), platform::clock().wallSeconds());
    platform::testing::advance(90);
    NSDate later = NSDate::date();
    EXPECT_DOUBLE_EQ(later.timeIntervalSinceDate(start), 90);
    // The sign follows the receiver: a date in the past gives a negative interval since now.
    EXPECT_DOUBLE_EQ(start.timeIntervalSinceNow(), -90);
    EXPECT_DOUBLE_EQ(NSDate::dateWithTimeIntervalSinceNow(-90).timeIntervalSince1970(),
                     start.timeIntervalSince1970());
    EXPECT_LT(start, later);
    EXPECT_EQ(start.dateByAddingTimeInterval(90), later);
}

TEST_F(NSDateTest, ReferenceDateIs2001InUTC) {
    // 978307200 is the Unix time of 2001-01-01 00:00 UTC, so changing epoch only adds or subtracts
    // this number.
    EXPECT_EQ(NSDate::dateWithTimeIntervalSince1970(978307200).timeIntervalSinceReferenceDate(), 0);
    EXPECT_EQ(NSDate::dateWithTimeIntervalSinceReferenceDate(1.5).timeIntervalSince1970(),
              978307201.5);
    EXPECT_EQ(NSDate::dateWithTimeIntervalSince1970(0).timeIntervalSinceReferenceDate(),
              -978307200);
}

TEST_F(NSDateTest, ZonesByNameAndOffset) {
    // Names must be full zone identifiers: the city alone is unknown, and so is an empty name.
    const std::pair<const char*, bool> names[] = {
        {"Asia/Shanghai", true}, {"UTC", true},           {"America/New_York", true},
        {"shanghai", false},     {"Mars/Olympus", false}, {"", false},
    };
    for (const auto& [name, known] : names) {
        SCOPED_TRACE(name);
        auto zone = NSTimeZone::timeZoneWithName(name);
        EXPECT_EQ(zone.has_value(), known);
        if (zone) {
            EXPECT_EQ(zone->name(), name);
        }
    }
    // The same zone needs a date to give its offset: New York is 5 hours behind UTC in January
    // (-18000) and 4 in July (-14400), while Shanghai stays at 28800.
    NSDate winter{1768442400.0}, summer{1783000000.0};  // January and July 2026
    EXPECT_EQ(NSTimeZone::timeZoneWithName("Asia/Shanghai")->secondsFromGMTForDate(winter), 28800);
    EXPECT_EQ(NSTimeZone::timeZoneWithName("America/New_York")->secondsFromGMTForDate(winter),
              -18000);
    EXPECT_EQ(NSTimeZone::timeZoneWithName("America/New_York")->secondsFromGMTForDate(summer),
              -14400);
    auto fixed = NSTimeZone::timeZoneForSecondsFromGMT(-(5 * 3600 + 1800));
    ASSERT_TRUE(fixed.has_value());
    // 5 * 3600 + 1800 = 19800, so offsets need not be whole hours.
    EXPECT_EQ(fixed->secondsFromGMTForDate(winter), -19800);
    EXPECT_FALSE(NSTimeZone::timeZoneForSecondsFromGMT(19 * 3600).has_value());
}

TEST_F(NSDateTest, DefaultZoneAndCurrentLocaleAreSettableAndReset) {
    EXPECT_EQ(NSTimeZone::defaultTimeZone().name(), "Asia/Shanghai");
    EXPECT_EQ(NSTimeZone::localTimeZone().name(), "Asia/Shanghai");
    EXPECT_EQ(NSLocale::currentLocale().localeIdentifier(), "zh_CN");

    NSTimeZone::setDefaultTimeZone(*NSTimeZone::timeZoneWithName("UTC"));
    NSLocale::setCurrentLocale(NSLocale::localeWithLocaleIdentifier("en_US_POSIX"));
    EXPECT_EQ(NSTimeZone::defaultTimeZone().name(), "UTC");
    // Setting the default does not touch the system zone.
    EXPECT_EQ(NSTimeZone::systemTimeZone().name(), "Asia/Shanghai");
    EXPECT_EQ(NSLocale::currentLocale().localeIdentifier(), "en_US_POSIX");

    platform::Runtime::current().clear();
    EXPECT_EQ(NSTimeZone::defaultTimeZone().name(), "Asia/Shanghai");
    EXPECT_EQ(NSLocale::currentLocale().localeIdentifier(), "zh_CN");
}

}  // namespace
