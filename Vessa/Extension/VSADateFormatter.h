#pragma once
// Three process-wide date formatters with fixed formats and the fixed
// locale "en_US_POSIX", made once on first use and handed to every caller.
// A date formatter is not safe to use from two threads at once, so the
// shared ones are reached through this wrapper, which formats under a lock
// and offers no way to change the format.
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "Foundation/NSDate.h"

class NSDateFormatter;

class VSASharedDateFormatter {
  public:
    explicit VSASharedDateFormatter(const std::string& format);
    ~VSASharedDateFormatter();
    VSASharedDateFormatter(const VSASharedDateFormatter&) = delete;
    VSASharedDateFormatter& operator=(const VSASharedDateFormatter&) = delete;

    const std::string& dateFormat() const { return format_; }
    std::string stringFromDate(const NSDate& date) const;
    [[nodiscard]] std::optional<NSDate> dateFromString(const std::string& text) const;

  private:
    std::string format_;
    mutable std::mutex mutex_;
    std::shared_ptr<NSDateFormatter> formatter_;
};

// "yyyy-MM-dd"
const VSASharedDateFormatter& vsa_yyyyMMdd();
// "yyyy年MM月dd日"
const VSASharedDateFormatter& vsa_shortDate();
// "yyyy/MM/dd hh:mm:ss SS": a 12-hour clock without a day-period marker and
// two digits of fractional seconds, as the library has always written it.
const VSASharedDateFormatter& vsa_dateTime();
