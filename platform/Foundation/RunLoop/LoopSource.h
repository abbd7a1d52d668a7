#pragma once
// Work the main loop waits for besides its posts and timers: file
// descriptors that another event loop living on the main thread (GLib's,
// under the web engine) wants watched. The loop merges them into its own
// wait, so neither loop polls the other. Every call comes on the main
// thread, in this order: prepare, then (after the wait) check, and in each
// turn dispatch.
#include <poll.h>

#include <span>
#include <vector>

namespace platform::detail {

class LoopSource {
  public:
    virtual ~LoopSource() = default;
    // Before a wait: appends the descriptors to watch to `fds` and answers
    // the longest wait it allows in milliseconds (-1: no limit, 0: ready now).
    virtual int prepare(std::vector<pollfd>& fds) = 0;
    // After the wait, with the descriptors prepare added and their revents.
    virtual void check(std::span<const pollfd> fds) = 0;
    // In every turn, after the timers: runs whatever became ready, also when
    // the turn came without a wait.
    virtual void dispatch() = 0;
};

}  // namespace platform::detail
