#pragma once
// The engine behind the main run loop and the main queue: a FIFO of posted
// closures, a timer heap on platform::clock() (FIFO among equal due times)
// and the per-turn commit hooks. One turn runs the posts present at its
// start, then the timers due at its start, then the sources, then the
// commit hooks.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform::detail {

class LoopSource;

class MainLoop {
  public:
    using TimerId = uint64_t;

    static MainLoop& instance();

    // Queues `fn` for a later turn; never runs it inline. Any thread.
    void post(std::function<void()> fn);
    // Schedules `fn` at `dueNs` on the clock's monotonic base. Any thread.
    TimerId addTimer(int64_t dueNs, std::function<void()> fn);
    // False when the timer already fired or was cancelled.
    bool cancelTimer(TimerId id);
    std::optional<int64_t> nextTimerDue() const;

    // One turn on the calling (main) thread. True when a post or timer ran.
    bool runTurn();
    // True when a post is queued or a timer is due at the clock's now.
    bool hasReadyWork() const;
    // Sleeps (real time) until work is ready, wake() is called, or
    // `deadline` passes. With a real clock the next timer also ends it.
    void waitForWork(std::chrono::steady_clock::time_point deadline);
    void wake();

    // Commit hooks run at the end of every turn, in registration order.
    // Registering a name again replaces its hook.
    void setCommitHook(const std::string& name, std::function<void()> fn);
    void removeCommitHook(const std::string& name);

    // Sources merge their descriptors into waitForWork (a poll instead of
    // the condition variable while any is installed) and dispatch in every
    // turn after the timers. Adding a name again replaces its source. Main
    // thread only.
    void addSource(const std::string& name, std::shared_ptr<LoopSource> source);
    void removeSource(const std::string& name);

    void requestTermination(int code);
    std::optional<int> terminationCode() const;

    // Drops every post and timer and the termination request (commit hooks
    // stay: they are registrations, not state). The closures are destroyed
    // outside the lock, so their destructors may post again.
    void reset();
    // Like reset(), and posts and timers added until the next reset() are
    // dropped at once: a shutdown closes the loop so that no thread stays
    // blocked on a main-queue item that would never run.
    void close();

  private:
    MainLoop() = default;
    void drain();
    void notify();
    std::vector<std::shared_ptr<LoopSource>> sourcesSnapshot() const;
    void pollSources(const std::vector<std::shared_ptr<LoopSource>>& sources,
                     std::chrono::steady_clock::time_point until);
    using Key = std::pair<int64_t, uint64_t>;  // due, sequence

    mutable std::mutex mutex_;
    std::condition_variable cv_;
    // Each post with its number: a turn runs those numbered below the count
    // at its start, taking them one at a time from the front, so a loop
    // turned inside one of them (a wait) runs those queued behind it too.
    std::deque<std::pair<uint64_t, std::function<void()>>> posted_;
    uint64_t postSeq_ = 0;
    std::map<Key, std::function<void()>> timers_;
    std::map<TimerId, Key> timerKeys_;
    uint64_t nextSeq_ = 1;
    uint64_t wakeCount_ = 0;
    std::vector<std::pair<std::string, std::function<void()>>> commitHooks_;
    std::optional<int> termination_;
    bool closed_ = false;
    std::vector<std::pair<std::string, std::shared_ptr<LoopSource>>> sources_;
    // Written by notify() so a poll over the sources' descriptors wakes for
    // posts, timers and wake() as the condition variable does; made with the
    // first source.
    std::atomic<int> wakeFd_{-1};
};

}  // namespace platform::detail
