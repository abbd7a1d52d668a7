/*
 * Checks the day functions that work with timestamps as text, and the grouping of records under
 * day titles. The tests feed instants built from local midnight at the harness clock, in seconds
 * or milliseconds as the function wants, and some switch the device's zone to show that days start
 * at local midnight. Grouping hands back titles and groups as two parallel lists through a
 * completion closure, which the tests copy out and compare.
 */
#include <gtest/gtest.h>

#include "Foundation/NSDate.h"
#include "Testing/Harness.h"
#include "app/Tools/ZVToolsObject.h"

namespace {

// The harness clock: 2026-01-15 10:00:00 +08:00, a Thursday.
constexpr int64_t kTodayMidnight = 1768406400;
constexpr int64_t kDay = 86400;

// Turns whole seconds into millisecond text by appending three zeros: 1768406400 becomes
// 1768406400000.
std::string ms(int64_t seconds) {
    return std::to_string(seconds) + "000";
}

class ZVToolsDatesTest : public ::testing::Test {
  protected:
    platform::testing::Harness harness_;
};

TEST_F(ZVToolsDatesTest, DayStartsWeekdaysAndTimes) {
    EXPECT_EQ(ZVToolsObject::getTodaytime(true), std::to_string(kTodayMidnight));
    EXPECT_EQ(ZVToolsObject::getTodaytime(false), std::to_string(kTodayMidnight - kDay));

    // The list starts at 周四 because day 0 is a Thursday. Each instant is 01:00 local time, which
    // is 17:00 the day before in UTC, so a weekday taken from UTC would be one day behind.
    const char* names[] = {"周四", "周五", "周六", "周日", "周一", "周二", "周三"};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(
            ZVToolsObject::dateWeekWithDateString(std::to_string(kTodayMidnight + i * kDay + 3600)),
            names[i])
            << i;
    }
    // 23:59:59 on Sunday in Shanghai is still Sunday (not the UTC day).
    EXPECT_EQ(ZVToolsObject::dateWeekWithDateString(std::to_string(kTodayMidnight + 4 * kDay - 1)),
              "周日");

    // This function reads milliseconds, where the weekday one above reads seconds. 9 * 3600 + 61
    // is 09:01:01 in Shanghai and 13 hours less, 20:01:01 the evening before, in New York.
    EXPECT_EQ(ZVToolsObject::timeWithTimeIntervalString(ms(kTodayMidnight + 9 * 3600 + 61)),
              "09:01:01");
    // Shown in the device's zone, like every other time of the app.
    platform::testing::setTimeZone("America/New_York");
    EXPECT_EQ(ZVToolsObject::timeWithTimeIntervalString(ms(kTodayMidnight + 9 * 3600 + 61)),
              "20:01:01");
}

TEST_F(ZVToolsDatesTest, ExpectTimestamp) {
    struct Case {
        int64_t years;
        uint64_t months, days;
        int64_t expect;
    };
    // The count starts from today's midnight, not from the current time of 10:00. One month is a
    // calendar month, 31 days here because January has 31. Years are signed and can go back;
    // months and days are unsigned.
    const Case cases[] = {
        {0, 0, 0, kTodayMidnight},
        {0, 0, 1, kTodayMidnight + kDay},
        {0, 1, 0, kTodayMidnight + 31 * kDay},    // 2026-02-15
        {1, 0, 0, kTodayMidnight + 365 * kDay},   // 2027-01-15
        {-1, 0, 0, kTodayMidnight - 365 * kDay},  // 2025-01-15
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ZVToolsObject::getExpectTimestamp(c.years, c.months, c.days),
                  std::to_string(c.expect))
            << c.years << "/" << c.months << "/" << c.days;
    }
}

// The grouping template reads the time member, in milliseconds; id lets the tests tell the records
// apart.
struct Record {
    std::string id;
    std::string time;
};

std::vector<std::string> ids(const std::vector<Record>& group) {
    std::vector<std::string> out;
    for (const auto& r : group) out.push_back(r.id);
    return out;
}

TEST_F(ZVToolsDatesTest, DayGroupingByCalendarDate) {
    // The records are given out of order and come back newest first, with equal stamps in input
    // order. Weekdays repeat a week apart, so grouping by weekday name would merge the 1st, 8th
    // and 15th, which are all Thursdays.
    const std::vector<Record> records = {
        {"yesterdayLate", ms(kTodayMidnight - kDay + 20 * 3600)},
        {"threeDaysAgo", ms(kTodayMidnight - 3 * kDay + 12 * 3600)},  // Monday
        {"today0800", ms(kTodayMidnight + 8 * 3600)},
        {"eightDaysAgo", ms(kTodayMidnight - 8 * kDay + 3600)},  // Wednesday, as yesterday
        {"sevenDaysAgo", ms(kTodayMidnight - 7 * kDay + 3600)},  // Thursday, as today
        {"today0900", ms(kTodayMidnight + 9 * 3600)},
        {"fourteenDaysAgo", ms(kTodayMidnight - 14 * kDay + 3600)},  // Thursday again
        {"yesterdayEarly", ms(kTodayMidnight - kDay + 7 * 3600)},
        {"midnight", ms(kTodayMidnight)},
        {"justAfterMidnight", ms(kTodayMidnight + 1)},
        {"midnightAgain", ms(kTodayMidnight)},
    };
    int calls = 0;
    std::vector<std::string> titles;
    std::vector<std::vector<Record>> groups;
    ZVToolsObject::ararryToGroupArraryWith<Record>(
        records, false, [&](std::vector<std::string> t, std::vector<std::vector<Record>> g) {
            ++calls;
            titles = std::move(t);
            groups = std::move(g);
        });
    // No event loop is run in between, so the closure must have run before the call returned, and
    // just once.
    EXPECT_EQ(calls, 1);
    // Only records strictly later than the start of today count as today's;
    // those stamped exactly at midnight share today's weekday group.
    const std::vector<std::string> expectedTitles = {
        "09:00:00", "08:00:00", "00:00:01", "周四", "昨天", "周一", "周四", "周三", "周四"};
    EXPECT_EQ(titles, expectedTitles);
    // Each group belongs to the title at the same index. Records later than today's midnight stand
    // alone under their clock time; earlier ones share a group per date.
    const std::vector<std::vector<std::string>> expectedGroups = {
        {"today0900"},
        {"today0800"},
        {"justAfterMidnight"},
        {"midnight", "midnightAgain"},
        {"yesterdayLate", "yesterdayEarly"},
        {"threeDaysAgo"},
        {"sevenDaysAgo"},
        {"eightDaysAgo"},
        {"fourteenDaysAgo"}};
    ASSERT_EQ(groups.size(), expectedGroups.size());
    for (size_t i = 0; i < groups.size(); ++i) EXPECT_EQ(ids(groups[i]), expectedGroups[i]) << i;
}

// Today's titles are the phone's own clock times, and the day boundaries
// are the phone's midnights, whatever the device's zone: a record of "now"
// is titled with the clock time of now, and the records around local
// midnight fall on the right side of it.
TEST_F(ZVToolsDatesTest, DayGroupingTitlesFollowTheDevicesZone) {
    const int64_t now = int64_t(NSDate::date().timeIntervalSince1970());
    // The midnights and titles in the table are worked out for this instant, so the test stops if
    // the clock differs.
    ASSERT_EQ(now, 1768442400);  // 2026-01-15 02:00:00 UTC
    const struct {
        const char* zone;
        int64_t midnight;  // today's local midnight in that zone
        std::vector<std::string> titles;
    } cases[] = {
        {"UTC", 1768435200, {"02:00:00", "01:00:00", "00:00:01", "周四", "昨天"}},
        {"Asia/Shanghai", 1768406400, {"10:00:00", "09:00:00", "00:00:01", "周四", "昨天"}},
        // Still Wednesday evening there.
        {"America/New_York", 1768366800, {"21:00:00", "20:00:00", "00:00:01", "周三", "昨天"}},
        {"Asia/Kolkata", 1768415400, {"07:30:00", "06:30:00", "00:00:01", "周四", "昨天"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.zone);
        platform::testing::setTimeZone(c.zone);
        EXPECT_EQ(ZVToolsObject::getTodaytime(true), std::to_string(c.midnight));
        // Local midnight lies at least two hours before now in these zones, so the record from an
        // hour ago is still today's.
        const std::vector<Record> records = {
            {"midnight", ms(c.midnight)},
            {"now", ms(now)},
            {"lastSecondOfYesterday", ms(c.midnight - 1)},
            {"anHourAgo", ms(now - 3600)},
            {"justAfterMidnight", ms(c.midnight + 1)},
        };
        std::vector<std::string> titles;
        std::vector<std::vector<Record>> groups;
        ZVToolsObject::ararryToGroupArraryWith<Record>(records, true, [&](auto t, auto g) {
            titles = std::move(t);
            groups = std::move(g);
        });
        EXPECT_EQ(titles, c.titles);
        ASSERT_EQ(groups.size(), 5u);
        EXPECT_EQ(ids(groups[0]), std::vector<std::string>{"now"});
        EXPECT_EQ(ids(groups[3]), std::vector<std::string>{"midnight"});
        EXPECT_EQ(ids(groups[4]), std::vector<std::string>{"lastSecondOfYesterday"});
    }
}

TEST_F(ZVToolsDatesTest, DayGroupingOfPointersAndWithoutCompletion) {
    struct Notice {
        std::optional<std::string> time;
    };
    // Elements may also be pointers, with an optional time. Both fall on yesterday, a one minute
    // after midnight and b two, so b comes first.
    auto a = std::make_shared<Notice>(Notice{ms(kTodayMidnight - kDay + 60)});
    auto b = std::make_shared<Notice>(Notice{ms(kTodayMidnight - kDay + 120)});
    std::vector<std::string> titles;
    std::vector<std::vector<std::shared_ptr<Notice>>> groups;
    ZVToolsObject::ararryToGroupArraryWith<std::shared_ptr<Notice>>({a, b}, true,
                                                                    [&](auto t, auto g) {
                                                                        titles = t;
                                                                        groups = g;
                                                                    });
    EXPECT_EQ(titles, std::vector<std::string>{"昨天"});
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0], (std::vector<std::shared_ptr<Notice>>{b, a}));
    // An empty completion must be accepted; the test passes if the call returns.
    ZVToolsObject::ararryToGroupArraryWith<std::shared_ptr<Notice>>({a}, true, nullptr);
}

}  // namespace
