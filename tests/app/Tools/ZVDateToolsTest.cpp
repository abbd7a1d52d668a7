/*
 * Checks the text labels and day arithmetic of the date tools against a clock that the harness
 * holds at kNow. Many tests walk a table of instants, written as offsets from kNow or from local
 * midnight, and compare the results with fixed text or numbers. The zone, the locale and the
 * formatters kept per thread are state that the functions share, so some tests change them between
 * calls or call from several threads. Inputs are seconds or milliseconds depending on the
 * function.
 */
#include <gtest/gtest.h>

#include <iterator>
#include <thread>
#include <vector>

#include "Foundation/NSDateFormatter.h"
#include "Foundation/NSLocale.h"
#include "Foundation/NSTimeZone.h"
#include "Testing/Harness.h"
#include "app/Tools/ZVDateTools.h"

namespace {

// The harness clock: 2026-01-15 10:00:00 +08:00, a Thursday.
constexpr double kNow = 1768442400;
// Local midnight at +08:00, 36000 seconds (10 hours) before kNow.
constexpr double kTodayMidnight = 1768406400;
constexpr double kDay = 86400;

class ZVDateToolsTest : public ::testing::Test {
  protected:
    platform::testing::Harness harness_;
};

TEST_F(ZVDateToolsTest, TimeLabelAndRecallWindowTests) {
    struct Case {
        double first, second;
        bool label, recall;
    };
    // Both functions take milliseconds, so kNow is scaled here. The label turns on when first is
    // more than 60000 ms after second; recall holds while the two are at most 86400000 ms apart in
    // either direction.
    const double t = kNow * 1000;
    const Case cases[] = {
        {t + 60000, t, false, true},     {t + 60001, t, true, true},
        {t, t + 60001, false, true},      // signed: later second → NO
        {t + 86400000, t, true, true},    // exactly one day: still recallable
        {t + 86400001, t, true, false},   // one millisecond more: no longer
        {t, t + 3600000, false, true},    // a little in the future
        {t, t + 86400001, false, false},  // far in the future: not recallable
    };
    for (const auto& c : cases) {
        EXPECT_EQ(compareOneDay(c.first, c.second), c.label) << c.first - c.second;
        EXPECT_EQ(compareOneTimeDay(c.first, c.second), c.recall) << c.first - c.second;
    }
}

TEST_F(ZVDateToolsTest, ChatLabel) {
    struct Case {
        double seconds;
        const char* label;
    };
    // Today is Thursday the 15th. Six days back is Friday the 9th and still gets a weekday name;
    // seven days back is the 8th, which would repeat today's weekday, and gets its date instead.
    const Case cases[] = {
        {kTodayMidnight + 8.5 * 3600, "08:30"},
        {kTodayMidnight - kDay + 23 * 3600 + 600, "昨天 23:10"},
        {kTodayMidnight - 6 * kDay + 12 * 3600, "星期五 12:00"},
        {kTodayMidnight - 7 * kDay + 12 * 3600, "1月8日 12:00"},
        {1764551100, "25-12-01 09:05"},                      // 2025-12-01 09:05
        {kTodayMidnight + kDay + 9 * 3600, "星期五 09:00"},  // tomorrow
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kb_formattedStringFromTimeInterval(c.seconds), c.label) << c.seconds;
        EXPECT_EQ(timeIntervalBeforeNowShortDescription(NSDate{c.seconds}), c.label);
    }
    EXPECT_EQ(timeIntervalBeforeNowLongDescription(NSDate{kTodayMidnight - 7 * kDay + 12 * 3600}),
              "2026年01月08日 12:00");
}

TEST_F(ZVDateToolsTest, WeekdayNamesOfTheShortLabelIgnoreTheDeviceLanguage) {
    // en_US becomes the current locale before the first label is made. The long label then takes
    // its weekday name from it, while the short one keeps the Chinese name.
    NSLocale::setCurrentLocale(NSLocale::localeWithLocaleIdentifier("en_US"));
    const NSDate friday{kTodayMidnight - 6 * kDay + 12 * 3600};
    EXPECT_EQ(timeIntervalBeforeNowShortDescription(friday), "星期五 12:00");
    EXPECT_EQ(timeIntervalBeforeNowLongDescription(friday), "Friday 12:00");
}

TEST_F(ZVDateToolsTest, RelativeAndDayRelativeLabels) {
    struct Case {
        double seconds;
        const char* relative;
        const char* chat;
    };
    // Whole minutes decide the relative text: 119 seconds is one full minute and still reads 刚刚,
    // 120 gives 2, and 3599 gives 59. At 3600 seconds the clock time takes over, 09:00. For the
    // date in 2025 the two forms differ in the month alone, 03 against 3.
    const Case cases[] = {
        {kNow - 30, "刚刚", "09:59"},
        {kNow - 119, "刚刚", "09:58"},
        {kNow - 120, "2分钟前", "09:58"},
        {kNow - 3599, "59分钟前", "09:00"},
        {kNow - 3600, "09:00", "09:00"},
        {kNow + 10, "1分钟前", "10:00"},
        {kNow - kDay, "昨天 10:00", "昨天 10:00"},
        {1768026600, "1月10日 14:30", "1月10日 14:30"},     // 2026-01-10 14:30
        {1741132800, "2025-03-5 08:00", "2025-3-5 08:00"},  // 2025-03-05 08:00
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kb_formattedString(NSDate{c.seconds}), c.relative) << c.seconds - kNow;
        EXPECT_EQ(kb_formattedChatString(NSDate{c.seconds}), c.chat) << c.seconds - kNow;
        EXPECT_EQ(kb_formattedChatStringFromTimeInterval(c.seconds), c.chat);
        EXPECT_EQ(kb_formattedRechargeTimeFromTimeInterval(c.seconds), c.chat);
    }
}

TEST_F(ZVDateToolsTest, RechargeFormatStampsAndComponents) {
    // 2024-12-30 belongs to the first week of 2025, yet shows its calendar year.
    EXPECT_EQ(kb_formattedRechargeTimeStringForTimeInterval(1735524000), "2024-12-30 10:00");
    EXPECT_EQ(kb_formattedRechargeTimeString(NSDate{kNow}), "2026-01-15 10:00");

    EXPECT_DOUBLE_EQ(kb_currentTimeInterval(), kNow * 1000);
    EXPECT_EQ(timeIntervaStr(), "1768442400000");
    EXPECT_DOUBLE_EQ(timeIntervalSince1970InMilliSecond(NSDate{1.5}), 1500);
    // Seconds and milliseconds are both accepted here: 1768442400000 and 1768442400 give the same
    // date. The next check fixes 140000000000 as still a number of seconds, so the change to
    // milliseconds lies above it.
    EXPECT_EQ(dateWithTimeIntervalInMilliSecondSince1970(kNow * 1000),
              dateWithTimeIntervalInMilliSecondSince1970(kNow));
    EXPECT_EQ(dateWithTimeIntervalInMilliSecondSince1970(140000000000.0).secondsSince1970,
              140000000000.0);

    // 65 seconds past 10:00:00 is 10:01:05, hence minute 1.
    const auto comps = kb_formattedComponentsFromTimeInterval(kNow + 65);
    EXPECT_EQ(comps.year, 2026);
    EXPECT_EQ(comps.month, 1);
    EXPECT_EQ(comps.day, 15);
    EXPECT_EQ(comps.hour, 10);
    EXPECT_EQ(comps.minute, 1);
}

TEST_F(ZVDateToolsTest, FieldByFieldDayTests) {
    struct Case {
        double seconds;
        bool yesterday;
        int64_t days;
    };
    // The day count is built from field differences, 365 per year, 30 per month and 1 per day. For
    // 2025-12-01 that is 365 - 330 + 14 = 49, although 45 days lie between the dates, so it is not
    // an elapsed time.
    const Case cases[] = {
        {kNow, false, 0},
        {kNow - kDay, true, 1},
        {1764551100, true, -11 * 30 + 365 + 14},  // 2025-12-01: an earlier year
        {kNow + kDay, false, -1},
        // 2027-01-01, a later year: the day test still runs and says YES.
        {1798732800, true, -365 + 14},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kb_Yesterday(NSDate{c.seconds}), c.yesterday) << c.seconds;
        EXPECT_EQ(kbtheDay(NSDate{c.seconds}), c.days) << c.seconds;
    }
}

TEST_F(ZVDateToolsTest, PerThreadObjectsStayWithTheirThread) {
    auto formatter = dateFormatterFromCurrentThread();
    auto calendar = calendarFromCurrentThread();
    EXPECT_EQ(formatter, dateFormatterFromCurrentThread());
    EXPECT_EQ(calendar, calendarFromCurrentThread());
    // A locale set once stays set for later users on this thread.
    formatter->setLocale(NSLocale::localeWithLocaleIdentifier("en_US_POSIX"));
    EXPECT_EQ(dateFormatterFromCurrentThread()->locale().localeIdentifier(), "en_US_POSIX");

    // Filled in by the thread and read after join, which makes its writes visible here. While
    // formatter is still held, a different pointer proves a separate object.
    std::shared_ptr<NSDateFormatter> other;
    std::string label;
    std::thread t([&] {
        other = dateFormatterFromCurrentThread();
        label = kb_formattedRechargeTimeString(NSDate{kNow});
    });
    t.join();
    EXPECT_NE(other, formatter);
    EXPECT_EQ(label, "2026-01-15 10:00");
}

// The short and long labels at each edge between their cases: the first and
// last instants of today, yesterday, the week, this year and the next.
struct LabelCase {
    double seconds;
    const char* shortLabel;
    const char* longLabel;
};
constexpr double kNewYear = kTodayMidnight - 14 * kDay;  // 2026-01-01 00:00
// The pairs one second apart show which side a boundary belongs to. Weekday names start six days
// back and also cover the later days shown, so 2027-01-01 reads 星期五 without a date.
const LabelCase kLabelEdges[] = {
    {kTodayMidnight, "00:00", "00:00"},
    {kTodayMidnight + kDay - 1, "23:59", "23:59"},  // later today
    {kTodayMidnight - 1, "昨天 23:59", "昨天 23:59"},
    {kTodayMidnight - kDay, "昨天 00:00", "昨天 00:00"},
    {kTodayMidnight - kDay - 1, "星期二 23:59", "星期二 23:59"},
    {kTodayMidnight - 6 * kDay, "星期五 00:00", "星期五 00:00"},
    {kTodayMidnight - 6 * kDay - 1, "1月8日 23:59", "2026年01月08日 23:59"},
    {kNewYear, "1月1日 00:00", "2026年01月01日 00:00"},
    {kNewYear - 1, "25-12-31 23:59", "2025年12月31日 23:59"},
    // Less than half a millisecond before the year turns: the text rounds
    // to the new year's first millisecond, the year test reads the old one.
    {kNewYear - 0.0004, "26-1-01 00:00", "2026年01月01日 00:00"},
    {kTodayMidnight + kDay, "星期五 00:00", "星期五 00:00"},            // tomorrow
    {kTodayMidnight + 10 * kDay + 60, "星期日 00:01", "星期日 00:01"},  // later days
    {1798732800, "星期五 00:00", "星期五 00:00"},                       // 2027-01-01
};

// EXPECT rather than ASSERT, so one wrong row does not hide the rest. std::fixed prints the offset
// from kNow without an exponent.
void expectLabels(const LabelCase* begin, const LabelCase* end) {
    for (const LabelCase* c = begin; c != end; ++c) {
        EXPECT_EQ(kb_formattedStringFromTimeInterval(c->seconds), c->shortLabel)
            << std::fixed << c->seconds - kNow;
        EXPECT_EQ(timeIntervalBeforeNowLongDescription(NSDate{c->seconds}), c->longLabel)
            << std::fixed << c->seconds - kNow;
    }
}

TEST_F(ZVDateToolsTest, LabelsAtTheEdgesOfEachCase) {
    // Twice: the second round uses what the first one made.
    expectLabels(std::begin(kLabelEdges), std::end(kLabelEdges));
    expectLabels(std::begin(kLabelEdges), std::end(kLabelEdges));

    // Several threads at once, each with its own formatters.
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([] {
            for (int round = 0; round < 3; ++round) {
                expectLabels(std::begin(kLabelEdges), std::end(kLabelEdges));
            }
        });
    }
    // A std::thread destroyed while still joinable ends the program, so each is joined before the
    // vector goes.
    for (auto& t : threads) t.join();
}

TEST_F(ZVDateToolsTest, LabelsFollowAChangeOfZoneOrLanguage) {
    const double tuesday = kTodayMidnight - 2 * kDay + 9 * 3600;
    // Labels made before the switches may leave formatters behind with the old language and zone;
    // the calls below must not show either.
    EXPECT_EQ(timeIntervalBeforeNowLongDescription(NSDate{tuesday}), "星期二 09:00");
    EXPECT_EQ(kb_formattedStringFromTimeInterval(kTodayMidnight), "00:00");

    NSLocale::setCurrentLocale(NSLocale::localeWithLocaleIdentifier("en_US"));
    EXPECT_EQ(timeIntervalBeforeNowLongDescription(NSDate{tuesday}), "Tuesday 09:00");
    EXPECT_EQ(kb_formattedStringFromTimeInterval(tuesday), "星期二 09:00");

    // 02:00 in London: the Shanghai midnight was 16:00 the day before, and
    // 2026-01-01 00:00 in Shanghai is still 2025 there.
    NSTimeZone::setDefaultTimeZone(*NSTimeZone::timeZoneWithName("Europe/London"));
    EXPECT_EQ(kb_formattedStringFromTimeInterval(kTodayMidnight), "昨天 16:00");
    EXPECT_EQ(kb_formattedStringFromTimeInterval(kNewYear), "25-12-31 16:00");
    EXPECT_EQ(timeIntervalBeforeNowLongDescription(NSDate{kNow}), "02:00");
}

}  // namespace
