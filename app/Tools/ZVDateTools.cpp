#include "app/Tools/ZVDateTools.h"

#include <cmath>
#include <cstdio>

#include "Foundation/NSDateFormatter.h"
#include "Foundation/NSLocale.h"
#include "Foundation/RunLoop/NSThread.h"

namespace {

constexpr double kDay = 86400.0;

template <class T>
Ref<T> perThread(const char* key, Ref<T> (*make)()) {
    auto& dict = NSThread::currentThread()->threadDictionary();
    auto it = dict.find(key);
    if (it != dict.end()) {
        if (auto* held = std::any_cast<Ref<T>>(&it->second)) return *held;
    }
    Ref<T> made = make();
    dict[key] = made;
    return made;
}

Ref<NSDateFormatter> makeFormatter() {
    return alloc<NSDateFormatter>();
}

Ref<NSCalendar> makeCalendar() {
    return NSCalendar::calendarWithIdentifier(NSCalendarIdentifierGregorian);
}

// The two label formatters stay apart from the per-thread one, whose
// locale other users may have changed. They live per thread rather than
// once per process, so a label made off the main thread is still safe.
Ref<NSDateFormatter> shortLabelFormatter() {
    return perThread<NSDateFormatter>("ZVDateTools.shortLabelFormatter", makeFormatter);
}
Ref<NSDateFormatter> longLabelFormatter() {
    return perThread<NSDateFormatter>("ZVDateTools.longLabelFormatter", makeFormatter);
}

std::string format(NSDateFormatter& formatter, const char* pattern, const NSDate& date) {
    formatter.setDateFormat(pattern);
    return formatter.stringFromDate(date);
}

bool sameDay(const NSDateComponents& a, const NSDateComponents& b) {
    return a.year == b.year && a.month == b.month && a.day == b.day;
}

constexpr unsigned kYMD = NSCalendarUnitYear | NSCalendarUnitMonth | NSCalendarUnitDay;

// Steps shared by the short and long labels. Nothing means "older than a
// week": the caller formats that case itself.
std::optional<std::string> recentLabel(NSDateFormatter& formatter, const NSDate& date,
                                       bool chineseWeekdays) {
    const NSDate now = NSDate::date();
    formatter.setDateFormat("yyyy-MM-dd");
    const std::string dayText = formatter.stringFromDate(date);
    const std::string todayText = formatter.stringFromDate(now);
    if (dayText == todayText) return format(formatter, "HH:mm", date);
    const auto dayStart = formatter.dateFromString(dayText);
    const auto todayStart = formatter.dateFromString(todayText);
    if (!dayStart || !todayStart) return format(formatter, "yyyy-MM-dd HH:mm", date);
    // Whole calendar days between the midnights, so a day of 23 or 25 hours
    // (a daylight-saving change) still counts as one day.
    const double days =
        std::round((todayStart->secondsSince1970 - dayStart->secondsSince1970) / kDay);
    if (days == 1) return "昨天 " + format(formatter, "HH:mm", date);
    if (days < 7) {
        const auto saved = formatter.weekdaySymbols();
        if (chineseWeekdays) {
            formatter.setWeekdaySymbols(
                {"星期日", "星期一", "星期二", "星期三", "星期四", "星期五", "星期六"});
        }
        std::string text = format(formatter, "EEEE HH:mm", date);
        formatter.setWeekdaySymbols(saved);
        return text;
    }
    return std::nullopt;
}

enum class DayKind { Today, Yesterday, Other };

DayKind dayKind(const NSCalendar& calendar, const NSDate& date) {
    const NSDate now = NSDate::date();
    const auto mine = calendar.components(kYMD, date);
    if (sameDay(mine, calendar.components(kYMD, now))) return DayKind::Today;
    if (sameDay(mine, calendar.components(kYMD, now.dateByAddingTimeInterval(-kDay)))) {
        return DayKind::Yesterday;
    }
    return DayKind::Other;
}

bool inCurrentYear(const NSCalendar& calendar, const NSDate& date) {
    return calendar.components(NSCalendarUnitYear, date).year ==
           calendar.components(NSCalendarUnitYear, NSDate::date()).year;
}

}  // namespace

bool compareOneDay(double firstMs, double secondMs) {
    return firstMs / 1000.0 - secondMs / 1000.0 > 60.0;
}

bool compareOneTimeDay(double firstMs, double secondMs) {
    return std::fabs(firstMs / 1000.0 - secondMs / 1000.0) <= kDay;
}

std::string kb_formattedStringFromTimeInterval(double seconds) {
    return timeIntervalBeforeNowShortDescription(NSDate{seconds});
}

std::string kb_formattedChatStringFromTimeInterval(double seconds) {
    return kb_formattedChatString(NSDate{seconds});
}

std::string kb_formattedRechargeTimeFromTimeInterval(double seconds) {
    return kb_formattedChatString(NSDate{seconds});
}

std::string kb_formattedRechargeTimeStringForTimeInterval(double seconds) {
    return kb_formattedRechargeTimeString(NSDate{seconds});
}

NSDateComponents kb_formattedComponentsFromTimeInterval(double seconds) {
    return kb_dateComponents(NSDate{seconds});
}

double kb_currentTimeInterval() {
    return NSDate::date().timeIntervalSince1970() * 1000.0;
}

std::string timeIntervaStr() {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.0f", kb_currentTimeInterval());
    return buf;
}

NSDate dateWithTimeIntervalInMilliSecondSince1970(double stamp) {
    return NSDate{stamp > 140000000000.0 ? stamp / 1000.0 : stamp};
}

std::string timeIntervalBeforeNowShortDescription(const NSDate& date) {
    auto formatter = shortLabelFormatter();
    if (auto recent = recentLabel(*formatter, date, true)) return *recent;
    return format(
        *formatter,
        inCurrentYear(*calendarFromCurrentThread(), date) ? "M月d日 HH:mm" : "yy-M-dd HH:mm", date);
}

std::string timeIntervalBeforeNowLongDescription(const NSDate& date) {
    auto formatter = longLabelFormatter();
    if (auto recent = recentLabel(*formatter, date, false)) return *recent;
    return format(*formatter, "yyyy年MM月dd日 HH:mm", date);
}

std::string kb_formattedString(const NSDate& date) {
    auto calendar = calendarFromCurrentThread();
    auto formatter = dateFormatterFromCurrentThread();
    switch (dayKind(*calendar, date)) {
        case DayKind::Today: {
            const auto s = static_cast<int64_t>(date.timeIntervalSinceNow());
            if (s > 0) return "1分钟前";
            if (s > -3600) {
                int64_t minutes = -s / 60;
                if (minutes == 0) minutes = 1;
                if (minutes > 1) return std::to_string(minutes) + "分钟前";
                return "刚刚";
            }
            return format(*formatter, "HH:mm", date);
        }
        case DayKind::Yesterday:
            return format(*formatter, "'昨天 'HH:mm", date);
        case DayKind::Other:
            break;
    }
    formatter->setLocale(NSLocale::localeWithLocaleIdentifier("zh_CN"));
    return format(*formatter, inCurrentYear(*calendar, date) ? "M月d日 HH:mm" : "yyyy-MM-d HH:mm",
                  date);
}

std::string kb_formattedChatString(const NSDate& date) {
    auto calendar = calendarFromCurrentThread();
    auto formatter = dateFormatterFromCurrentThread();
    switch (dayKind(*calendar, date)) {
        case DayKind::Today:
            return format(*formatter, "HH:mm", date);
        case DayKind::Yesterday:
            return format(*formatter, "'昨天 'HH:mm", date);
        case DayKind::Other:
            break;
    }
    formatter->setLocale(NSLocale::localeWithLocaleIdentifier("zh_CN"));
    return format(*formatter, inCurrentYear(*calendar, date) ? "M月d日 HH:mm" : "yyyy-M-d HH:mm",
                  date);
}

std::string kb_formattedRechargeTimeString(const NSDate& date) {
    return format(*dateFormatterFromCurrentThread(), "yyyy-MM-dd HH:mm", date);
}

double timeIntervalSince1970InMilliSecond(const NSDate& date) {
    return date.timeIntervalSince1970() * 1000.0;
}

NSDateComponents kb_dateComponents(const NSDate& date) {
    return calendarFromCurrentThread()->components(kYMD | NSCalendarUnitHour | NSCalendarUnitMinute,
                                                   date);
}

Ref<NSDateFormatter> dateFormatterFromCurrentThread() {
    return perThread<NSDateFormatter>("ZVDateTools.dateFormatter", makeFormatter);
}

Ref<NSCalendar> calendarFromCurrentThread() {
    return perThread<NSCalendar>("ZVDateTools.calendar", makeCalendar);
}

bool kb_Yesterday(const NSDate& date) {
    auto calendar = calendarFromCurrentThread();
    const auto now = calendar->components(kYMD, NSDate::date());
    const auto mine = calendar->components(kYMD, date);
    if (now.year > mine.year) return true;
    if (now.month > mine.month) return true;
    return now.day > mine.day;
}

int64_t kbtheDay(const NSDate& date) {
    auto calendar = calendarFromCurrentThread();
    const auto now = calendar->components(kYMD, NSDate::date());
    const auto mine = calendar->components(kYMD, date);
    return (now.year - mine.year) * 365 + (now.month - mine.month) * 30 + (now.day - mine.day);
}
