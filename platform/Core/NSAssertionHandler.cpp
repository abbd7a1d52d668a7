/*
 * Handles a failed assertion by the current mode: Record stores it and returns silently, other
 * modes print a line to stderr, and Abort then ends the process. Mode and recorded list share one
 * mutex, and the printing happens after it is released. formatAssertion builds message text from a
 * printf format.
 */
#include "Core/NSAssertionHandler.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "Core/Runtime.h"

NSAssertionHandler& NSAssertionHandler::current() {
    // An assertion firing while statics are torn down reaches the
    // process-lifetime runtime, which is never destroyed.
    return platform::Runtime::current().slot<NSAssertionHandler>();
}

void NSAssertionHandler::setMode(Mode mode) {
    std::lock_guard lock(mutex_);
    mode_ = mode;
}

NSAssertionHandler::Mode NSAssertionHandler::mode() const {
    std::lock_guard lock(mutex_);
    return mode_;
}

void NSAssertionHandler::handleFailure(const char* function, const char* file, int line,
                                       std::string description) {
    Mode mode;
    {
        std::lock_guard lock(mutex_);
        mode = mode_;
        if (mode == Mode::Record) {
            recorded_.push_back(
                Failure{function ? function : "", file ? file : "", line, std::move(description)});
            return;
        }
    }
    std::fprintf(stderr, "*** Assertion failure in %s, %s:%d: %s\n", function ? function : "?",
                 file ? file : "?", line, description.c_str());
    if (mode == Mode::Abort) {
        // abort() need not flush open streams, so the line is pushed out first.
        std::fflush(stderr);
        std::abort();
    }
}

std::vector<NSAssertionHandler::Failure> NSAssertionHandler::recordedFailures() const {
    std::lock_guard lock(mutex_);
    return recorded_;
}

void NSAssertionHandler::clearRecorded() {
    std::lock_guard lock(mutex_);
    recorded_.clear();
}

namespace platform::detail {
std::string formatAssertion(const char* fmt, ...) {
    if (!fmt) return {};
    va_list args;
    va_start(args, fmt);
    va_list copy;
    // The measuring pass uses up its argument list, so it gets a copy and the original serves the
    // second pass.
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    std::string out;
    if (n > 0) {
        // One extra char for the terminator: "%d items" with 12 gives n = 8, a buffer of 9, then a
        // string of 8.
        out.resize(size_t(n) + 1);
        std::vsnprintf(out.data(), out.size(), fmt, args);
        out.resize(size_t(n));
    }
    va_end(args);
    return out;
}
}  // namespace platform::detail
