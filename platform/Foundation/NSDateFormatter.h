#pragma once
// Dates to text and back with the platform's pattern letters (ICU's), on the
// Gregorian calendar. "YYYY" is the week-based year, as on the device: in
// the last days of December it can already read as the next year. Not
// thread-safe: keep one formatter per thread.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Core/NSObject.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSLocale.h"
#include "Foundation/NSTimeZone.h"

class NSDateFormatter : public NSObject {
    PF_CLASS(NSDateFormatter, NSObject)
  public:
    // Starts with the current locale, the default time zone and an empty format.
    NSDateFormatter();
    ~NSDateFormatter() override;

    const std::string& dateFormat() const;
    void setDateFormat(const std::string& format);
    NSLocale locale() const;
    void setLocale(const NSLocale& locale);
    NSTimeZone timeZone() const;
    void setTimeZone(const NSTimeZone& zone);

    // Seven names, Sunday first ("星期日" … "星期六" in zh_CN), used by "EEEE".
    std::vector<std::string> weekdaySymbols() const;
    // Ignored unless it holds exactly seven names.
    void setWeekdaySymbols(const std::vector<std::string>& symbols);
    // Seven short names, Sunday first ("周日" … "周六" in zh_CN), used by "E" to "EEE".
    std::vector<std::string> shortWeekdaySymbols() const;
    void setShortWeekdaySymbols(const std::vector<std::string>& symbols);

    std::string stringFromDate(const NSDate& date) const;
    // Empty unless the whole text matches the format. Fields the format
    // lacks take ICU's defaults (1970-01-01 00:00:00 in the formatter's zone).
    [[nodiscard]] std::optional<NSDate> dateFromString(const std::string& text) const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
