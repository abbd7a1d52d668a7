#pragma once
// Calendar arithmetic on the Gregorian calendar in a time zone: splitting a
// date into components, building one from components, adding components
// (months pinned to the month's last day: Jan 31 + 1 month = Feb 28/29),
// and the start of a day.
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>

#include "Core/NSObject.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSTimeZone.h"

inline constexpr const char* NSCalendarIdentifierGregorian = "gregorian";

enum NSCalendarUnit : unsigned {
    NSCalendarUnitYear = 1u << 2,
    NSCalendarUnitMonth = 1u << 3,
    NSCalendarUnitDay = 1u << 4,
    NSCalendarUnitHour = 1u << 5,
    NSCalendarUnitMinute = 1u << 6,
    NSCalendarUnitSecond = 1u << 7,
    NSCalendarUnitWeekday = 1u << 9,
};

inline constexpr int64_t NSDateComponentUndefined = std::numeric_limits<int64_t>::max();

// Fields not asked for or not set hold NSDateComponentUndefined.
// weekday: 1 = Sunday … 7 = Saturday.
struct NSDateComponents {
    int64_t year = NSDateComponentUndefined;
    int64_t month = NSDateComponentUndefined;
    int64_t day = NSDateComponentUndefined;
    int64_t hour = NSDateComponentUndefined;
    int64_t minute = NSDateComponentUndefined;
    int64_t second = NSDateComponentUndefined;
    int64_t weekday = NSDateComponentUndefined;

    bool operator==(const NSDateComponents&) const = default;
};

class NSCalendar : public NSObject {
    PF_CLASS(NSCalendar, NSObject)
  public:
    // A Gregorian calendar in the default time zone.
    static Ref<NSCalendar> currentCalendar();
    // nullptr for an identifier other than NSCalendarIdentifierGregorian.
    static Ref<NSCalendar> calendarWithIdentifier(const std::string& identifier);

    NSCalendar();
    ~NSCalendar() override;

    NSTimeZone timeZone() const { return zone_; }
    void setTimeZone(const NSTimeZone& zone) { zone_ = zone; }

    // The fields named in `units` (an OR of NSCalendarUnit) of `date`.
    NSDateComponents components(unsigned units, const NSDate& date) const;
    // Missing fields take their lowest value (month 1, day 1, 00:00:00) and
    // a missing year 1970. Day and month overflow roll over (Jan 32 = Feb 1).
    std::optional<NSDate> dateFromComponents(const NSDateComponents& comps) const;
    // Adds the set fields, largest unit first.
    std::optional<NSDate> dateByAddingComponents(const NSDateComponents& comps,
                                                 const NSDate& date) const;
    // 00:00:00 of the day holding `date`, in the calendar's zone.
    NSDate startOfDayForDate(const NSDate& date) const;

  private:
    NSTimeZone zone_;
};
