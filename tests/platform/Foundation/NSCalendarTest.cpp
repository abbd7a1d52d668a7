/*
 * Splits dates into calendar components, builds dates from components and adds components to
 * dates, all in the calendar's time zone. The harness supplies a default zone of +08:00, so
 * expected instants are Unix seconds for local times there. One test switches the calendar to UTC
 * to show that the same instant then yields other components.
 */
#include "Foundation/NSCalendar.h"

#include <gtest/gtest.h>

#include "Testing/Harness.h"

namespace {

class NSCalendarTest : public ::testing::Test {
  protected:
    platform::testing::Harness h;
    Ref<NSCalendar> cal = NSCalendar::currentCalendar();
};

constexpr unsigned kAllUnits = NSCalendarUnitYear | NSCalendarUnitMonth | NSCalendarUnitDay |
                               NSCalendarUnitHour | NSCalendarUnitMinute | NSCalendarUnitSecond |
                               NSCalendarUnitWeekday;

TEST_F(NSCalendarTest, ComponentsInTheDefaultZone) {
    // 2026-03-05 20:07:09 +08:00 (12:07 UTC), a Thursday.
    NSDateComponents c = cal->components(kAllUnits, NSDate{1772712429.045});
    EXPECT_EQ(c.year, 2026);
    EXPECT_EQ(c.month, 3);
    EXPECT_EQ(c.day, 5);
    EXPECT_EQ(c.hour, 20);
    EXPECT_EQ(c.minute, 7);
    EXPECT_EQ(c.second, 9);
    // Weekdays count from Sunday as 1, so Thursday is 5.
    EXPECT_EQ(c.weekday, 5);

    // Units that were not asked for stay undefined instead of being filled in or set to zero.
    NSDateComponents only = cal->components(NSCalendarUnitDay, NSDate{1772712429.045});
    EXPECT_EQ(only.day, 5);
    EXPECT_EQ(only.year, NSDateComponentUndefined);
    EXPECT_EQ(only.weekday, NSDateComponentUndefined);

    cal->setTimeZone(*NSTimeZone::timeZoneWithName("UTC"));
    EXPECT_EQ(cal->components(NSCalendarUnitHour, NSDate{1772712429.045}).hour, 12);
}

TEST_F(NSCalendarTest, StartOfDayIsLocalMidnight) {
    // 1772640000 is 16:00 UTC on March 4, which is midnight on March 5 at +08:00. Cutting to a UTC
    // day would give a wrong start for each of these inputs.
    const std::pair<double, double> cases[] = {
        {1772712429.045, 1772640000.0},  // 20:07 -> 00:00 the same day
        {1772647200.0, 1772640000.0},    // 02:00 local is still the previous day in UTC
        {1772640000.0, 1772640000.0},    // midnight itself
    };
    for (const auto& [when, start] : cases) {
        SCOPED_TRACE(when);
        EXPECT_EQ(cal->startOfDayForDate(NSDate{when}).timeIntervalSince1970(), start);
    }
}

TEST_F(NSCalendarTest, AddingComponentsAcrossMonthAndYearEnds) {
    // Sets only the fields a case needs. The others keep their initial value and do not shift the
    // result.
    auto add = [](auto fill) {
        NSDateComponents c;
        fill(c);
        return c;
    };
    struct Case {
        const char* what;
        double from;
        NSDateComponents by;
        double to;
    };
    // Adding a month keeps the clock time and pins the day to the month's length: January 31 09:30
    // becomes February 28 09:30, 28 days later. With a month and a day the result is March 1, one
    // day after the pinned date, and not February 32 rolled over to March 4.
    const Case cases[] = {
        {"Jan 31 + 1 month pins to Feb 28", 1769823000.0, add([](auto& c) { c.month = 1; }),
         1772242200.0},
        {"Mar 31 - 1 month pins to Feb 28", 1774920600.0, add([](auto& c) { c.month = -1; }),
         1772242200.0},
        {"Dec 31 23:30 + 1 hour", 1767195000.0, add([](auto& c) { c.hour = 1; }), 1767198600.0},
        {"Feb 28 23:30 + 1 hour", 1772292600.0, add([](auto& c) { c.hour = 1; }), 1772296200.0},
        {"Mar 5 - 1 day", 1772640000.0, add([](auto& c) { c.day = -1; }), 1772553600.0},
        {"Jan 31 + 1 month 1 day", 1769823000.0, add([](auto& c) {
             c.month = 1;
             c.day = 1;
         }),
         1772242200.0 + 86400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto out = cal->dateByAddingComponents(c.by, NSDate{c.from});
        ASSERT_TRUE(out.has_value());
        EXPECT_EQ(out->timeIntervalSince1970(), c.to);
    }
}

TEST_F(NSCalendarTest, DateFromComponents) {
    NSDateComponents c;
    c.year = 2026;
    c.month = 3;
    c.day = 5;
    // Time fields left unset count as zero, so the result is local midnight.
    EXPECT_EQ(cal->dateFromComponents(c)->timeIntervalSince1970(), 1772640000.0);
    c.hour = 20;
    c.minute = 7;
    c.second = 9;
    EXPECT_EQ(cal->dateFromComponents(c)->timeIntervalSince1970(), 1772712429.0);
    // Out-of-range days carry over, unlike month addition, which pins: February 2026 has 28 days,
    // so day 30 lands 2 days into March.
    NSDateComponents overflow;
    overflow.year = 2026;
    overflow.month = 2;
    overflow.day = 30;  // rolls over to March 2
    EXPECT_EQ(cal->dateFromComponents(overflow)->timeIntervalSince1970(), 1772380800.0);
}

TEST_F(NSCalendarTest, OnlyTheGregorianCalendarExists) {
    EXPECT_NE(NSCalendar::calendarWithIdentifier(NSCalendarIdentifierGregorian), nullptr);
    EXPECT_EQ(NSCalendar::calendarWithIdentifier("buddhist"), nullptr);
}

}  // namespace
