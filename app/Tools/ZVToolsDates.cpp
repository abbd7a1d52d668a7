// The tools object's date operations and the day grouping of the
// new-friend and group-notice lists.
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <numeric>

#include "Foundation/NSCalendar.h"
#include "Foundation/NSDateFormatter.h"
#include "Foundation/NSStringUtil.h"
#include "Vessa/Extension/Guards/StringGuards.h"
#include "app/Tools/ZVToolsObject.h"

namespace {

Ref<NSCalendar> gregorian() {
    return NSCalendar::calendarWithIdentifier(NSCalendarIdentifierGregorian);
}

NSDate startOfToday() {
    return gregorian()->startOfDayForDate(NSDate::date());
}

NSDate startOfYesterday() {
    auto calendar = gregorian();
    NSDateComponents back;
    back.day = -1;
    return calendar->dateByAddingComponents(back, calendar->startOfDayForDate(NSDate::date()))
        .value_or(NSDate::date());
}

std::string seconds0f(double seconds) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.0f", seconds);
    return buf;
}

// The record stamp's seconds text: its first 10 characters when longer.
std::string secondsPart(const std::string& t) {
    return vsa::guarded::substringToIndex(t, 10);
}

}  // namespace

std::string ZVToolsObject::getTodaytime(bool today) {
    return seconds0f((today ? startOfToday() : startOfYesterday()).timeIntervalSince1970());
}

std::string ZVToolsObject::dateWeekWithDateString(std::string_view seconds) {
    static const char* const kNames[] = {"周日", "周一", "周二", "周三", "周四", "周五", "周六"};
    const NSDate date{static_cast<double>(integerValue(seconds))};
    const int64_t weekday = gregorian()->components(NSCalendarUnitWeekday, date).weekday;
    if (weekday < 1 || weekday > 7) return "";
    return kNames[weekday - 1];
}

std::string ZVToolsObject::timeWithTimeIntervalString(std::string_view milliseconds) {
    // In the device's zone, like the status bar, the chat time labels and
    // the day boundaries of the grouping itself: a fixed zone here titled
    // today's records with a time hours away from the phone's clock (and,
    // west of that zone, with a time of a different day).
    auto formatter = alloc<NSDateFormatter>();
    formatter->setDateFormat("HH:mm:ss");
    return formatter->stringFromDate(NSDate{doubleValue(milliseconds) / 1000.0});
}

std::string ZVToolsObject::getExpectTimestamp(int64_t years, uint64_t months, uint64_t days) {
    auto calendar = gregorian();
    NSDateComponents add;
    add.year = years;
    add.month = static_cast<int64_t>(months);
    add.day = static_cast<int64_t>(days);
    const NSDate start = calendar->startOfDayForDate(NSDate::date());
    const NSDate expect = calendar->dateByAddingComponents(add, start).value_or(start);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%" PRId64,
                  static_cast<int64_t>(expect.timeIntervalSince1970()));
    return buf;
}

ZVToolsObject::DayGrouping ZVToolsObject::groupByDay(const std::vector<std::string>& times) {
    std::vector<size_t> order(times.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return integerValue(times[a]) > integerValue(times[b]);
    });

    // Records are compared by calendar date, not by weekday name alone, so
    // a record of last week never joins today's, yesterday's or another
    // week's group of the same weekday.
    auto calendar = gregorian();
    const NSDate today = calendar->startOfDayForDate(NSDate::date());
    const NSDate yesterday = startOfYesterday();

    DayGrouping out;
    std::vector<double> groupDay;  // the calendar day of each non-today group
    for (size_t index : order) {
        const std::string& t = times[index];
        const std::string s = secondsPart(t);
        const NSDate day =
            calendar->startOfDayForDate(NSDate{static_cast<double>(integerValue(s))});
        // A record stamped exactly at midnight is not "today" yet: it goes
        // to the weekday group of its date.
        if (day == today && static_cast<double>(integerValue(s)) > today.timeIntervalSince1970()) {
            out.titles.push_back(timeWithTimeIntervalString(t));
            out.groups.push_back({index});
            groupDay.push_back(-1);  // a group of its own; never joined
            continue;
        }
        const std::string title = day == yesterday ? "昨天" : dateWeekWithDateString(s);
        auto it = std::find(groupDay.begin(), groupDay.end(), day.timeIntervalSince1970());
        if (it == groupDay.end()) {
            out.titles.push_back(title);
            out.groups.push_back({index});
            groupDay.push_back(day.timeIntervalSince1970());
        } else {
            out.groups[static_cast<size_t>(it - groupDay.begin())].push_back(index);
        }
    }
    return out;
}
