#pragma once
// A stand-in for a kqueue watching user events (EVFILT_USER): threads
// trigger small integer idents with a data word, one consumer waits for
// them. Triggers of the same ident coalesce until the consumer takes them
// (the last data word wins), and the ready idents come out in ascending
// order, so a consumer that handles "stop" before "data" sees the same
// order on every run.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

namespace platform {

class UserEventQueue {
  public:
    static constexpr int kMaxIdent = 10;

    struct Event {
        int ident = 0;
        intptr_t data = 0;
        bool operator==(const Event&) const = default;
    };

    // Marks `ident` ready with `data`. Idents outside 0…kMaxIdent are
    // refused (false).
    bool trigger(int ident, intptr_t data = 0);

    // Takes every ready event, ascending by ident; empty when none is ready.
    std::vector<Event> poll();

    // Waits until at least one event is ready, or `timeout` passes (then
    // empty), and takes them all.
    std::vector<Event> wait(std::chrono::milliseconds timeout);

    // Waits without a time limit.
    std::vector<Event> wait();

  private:
    std::vector<Event> takeLocked();

    std::mutex mutex_;
    std::condition_variable ready_;
    uint32_t pending_ = 0;
    intptr_t data_[kMaxIdent + 1] = {};
};

}  // namespace platform
