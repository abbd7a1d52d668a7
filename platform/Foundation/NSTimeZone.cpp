/*
 * Turns zone names and offsets into NSTimeZone values, which hold just a name;
 * secondsFromGMTForDate builds an ICU zone from that name at each call. The process-wide choice
 * sits in a slot of the current Runtime, and reads and writes of it take the mutex stored beside
 * it. Without a choice, ICU's own default is used.
 */
#include "Foundation/NSTimeZone.h"

#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "Core/Runtime.h"

namespace {
struct DefaultTimeZoneState {
    std::mutex mutex;
    std::optional<NSTimeZone> zone;
};

DefaultTimeZoneState& defaultZoneState() {
    return platform::Runtime::current().slot<DefaultTimeZoneState>();
}

std::string idOf(const icu::TimeZone& zone) {
    icu::UnicodeString id;
    zone.getID(id);
    std::string out;
    id.toUTF8String(out);
    return out;
}
}  // namespace

// The inner scope releases the lock before ICU is asked, so the mutex covers just the copy of the
// stored zone.
NSTimeZone NSTimeZone::defaultTimeZone() {
    {
        auto& s = defaultZoneState();
        std::lock_guard lock(s.mutex);
        if (s.zone) return *s.zone;
    }
    return systemTimeZone();
}

void NSTimeZone::setDefaultTimeZone(const NSTimeZone& zone) {
    auto& s = defaultZoneState();
    std::lock_guard lock(s.mutex);
    s.zone = zone;
}

NSTimeZone NSTimeZone::systemTimeZone() {
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createDefault());
    std::string id = zone ? idOf(*zone) : std::string();
    if (id.empty() || id == "Etc/Unknown") id = "GMT";
    return NSTimeZone(id);
}

std::optional<NSTimeZone> NSTimeZone::timeZoneWithName(const std::string& name) {
    if (name.empty()) return std::nullopt;
    std::unique_ptr<icu::TimeZone> zone(
        icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(name)));
    // ICU answers an unrecognised id with its "unknown" zone rather than null, so that zone has to
    // be compared for.
    if (!zone || *zone == icu::TimeZone::getUnknown()) return std::nullopt;
    return NSTimeZone(name);
}

std::optional<NSTimeZone> NSTimeZone::timeZoneForSecondsFromGMT(int seconds) {
    if (seconds < -18 * 3600 || seconds > 18 * 3600) return std::nullopt;
    // Seconds left over are dropped: -19830 gives 330 minutes and "GMT-0530".
    int minutes = (seconds < 0 ? -seconds : seconds) / 60;
    char buf[16];
    std::snprintf(buf, sizeof buf, "GMT%c%02d%02d", seconds < 0 ? '-' : '+', minutes / 60,
                  minutes % 60);
    return NSTimeZone(buf);
}

int NSTimeZone::secondsFromGMTForDate(const NSDate& date) const {
    std::unique_ptr<icu::TimeZone> zone(
        icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(name_)));
    if (!zone) return 0;
    int32_t raw = 0, dst = 0;
    UErrorCode status = U_ZERO_ERROR;
    // ICU counts in milliseconds; false says the date is GMT, not local time.
    zone->getOffset(date.secondsSince1970 * 1000.0, false, raw, dst, status);
    if (U_FAILURE(status)) return 0;
    return (raw + dst) / 1000;
}
