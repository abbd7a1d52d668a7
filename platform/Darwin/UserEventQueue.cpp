/*
 * A bit mask marks the ready idents and a parallel array holds their data words, both under one
 * mutex. Producers set them and wake waiters; poll and both waits drain through one shared helper.
 */
#include "Darwin/UserEventQueue.h"

namespace platform {

bool UserEventQueue::trigger(int ident, intptr_t data) {
    if (ident < 0 || ident > kMaxIdent) return false;
    {
        std::lock_guard lock(mutex_);
        pending_ |= 1u << ident;
        data_[ident] = data;
    }
    ready_.notify_all();
    return true;
}

// The caller must hold mutex_, so reading and clearing the mask is one step and no trigger falls
// between.
std::vector<UserEventQueue::Event> UserEventQueue::takeLocked() {
    std::vector<Event> out;
    for (int i = 0; i <= kMaxIdent; ++i) {
        if (pending_ & (1u << i)) out.push_back({i, data_[i]});
    }
    pending_ = 0;
    return out;
}

std::vector<UserEventQueue::Event> UserEventQueue::poll() {
    std::lock_guard lock(mutex_);
    return takeLocked();
}

std::vector<UserEventQueue::Event> UserEventQueue::wait(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    // The predicate is checked before sleeping, so an earlier trigger returns at once.
    ready_.wait_for(lock, timeout, [this] { return pending_ != 0; });
    return takeLocked();
}

std::vector<UserEventQueue::Event> UserEventQueue::wait() {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [this] { return pending_ != 0; });
    return takeLocked();
}

}  // namespace platform
