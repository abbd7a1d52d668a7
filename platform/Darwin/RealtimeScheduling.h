#pragma once
// Real-time scheduling for audio threads. On the phone an audio thread runs
// under SCHED_FIFO at the policy's highest priority. A desktop Linux grants
// that only to a privileged process (CAP_SYS_NICE, or an RLIMIT_RTPRIO
// allowance); anyone else gets EPERM. The request is therefore a wish, not
// a condition: when the system refuses, the thread keeps its ordinary
// priority and the caller goes on (audio simply runs on the normal
// scheduler, as in CI).
#include <pthread.h>

namespace platform {

enum class ThreadPriority { Normal, RealTime };

// Asks for SCHED_FIFO at sched_get_priority_max(SCHED_FIFO) for `thread`
// through pthread_setschedparam. Returns what the thread runs under
// afterwards; a refusal of any kind leaves the thread as it was and is
// never reported as a failure.
ThreadPriority requestRealtimePriority(pthread_t thread = pthread_self());

}  // namespace platform

namespace platform::testing {
// The next real-time request is refused with `error` (EPERM, as for an
// unprivileged process) without asking the system; 0 takes the hook back.
void refuseNextRealtimeRequest(int error);
}  // namespace platform::testing
