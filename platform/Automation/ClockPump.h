#pragma once
// Turning the main run loop from the automation driver: the pauses inside
// gestures, waiting for a view to appear and the control socket's
// "advance" all come here. On the virtual clock time is moved from timer to
// timer, so what is due in between runs at its own time; on the real clock
// the loop runs and waits for real.
#include <functional>

namespace automation {

// Runs main-queue work and due timers at the current time until none is
// ready. Main thread.
void runPending();

// Moves the virtual clock `seconds` ahead, stopping at each timer due on
// the way and at each step of the work that follows the clock (a recording
// queue's buffers, a player's samples: Core/ClockFollowers.h); stops early
// once `until` holds (checked after each step). False when the clock is not
// virtual (nothing moves), else whether `until` held (false without one).
bool advanceVirtual(double seconds, const std::function<bool()>& until = nullptr);

// Runs the main loop without moving a virtual clock, waiting for posts from
// other threads, until `until` holds or `realSeconds` of real time pass.
// Whether `until` held.
bool runFor(double realSeconds, const std::function<bool()>& until);

// Lets `seconds` pass on whatever clock runs: advanceVirtual on the
// virtual clock, runFor on the real one.
void pause(double seconds);

}  // namespace automation
