#pragma once
// Work that keeps pace with a virtual clock without a timer of its own: a
// microphone filling input buffers, a player handing samples to the sound
// sink. On the real clock such work runs on its own threads; on a virtual
// clock nothing moves it but a driver that moves the clock (the automation
// driver's advance), which asks here when the next one is due, stops the
// clock there, and lets each catch up.
#include <cstdint>
#include <functional>
#include <optional>

namespace platform {

struct ClockFollower {
    // When it next has work, on the clock's monotonic base; nullopt when it
    // only catches up at whatever times the clock stops.
    std::function<std::optional<int64_t>()> nextDueNs;
    // Does the work due up to `nowNs`: at most one step of it per call (one
    // buffer), so that a follower removed by that step is not called again.
    // Called on the thread that moves the clock.
    std::function<void(int64_t nowNs)> catchUp;
};

using ClockFollowerId = uint64_t;

// Per runtime; any thread.
ClockFollowerId addClockFollower(ClockFollower follower);
void removeClockFollower(ClockFollowerId id);

// The earliest due time of the followers; nullopt when none has one.
std::optional<int64_t> nextClockFollowerDueNs();
// Calls each follower still registered once, outside the registry's lock.
void catchUpClockFollowers(int64_t nowNs);

}  // namespace platform
