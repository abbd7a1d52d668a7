#include "Darwin/RealtimeScheduling.h"

#include <sched.h>

#include <atomic>

#include "Core/Runtime.h"

namespace platform {
namespace {

struct RealtimeRequestHook {
    std::atomic<int> refuseWith{0};
};

RealtimeRequestHook& realtimeRequestHook() {
    return Runtime::current().slot<RealtimeRequestHook>();
}

}  // namespace

ThreadPriority requestRealtimePriority(pthread_t thread) {
    const int forced = realtimeRequestHook().refuseWith.exchange(0);
    int error = forced;
    if (!forced) {
        sched_param param{};
        param.sched_priority = sched_get_priority_max(SCHED_FIFO);
        error = pthread_setschedparam(thread, SCHED_FIFO, &param);
    }
    // EPERM is the expected answer for an ordinary user; any other refusal
    // (no such policy in a container, say) is treated the same way, since
    // the thread still runs and nothing depends on the priority but timing.
    return error == 0 ? ThreadPriority::RealTime : ThreadPriority::Normal;
}

namespace testing {
void refuseNextRealtimeRequest(int error) {
    realtimeRequestHook().refuseWith = error;
}
}  // namespace testing

}  // namespace platform
