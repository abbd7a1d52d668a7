#include "app/Tools/ZVDateTools.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <unordered_map>
#include <utility>

#include "Foundation/NSDateFormatter.h"
#include "Foundation/NSLocale.h"
#include "Foundation/NSTimeZone.h"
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

// The formatters of the two chat labels, one per pattern, made for the
// device's locale and zone and kept with the calling thread (a formatter is
// not thread-safe). Making an ICU formatter costs far more than using one,
// and a conversation list or a search result asks for a label per row, so
// each pattern is compiled once instead of on every call; a change of
// locale or zone starts afresh. They stay apart from the per-thread
// formatter, whose locale other users may have changed.
class LabelFormats {
  public:
    // The calling thread's set, brought in line with the current locale and
    // zone.
    static LabelFormats& current() {
        auto formats = perThread<LabelFormats>("ZVDateTools.labelFormats",
                                               [] { return std::make_shared<LabelFormats>(); });
        formats->sync();
        return *formats;  // the thread's dictionary keeps it alive
    }

    // With `chineseWeekdays`, "EEEE" reads "星期日" … "星期六" whatever the
    // locale.
    NSDateFormatter& get(const char* pattern, bool chineseWeekdays = false) {
        auto& slot = formatters_[{pattern, chineseWeekdays}];
        if (!slot) {
            slot = alloc<NSDateFormatter>();
            slot->setDateFormat(pattern);
            if (chineseWeekdays) {
                slot->setWeekdaySymbols(
                    {"星期日", "星期一", "星期二", "星期三", "星期四", "星期五", "星期六"});
            }
        }
        return *slot;
    }

    // The start of the day a "yyyy-MM-dd" text names, as that formatter
    // reads it back; remembered, since a list's rows fall on few days.
    std::optional<NSDate> midnight(const std::string& dayText) {
        auto it = midnights_.find(dayText);
        if (it != midnights_.end()) return it->second;
        if (midnights_.size() >= kMaxMidnights) midnights_.clear();
        auto start = get("yyyy-MM-dd").dateFromString(dayText);
        midnights_.emplace(dayText, start);
        return start;
    }

  private:
    static constexpr size_t kMaxMidnights = 1024;

    void sync() {
        std::string locale = NSLocale::currentLocale().localeIdentifier();
        std::string zone = NSTimeZone::defaultTimeZone().name();
        if (locale == locale_ && zone == zone_) return;
        formatters_.clear();
        midnights_.clear();
        locale_ = std::move(locale);
        zone_ = std::move(zone);
    }

    std::string locale_;
    std::string zone_;
    std::map<std::pair<std::string, bool>, Ref<NSDateFormatter>> formatters_;
    std::unordered_map<std::string, std::optional<NSDate>> midnights_;
};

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
std::optional<std::string> recentLabel(LabelFormats& formats, const NSDate& date,
                                       bool chineseWeekdays) {
    const NSDate now = NSDate::date();
    NSDateFormatter& days = formats.get("yyyy-MM-dd");
    const std::string dayText = days.stringFromDate(date);
    const std::string todayText = days.stringFromDate(now);
    if (dayText == todayText) return formats.get("HH:mm").stringFromDate(date);
    const auto dayStart = formats.midnight(dayText);
    const auto todayStart = formats.midnight(todayText);
    if (!dayStart || !todayStart) return formats.get("yyyy-MM-dd HH:mm").stringFromDate(date);
    // Whole calendar days between the midnights, so a day of 23 or 25 hours
    // (a daylight-saving change) still counts as one day.
    const double between =
        std::round((todayStart->secondsSince1970 - dayStart->secondsSince1970) / kDay);
    if (between == 1) return "昨天 " + formats.get("HH:mm").stringFromDate(date);
    if (between < 7) return formats.get("EEEE HH:mm", chineseWeekdays).stringFromDate(date);
    return std::nullopt;
}

// The calendar's year of `date` and of now are the same: ICU's "u" is the
// calendar's extended year, read from the whole millisecond below the
// instant as the calendar reads it.
bool inCurrentYear(LabelFormats& formats, const NSDate& date) {
    NSDateFormatter& year = formats.get("u");
    auto wholeMs = [](const NSDate& d) {
        return NSDate{std::floor(d.secondsSince1970 * 1000.0) / 1000.0};
    };
    return year.stringFromDate(wholeMs(date)) == year.stringFromDate(wholeMs(NSDate::date()));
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
    LabelFormats& formats = LabelFormats::current();
    if (auto recent = recentLabel(formats, date, true)) return *recent;
    return formats.get(inCurrentYear(formats, date) ? "M月d日 HH:mm" : "yy-M-dd HH:mm")
        .stringFromDate(date);
}

std::string timeIntervalBeforeNowLongDescription(const NSDate& date) {
    LabelFormats& formats = LabelFormats::current();
    if (auto recent = recentLabel(formats, date, false)) return *recent;
    return formats.get("yyyy年MM月dd日 HH:mm").stringFromDate(date);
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
