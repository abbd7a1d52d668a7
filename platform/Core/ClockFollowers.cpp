/*
 * Keeps the current runtime's registry of followers and runs their callbacks. Both query and
 * catch-up copy what they need under the mutex and call it after unlocking, so a callback may add
 * or remove followers without deadlock.
 */
#include "Core/ClockFollowers.h"

#include <map>
#include <mutex>
#include <vector>

#include "Core/Runtime.h"

namespace platform {
namespace {

struct ClockFollowerState {
    std::mutex mutex;
    // Ids only grow and the map is ordered by them, so followers are caught up in the order they
    // were added.
    std::map<ClockFollowerId, ClockFollower> followers;
    ClockFollowerId nextId = 1;
};

ClockFollowerState& followerState() {
    return Runtime::current().slot<ClockFollowerState>();
}

}  // namespace

ClockFollowerId addClockFollower(ClockFollower follower) {
    auto& s = followerState();
    std::lock_guard lock(s.mutex);
    const ClockFollowerId id = s.nextId++;
    s.followers.emplace(id, std::move(follower));
    return id;
}

void removeClockFollower(ClockFollowerId id) {
    auto& s = followerState();
    // Must be declared before the lock: locals die in reverse order, so the mutex is released
    // before the callbacks' captured objects are destroyed.
    ClockFollower gone;  // destroyed outside the lock
    std::lock_guard lock(s.mutex);
    auto it = s.followers.find(id);
    if (it == s.followers.end()) return;
    gone = std::move(it->second);
    s.followers.erase(it);
}

std::optional<int64_t> nextClockFollowerDueNs() {
    auto& s = followerState();
    std::vector<std::function<std::optional<int64_t>()>> asks;
    {
        std::lock_guard lock(s.mutex);
        for (const auto& [id, f] : s.followers)
            if (f.nextDueNs) asks.push_back(f.nextDueNs);
    }
    // Followers without a due time do not count: answers of 300, nullopt and 200 give 200.
    std::optional<int64_t> earliest;
    for (const auto& ask : asks)
        if (auto due = ask(); due && (!earliest || *due < *earliest)) earliest = due;
    return earliest;
}

void catchUpClockFollowers(int64_t nowNs) {
    auto& s = followerState();
    // Fixes the round to the followers present now; one added by a callback waits for the next
    // call.
    std::vector<ClockFollowerId> ids;
    {
        std::lock_guard lock(s.mutex);
        for (const auto& [id, f] : s.followers) ids.push_back(id);
    }
    for (const ClockFollowerId id : ids) {
        // One catching up may remove another (a player stopped from a
        // callback): ask again before each.
        std::function<void(int64_t)> catchUp;
        {
            std::lock_guard lock(s.mutex);
            auto it = s.followers.find(id);
            if (it == s.followers.end()) continue;
            // The copy keeps the callable alive even if it removes its own follower while running.
            catchUp = it->second.catchUp;
        }
        if (catchUp) catchUp(nowNs);
    }
}

}  // namespace platform
