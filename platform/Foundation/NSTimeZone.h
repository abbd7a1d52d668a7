#pragma once
// A time zone, named by its IANA id ("Asia/Shanghai") or a fixed offset
// from GMT. A small value: formatters and calendars build their ICU zone
// from it.
#include <optional>
#include <string>

#include "Foundation/NSDate.h"

class NSTimeZone {
  public:
    // The zone of formatters and calendars that were given none: the one set
    // with setDefaultTimeZone, else the process's (ICU's) default zone.
    static NSTimeZone defaultTimeZone();
    static void setDefaultTimeZone(const NSTimeZone& zone);
    // The same as defaultTimeZone (there is no separate auto-updating zone).
    static NSTimeZone localTimeZone() { return defaultTimeZone(); }
    // The process's zone (ICU default / TZ), ignoring setDefaultTimeZone.
    static NSTimeZone systemTimeZone();
    // Empty for a name the zone database does not know ("shanghai").
    static std::optional<NSTimeZone> timeZoneWithName(const std::string& name);
    // "GMT+0800" style fixed zone; empty beyond ±18 hours.
    static std::optional<NSTimeZone> timeZoneForSecondsFromGMT(int seconds);

    const std::string& name() const { return name_; }
    // Offset from GMT at `date`, in seconds (daylight saving included).
    int secondsFromGMTForDate(const NSDate& date) const;
    int secondsFromGMT() const { return secondsFromGMTForDate(NSDate::date()); }

    bool operator==(const NSTimeZone& o) const { return name_ == o.name_; }

  private:
    explicit NSTimeZone(std::string name) : name_(std::move(name)) {}
    std::string name_;
};
