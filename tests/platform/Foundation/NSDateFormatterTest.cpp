/*
 * Turns dates into text by pattern and parses text back, for the locales zh_CN and en_US_POSIX.
 * Most checks format one sample instant, a Thursday evening at +08:00, through a table of
 * patterns. The same table drives the parsing test, which uses the rows marked as holding a full
 * date. Other tests cover text that must be refused, the week-based year, replaced weekday names
 * and the choice of time zone. The helper makes a fresh formatter on each call, so settings do not
 * leak between checks.
 */
#include "Foundation/NSDateFormatter.h"

#include <gtest/gtest.h>

#include <type_traits>

#include "Testing/Harness.h"

namespace {

// A formatter is an object like any other: made by alloc only.
static_assert(!std::is_default_constructible_v<NSDateFormatter>);
static_assert(platform::detail::allocatable<NSDateFormatter>);

// 2026-03-05 20:07:09.045 +08:00, a Thursday.
constexpr double kSample = 1772712429.045;

struct PatternCase {
    const char* pattern;
    const char* zhCN;
    const char* posix;  // nullptr: same as zh_CN
    bool parsesBack;    // the text holds the whole date down to its last field
};

// For 20:07:09.045, hh gives 08 on the 12-hour clock and SS gives 04, because the fraction is cut
// and not rounded. Text in single quotes is copied as it is, and so are unquoted Chinese
// characters. Only the EEEE row has a separate POSIX text, as weekday names are the one part here
// that depends on the locale.
const PatternCase kPatterns[] = {
    {"yyyy-MM-dd", "2026-03-05", nullptr, true},
    {"HH:mm", "20:07", nullptr, false},
    {"EEEE HH:mm", "星期四 20:07", "Thursday 20:07", false},
    {"M月d日 HH:mm", "3月5日 20:07", nullptr, false},
    {"yy-M-dd HH:mm", "26-3-05 20:07", nullptr, true},
    {"yyyy年MM月dd日 HH:mm", "2026年03月05日 20:07", nullptr, true},
    {"'昨天 'HH:mm", "昨天 20:07", nullptr, false},
    {"yyyy-MM-d HH:mm", "2026-03-5 20:07", nullptr, true},
    {"yyyy-M-d HH:mm", "2026-3-5 20:07", nullptr, true},
    {"yyyy-MM-dd HH:mm", "2026-03-05 20:07", nullptr, true},
    {"YYYY-MM-dd HH:mm", "2026-03-05 20:07", nullptr, false},
    {"yyyy/MM/dd hh:mm:ss SS", "2026/03/05 08:07:09 04", nullptr, false},
    {"yyyy年MM月dd日", "2026年03月05日", nullptr, true},
    {"HH:mm:ss", "20:07:09", nullptr, false},
    {"yyyy-MM-dd HH:mm:ss.SSS", "2026-03-05 20:07:09.045", nullptr, true},
    {"yyyy-MM-ddHH:mm:ss", "2026-03-0520:07:09", nullptr, true},
};

class NSDateFormatterTest : public ::testing::Test {
  protected:
    platform::testing::Harness h;

    // Leaves the zone unset, so the formatter takes the default zone.
    static Ref<NSDateFormatter> formatter(const std::string& pattern,
                                          const char* locale = "zh_CN") {
        auto f = alloc<NSDateFormatter>();
        f->setDateFormat(pattern);
        f->setLocale(NSLocale::localeWithLocaleIdentifier(locale));
        return f;
    }
};

TEST_F(NSDateFormatterTest, EveryPatternInUseFormatsInBothLocales) {
    for (const auto& c : kPatterns) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(formatter(c.pattern)->stringFromDate(NSDate{kSample}), c.zhCN);
        EXPECT_EQ(formatter(c.pattern, "en_US_POSIX")->stringFromDate(NSDate{kSample}),
                  c.posix ? c.posix : c.zhCN);
    }
}

TEST_F(NSDateFormatterTest, FullPatternsParseBackToTheSameInstant) {
    for (const auto& c : kPatterns) {
        if (!c.parsesBack) continue;
        SCOPED_TRACE(c.pattern);
        auto f = formatter(c.pattern);
        // The last row has no separator between day and hour, so dd must stop after two digits:
        // "0520" is day 05, hour 20.
        auto parsed = f->dateFromString(c.zhCN);
        ASSERT_TRUE(parsed.has_value());
        // Compares text, not instants, because a pattern without seconds loses them: "20:07"
        // parses to 20:07:00.
        EXPECT_EQ(f->stringFromDate(*parsed), c.zhCN);
    }
    auto exact = formatter("yyyy-MM-dd HH:mm:ss.SSS")->dateFromString("2026-03-05 20:07:09.045");
    ASSERT_TRUE(exact.has_value());
    // Doubles of this size are about 2.4e-7 apart, so the tolerance allows a few steps of rounding
    // but not a lost millisecond.
    EXPECT_NEAR(exact->timeIntervalSince1970(), kSample, 1e-6);
    // The text is read in the formatter's zone (Asia/Shanghai from the harness).
    auto day = formatter("yyyy-MM-dd")->dateFromString("2026-03-05");
    ASSERT_TRUE(day.has_value());
    // Fields missing from the pattern count as zero, which gives midnight in Shanghai, 16:00 UTC
    // on the day before.
    EXPECT_EQ(day->timeIntervalSince1970(), 1772640000.0);
}

TEST_F(NSDateFormatterTest, TextThatDoesNotMatchGivesNoDate) {
    // Parsing is strict: the whole text must match and each field must be in range. February 30 is
    // refused here, while NSCalendar's dateFromComponents rolls it over to March 2.
    const std::pair<const char*, const char*> bad[] = {
        {"yyyy-MM-dd", ""},
        {"yyyy-MM-dd", "2026-03-05x"},  // trailing text
        {"yyyy-MM-dd", "2026/03/05"},
        {"yyyy-MM-dd", "2026-13-05"},  // month out of range
        {"yyyy-MM-dd", "2026-02-30"},
        {"HH:mm", "25:00"},
        {"yyyy-MM-dd HH:mm", "2026-03-05"},
    };
    for (const auto& [pattern, text] : bad) {
        SCOPED_TRACE(std::string(pattern) + " <- " + text);
        EXPECT_FALSE(formatter(pattern)->dateFromString(text).has_value());
    }
}

TEST_F(NSDateFormatterTest, WeekBasedYearDiffersFromCalendarYearAtTheBoundary) {
    struct Case {
        double when;
        const char* weekYear;
        const char* calendarYear;
    };
    // YYYY is the year that owns the week, and only the year differs: Monday 2024-12-30 shares its
    // week with January 1, 2025, and prints as 2025-12-30. Both dates give the same answer whether
    // weeks start on Sunday or Monday, which would not hold for Sunday 2024-12-29.
    const Case cases[] = {
        {1735531200.0, "2025-12-30 12:00", "2024-12-30 12:00"},  // Mon 2024-12-30: week of Jan 1
        {1735358400.0, "2024-12-28 12:00", "2024-12-28 12:00"},  // Sat 2024-12-28: still 2024
    };
    for (const char* locale : {"zh_CN", "en_US_POSIX"}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(locale) + " " + c.calendarYear);
            EXPECT_EQ(formatter("YYYY-MM-dd HH:mm", locale)->stringFromDate(NSDate{c.when}),
                      c.weekYear);
            EXPECT_EQ(formatter("yyyy-MM-dd HH:mm", locale)->stringFromDate(NSDate{c.when}),
                      c.calendarYear);
        }
    }
}

TEST_F(NSDateFormatterTest, ChineseWeekdaySymbolsAndOverrides) {
    auto f = formatter("EEEE");
    // The lists start with Sunday, so Thursday is the fifth entry.
    EXPECT_EQ(f->weekdaySymbols(), (std::vector<std::string>{"星期日", "星期一", "星期二", "星期三",
                                                             "星期四", "星期五", "星期六"}));
    EXPECT_EQ(f->shortWeekdaySymbols(),
              (std::vector<std::string>{"周日", "周一", "周二", "周三", "周四", "周五", "周六"}));

    // The short names forced as the full ones, as some screens do.
    f->setWeekdaySymbols({"周日", "周一", "周二", "周三", "周四", "周五", "周六"});
    EXPECT_EQ(f->stringFromDate(NSDate{kSample}), "周四");
    // EEE reads the short list and EEEE the full one, so each needs its own setter. The fifth
    // short name here is "R".
    auto shortF = formatter("EEE HH:mm", "en_US_POSIX");
    shortF->setShortWeekdaySymbols({"S", "M", "T", "W", "R", "F", "A"});
    EXPECT_EQ(shortF->stringFromDate(NSDate{kSample}), "R 20:07");
    // A list that is not seven names long is ignored.
    f->setWeekdaySymbols({"x"});
    // The earlier replacement stays in force; the names do not fall back to the locale's own,
    // which would give 星期四.
    EXPECT_EQ(f->stringFromDate(NSDate{kSample}), "周四");
}

TEST_F(NSDateFormatterTest, ZoneDefaultsToTheDefaultZoneAndCanBeChanged) {
    auto f = formatter("yyyy-MM-dd HH:mm");
    EXPECT_EQ(f->timeZone().name(), "Asia/Shanghai");
    f->setTimeZone(*NSTimeZone::timeZoneWithName("UTC"));
    EXPECT_EQ(f->stringFromDate(NSDate{kSample}), "2026-03-05 12:07");
    // A fixed offset of minus 5:30, so 12:07 UTC becomes 06:37.
    f->setTimeZone(*NSTimeZone::timeZoneForSecondsFromGMT(-(5 * 3600 + 1800)));
    EXPECT_EQ(f->stringFromDate(NSDate{kSample}), "2026-03-05 06:37");

    // A formatter made after the default zone changed uses the new one.
    NSTimeZone::setDefaultTimeZone(*NSTimeZone::timeZoneWithName("Asia/Tokyo"));
    EXPECT_EQ(formatter("HH:mm")->stringFromDate(NSDate{kSample}), "21:07");
}

}  // namespace
