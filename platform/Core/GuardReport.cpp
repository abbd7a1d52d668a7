/*
 * Keeps one optional handler per runtime and passes the text of each guard violation to it, or
 * prints a stderr line while none is set. The mutex covers the pointer only, not the handler's
 * run.
 */
#include "Core/GuardReport.h"

#include <cstdio>
#include <mutex>

#include "Core/Runtime.h"

namespace {
struct GuardReportState {
    std::mutex mutex;
    std::shared_ptr<const platform::GuardReportHandler> handler;  // null: the default
};

GuardReportState& guardReportState() {
    return platform::Runtime::current().slot<GuardReportState>();
}
}  // namespace

namespace platform {

void setGuardReportHandler(GuardReportHandler handler) {
    auto& s = guardReportState();
    std::lock_guard lock(s.mutex);
    s.handler = handler ? std::make_shared<const GuardReportHandler>(std::move(handler)) : nullptr;
}

void reportGuardViolation(std::string text) {
    std::shared_ptr<const GuardReportHandler> handler;
    {
        auto& s = guardReportState();
        std::lock_guard lock(s.mutex);
        // This copy keeps the function alive if another call replaces it while it runs.
        handler = s.handler;
    }
    if (handler) {
        (*handler)(text);
    } else {
        std::fprintf(stderr, "guard: %s\n", text.c_str());
    }
}

}  // namespace platform
