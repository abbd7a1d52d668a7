#pragma once
// Assertions that may return. NSAssert / NSParameterAssert call the current
// handler; what it does depends on its mode:
//   Abort          – prints and aborts (debug tools),
//   LogAndContinue – prints to stderr and returns (the app's default),
//   Record         – keeps the failure for the test to inspect (tests).
// After a failure that returns, the caller's fallback path runs as designed.
#include <mutex>
#include <string>
#include <vector>

class NSAssertionHandler {
  public:
    enum class Mode { Abort, LogAndContinue, Record };

    struct Failure {
        std::string function;
        std::string file;
        int line = 0;
        std::string description;
    };

    static NSAssertionHandler& current();

    void setMode(Mode mode);
    Mode mode() const;
    void handleFailure(const char* function, const char* file, int line, std::string description);

    // Record mode: the failures kept since the last clear, oldest first.
    std::vector<Failure> recordedFailures() const;
    void clearRecorded();

  private:
    mutable std::mutex mutex_;
    Mode mode_ = Mode::LogAndContinue;
    std::vector<Failure> recorded_;
};

namespace platform::detail {
// printf-style text for NSAssert descriptions.
std::string formatAssertion(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
}  // namespace platform::detail

// NSAssert(cond, "format %d", args...): reports a failure with a printf-style
// description when `cond` is false. The statement returns unless the
// handler is in Abort mode.
#define NSAssert(cond, ...)                                                                      \
    do {                                                                                         \
        if (!(cond)) {                                                                           \
            ::NSAssertionHandler::current().handleFailure(                                       \
                __func__, __FILE__, __LINE__, ::platform::detail::formatAssertion(__VA_ARGS__)); \
        }                                                                                        \
    } while (0)

// NSParameterAssert(cond): NSAssert for argument checks.
#define NSParameterAssert(cond)                                                            \
    do {                                                                                   \
        if (!(cond)) {                                                                     \
            ::NSAssertionHandler::current().handleFailure(                                 \
                __func__, __FILE__, __LINE__, "Invalid parameter not satisfying: " #cond); \
        }                                                                                  \
    } while (0)
