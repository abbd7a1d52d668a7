/*
 * Wraps one NSDateFormatter behind a mutex and serves three shared instances, each built by its
 * accessor on the first call. The constructor sets locale and format once; after that both
 * conversions take the same lock, so one thread at a time uses the formatter.
 */
#include "Vessa/Extension/VSADateFormatter.h"

#include "Foundation/NSDateFormatter.h"

VSASharedDateFormatter::VSASharedDateFormatter(const std::string& format)
    : format_(format), formatter_(alloc<NSDateFormatter>()) {
    // The fixed locale keeps the text independent of the user's region settings.
    formatter_->setLocale(NSLocale::localeWithLocaleIdentifier("en_US_POSIX"));
    formatter_->setDateFormat(format);
}

VSASharedDateFormatter::~VSASharedDateFormatter() = default;

std::string VSASharedDateFormatter::stringFromDate(const NSDate& date) const {
    // The mutex is mutable so that const conversions can lock it.
    std::lock_guard lock(mutex_);
    return formatter_->stringFromDate(date);
}

std::optional<NSDate> VSASharedDateFormatter::dateFromString(const std::string& text) const {
    std::lock_guard lock(mutex_);
    return formatter_->dateFromString(text);
}

// Function-local statics: made once, thread-safely, and kept for the life
// of the process (never destroyed, so late users at exit stay safe).
const VSASharedDateFormatter& vsa_yyyyMMdd() {
    static const auto* formatter = new VSASharedDateFormatter("yyyy-MM-dd");
    return *formatter;
}

const VSASharedDateFormatter& vsa_shortDate() {
    static const auto* formatter = new VSASharedDateFormatter("yyyy年MM月dd日");
    return *formatter;
}

const VSASharedDateFormatter& vsa_dateTime() {
    static const auto* formatter = new VSASharedDateFormatter("yyyy/MM/dd hh:mm:ss SS");
    return *formatter;
}
