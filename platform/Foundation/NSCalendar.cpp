/*
 * Converts between instants and calendar fields, giving each operation its own ICU Gregorian
 * calendar built for zone_. No ICU object outlives a call, so the zone is the only state and
 * setTimeZone takes effect from the next operation. Times are held as seconds since 1970 and cross
 * into ICU as milliseconds. Failures surface as undefined components, an empty optional or, for
 * the start of a day, the unchanged input date.
 */
#include "Foundation/NSCalendar.h"

#include <unicode/gregocal.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <cmath>
#include <string_view>

namespace {
std::unique_ptr<icu::GregorianCalendar> makeCalendar(const NSTimeZone& zone) {
    UErrorCode status = U_ZERO_ERROR;
    icu::TimeZone* tz = icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zone.name()));
    auto cal = std::make_unique<icu::GregorianCalendar>(tz, status);  // adopts tz
    if (U_FAILURE(status)) return nullptr;
    // Lenient mode is what lets dateFromComponents accept out-of-range fields and roll them over
    // instead of failing.
    cal->setLenient(true);
    return cal;
}

UDate toUDate(const NSDate& date) {
    return date.secondsSince1970 * 1000.0;
}

std::optional<NSDate> timeOf(icu::Calendar& cal) {
    UErrorCode status = U_ZERO_ERROR;
    UDate when = cal.getTime(status);
    if (U_FAILURE(status)) return std::nullopt;
    return NSDate{when / 1000.0};
}

bool isSet(int64_t v) {
    return v != NSDateComponentUndefined;
}

// ICU fields are 32-bit; larger values are refused rather than truncated.
bool fits(int64_t v) {
    return v >= INT32_MIN && v <= INT32_MAX;
}
}  // namespace

NSCalendar::NSCalendar() : zone_(NSTimeZone::defaultTimeZone()) {}
NSCalendar::~NSCalendar() = default;

Ref<NSCalendar> NSCalendar::currentCalendar() {
    return alloc<NSCalendar>();
}

Ref<NSCalendar> NSCalendar::calendarWithIdentifier(const std::string& identifier) {
    if (identifier != NSCalendarIdentifierGregorian) return nullptr;
    return alloc<NSCalendar>();
}

NSDateComponents NSCalendar::components(unsigned units, const NSDate& date) const {
    NSDateComponents out;
    auto cal = makeCalendar(zone_);
    if (!cal) return out;
    UErrorCode status = U_ZERO_ERROR;
    // Flooring keeps times just before 1970 on the right side: -0.0004 s is -0.4 ms and becomes -1
    // ms, so in UTC the second reads 59, not 0.
    cal->setTime(std::floor(toUDate(date)), status);
    auto field = [&](UCalendarDateFields f) -> int64_t {
        // The status is shared by all fields, so once one read fails the later ones come back
        // undefined too.
        int32_t v = cal->get(f, status);
        return U_FAILURE(status) ? NSDateComponentUndefined : v;
    };
    // The extended year needs no era: 1 BC is 0 and 2 BC is -1.
    if (units & NSCalendarUnitYear) out.year = field(UCAL_EXTENDED_YEAR);
    if (units & NSCalendarUnitMonth) {
        int64_t m = field(UCAL_MONTH);
        // ICU counts months from 0, so January arrives as 0 and leaves as 1. The undefined marker
        // is the largest int64_t and must skip the addition, which would overflow.
        out.month = isSet(m) ? m + 1 : m;
    }
    if (units & NSCalendarUnitDay) out.day = field(UCAL_DATE);
    if (units & NSCalendarUnitHour) out.hour = field(UCAL_HOUR_OF_DAY);
    if (units & NSCalendarUnitMinute) out.minute = field(UCAL_MINUTE);
    if (units & NSCalendarUnitSecond) out.second = field(UCAL_SECOND);
    if (units & NSCalendarUnitWeekday) out.weekday = field(UCAL_DAY_OF_WEEK);
    return out;
}

std::optional<NSDate> NSCalendar::dateFromComponents(const NSDateComponents& c) const {
    // The weekday is left out because it plays no part in building the date.
    for (int64_t v : {c.year, c.month, c.day, c.hour, c.minute, c.second}) {
        if (isSet(v) && !fits(v)) return std::nullopt;
    }
    auto cal = makeCalendar(zone_);
    if (!cal) return std::nullopt;
    // A new ICU calendar starts at the current time; clearing it keeps leftover fields from
    // competing with those set below.
    cal->clear();
    cal->set(UCAL_EXTENDED_YEAR, isSet(c.year) ? static_cast<int32_t>(c.year) : 1970);
    // Month 14 is passed as 13, counted from 0, and resolves to February of the following year.
    cal->set(UCAL_MONTH, isSet(c.month) ? static_cast<int32_t>(c.month - 1) : 0);
    cal->set(UCAL_DATE, isSet(c.day) ? static_cast<int32_t>(c.day) : 1);
    cal->set(UCAL_HOUR_OF_DAY, isSet(c.hour) ? static_cast<int32_t>(c.hour) : 0);
    cal->set(UCAL_MINUTE, isSet(c.minute) ? static_cast<int32_t>(c.minute) : 0);
    cal->set(UCAL_SECOND, isSet(c.second) ? static_cast<int32_t>(c.second) : 0);
    cal->set(UCAL_MILLISECOND, 0);
    return timeOf(*cal);
}

std::optional<NSDate> NSCalendar::dateByAddingComponents(const NSDateComponents& c,
                                                         const NSDate& date) const {
    auto cal = makeCalendar(zone_);
    if (!cal) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    // Keep the fraction of a second out of ICU and put it back afterwards.
    double whole = std::floor(date.secondsSince1970);
    // Flooring keeps the fraction non-negative before 1970 as well: -1.25 splits into -2 and 0.75.
    double fraction = date.secondsSince1970 - whole;
    cal->setTime(whole * 1000.0, status);
    const std::pair<int64_t, UCalendarDateFields> steps[] = {
        {c.year, UCAL_YEAR},        {c.month, UCAL_MONTH},   {c.day, UCAL_DATE},
        {c.hour, UCAL_HOUR_OF_DAY}, {c.minute, UCAL_MINUTE}, {c.second, UCAL_SECOND},
    };
    // The order affects the result: in a common year, Jan 30 plus one month and one day goes to
    // Feb 28, then Mar 1. Adding the day first would give Jan 31, then Feb 28.
    for (const auto& [amount, field] : steps) {
        if (!isSet(amount) || amount == 0) continue;
        if (!fits(amount)) return std::nullopt;
        // ICU keeps the local clock time when adding days across a daylight-saving change, but
        // adds hours as elapsed time.
        cal->add(field, static_cast<int32_t>(amount), status);
        if (U_FAILURE(status)) return std::nullopt;
    }
    auto out = timeOf(*cal);
    if (out) out->secondsSince1970 += fraction;
    return out;
}

NSDate NSCalendar::startOfDayForDate(const NSDate& date) const {
    auto cal = makeCalendar(zone_);
    if (!cal) return date;
    UErrorCode status = U_ZERO_ERROR;
    cal->setTime(std::floor(toUDate(date)), status);
    int32_t y = cal->get(UCAL_EXTENDED_YEAR, status);
    int32_t m = cal->get(UCAL_MONTH, status);
    int32_t d = cal->get(UCAL_DATE, status);
    if (U_FAILURE(status)) return date;
    // Dropping every field and restoring only the date leaves the time of day at its default of
    // midnight.
    cal->clear();
    cal->set(UCAL_EXTENDED_YEAR, y);
    cal->set(UCAL_MONTH, m);
    cal->set(UCAL_DATE, d);
    return timeOf(*cal).value_or(date);
}
