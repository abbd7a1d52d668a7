/*
 * Formats a printf-style message, puts local time, program name, process id and thread id in
 * front, and writes the line to stderr.
 */
#include "Foundation/NSLog.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "Foundation/NSDate.h"
#include "Foundation/NSTimeZone.h"

namespace {
std::string vformat(const char* format, va_list args) {
    va_list copy;
    va_copy(copy, args);
    // Measures only. This call uses up its argument list, hence the copy; `args` stays fresh for
    // the second pass.
    int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (n <= 0) return {};
    std::vector<char> buf(static_cast<size_t>(n) + 1);
    std::vsnprintf(buf.data(), buf.size(), format, args);
    return std::string(buf.data(), static_cast<size_t>(n));
}

// "yyyy-MM-dd HH:mm:ss.SSS" of `seconds` in the default zone.
std::string stamp(double seconds) {
    // floor keeps the fraction non-negative before 1970 too: -0.25 becomes -1 and 750 ms.
    double whole = std::floor(seconds);
    int millis = static_cast<int>((seconds - whole) * 1000.0);
    // For a tiny negative time the difference can round to 1.0, giving 1000 and a fourth digit.
    if (millis > 999) millis = 999;
    NSDate date = NSDate::dateWithTimeIntervalSince1970(whole);
    auto local =
        static_cast<time_t>(whole) + NSTimeZone::defaultTimeZone().secondsFromGMTForDate(date);
    struct tm tm {};
    // The zone offset is already added, so the UTC breakdown yields local wall time.
    gmtime_r(&local, &tm);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, millis);
    return buf;
}
}  // namespace

void NSLog(const char* format, ...) {
    if (!format) return;
    va_list args;
    va_start(args, format);
    std::string message = vformat(format, args);
    va_end(args);
    // Drops just one newline, as the line gets its own below.
    if (!message.empty() && message.back() == '\n') message.pop_back();
    std::string line = stamp(NSDate::date().timeIntervalSince1970()) + " " +
                       (program_invocation_short_name ? program_invocation_short_name : "") + "[" +
                       std::to_string(::getpid()) + ":" +
                       std::to_string(static_cast<long>(::syscall(SYS_gettid))) + "] " + message +
                       "\n";
    // One write, so lines from several threads never interleave.
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}
