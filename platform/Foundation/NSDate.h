#pragma once
// A point in time: seconds since 1970-01-01 UTC. "Now" comes from the
// installed clock, so tests on the virtual clock see virtual time.
#include <compare>

using NSTimeInterval = double;

// Seconds between 1970-01-01 and 2001-01-01 (UTC), the platform's reference date.
inline constexpr NSTimeInterval NSTimeIntervalSince1970 = 978307200.0;

struct NSDate {
    NSTimeInterval secondsSince1970 = 0;

    static NSDate date();
    static NSDate dateWithTimeIntervalSince1970(NSTimeInterval seconds) { return NSDate{seconds}; }
    static NSDate dateWithTimeIntervalSinceNow(NSTimeInterval seconds);
    static NSDate dateWithTimeIntervalSinceReferenceDate(NSTimeInterval seconds) {
        return NSDate{seconds + NSTimeIntervalSince1970};
    }

    NSTimeInterval timeIntervalSince1970() const { return secondsSince1970; }
    NSTimeInterval timeIntervalSinceReferenceDate() const {
        return secondsSince1970 - NSTimeIntervalSince1970;
    }
    // this - other, in seconds.
    NSTimeInterval timeIntervalSinceDate(const NSDate& other) const {
        return secondsSince1970 - other.secondsSince1970;
    }
    NSTimeInterval timeIntervalSinceNow() const;
    NSDate dateByAddingTimeInterval(NSTimeInterval seconds) const {
        return NSDate{secondsSince1970 + seconds};
    }

    auto operator<=>(const NSDate&) const = default;
};
