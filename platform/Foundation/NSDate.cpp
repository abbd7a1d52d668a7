/*
 * Ties dates to the installed clock, which is read afresh on every call.
 */
#include "Foundation/NSDate.h"

#include "Core/Clock.h"

NSDate NSDate::date() {
    return NSDate{platform::clock().wallSeconds()};
}

NSDate NSDate::dateWithTimeIntervalSinceNow(NSTimeInterval seconds) {
    return NSDate{platform::clock().wallSeconds() + seconds};
}

// Negative once the date has passed.
NSTimeInterval NSDate::timeIntervalSinceNow() const {
    return secondsSince1970 - platform::clock().wallSeconds();
}
