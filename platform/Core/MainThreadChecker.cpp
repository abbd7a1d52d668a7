/*
 * Sends each report of an off-main call to the runtime's installed handler, or to a default that
 * prints and then fails an assertion. The thread test itself is in requireMain; violation reports
 * whatever it is given and runs the handler synchronously on the calling thread.
 */
#include "Core/MainThreadChecker.h"

#include <cstdio>
#include <memory>
#include <mutex>

#include "Core/NSAssertionHandler.h"
#include "Core/Runtime.h"

namespace {
struct MainThreadCheckerState {
    std::mutex mutex;
    std::shared_ptr<const MainThreadChecker::Handler> handler;  // null: the default
};

MainThreadCheckerState& checkerState() {
    return platform::Runtime::current().slot<MainThreadCheckerState>();
}

void defaultHandler(const char* operation) {
    const char* op = operation ? operation : "?";
    // Printed first, because the assertion below may end the process.
    std::fprintf(stderr, "main thread violation: %s called off the main thread; dropped\n", op);
    NSAssert(false, "%s must be called on the main thread", op);
}
}  // namespace

void MainThreadChecker::setViolationHandler(Handler handler) {
    auto& s = checkerState();
    std::lock_guard lock(s.mutex);
    s.handler = handler ? std::make_shared<const Handler>(std::move(handler)) : nullptr;
}

void MainThreadChecker::violation(const char* operation) {
    std::shared_ptr<const Handler> handler;
    {
        auto& s = checkerState();
        std::lock_guard lock(s.mutex);
        handler = s.handler;
    }
    // Called outside the lock: a handler may replace itself.
    if (handler) {
        (*handler)(operation);
    } else {
        defaultHandler(operation);
    }
}
