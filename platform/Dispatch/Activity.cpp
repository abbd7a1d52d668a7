/*
 * Keeps a process-wide, mutex-guarded map of pending work, keyed by a rising id. Beginning an
 * activity adds an entry and returns the token that owns it; ending the token removes the entry,
 * and the main loop is woken when the map becomes empty.
 */
#include "Dispatch/Activity.h"

#include <map>
#include <mutex>

#include "Foundation/RunLoop/MainLoop.h"

namespace platform::detail {
namespace {
struct Registry {
    std::mutex mutex;
    // Starts at 1 because id 0 marks a token that holds nothing.
    uint64_t nextId = 1;
    std::map<uint64_t, std::string> pending;  // ordered by id: oldest first
};
Registry& registry() {
    static Registry* r = new Registry;  // outlives every thread's last token
    return *r;
}
}  // namespace

ActivityToken& ActivityToken::operator=(ActivityToken&& other) noexcept {
    if (this != &other) {
        // The activity already held must end first, or its entry would stay pending with no token
        // left to remove it.
        end();
        id_ = other.id_;
        other.id_ = 0;
    }
    return *this;
}

void ActivityToken::end() {
    if (id_ == 0) return;
    bool nowIdle = false;
    {
        auto& r = registry();
        std::lock_guard lock(r.mutex);
        r.pending.erase(id_);
        nowIdle = r.pending.empty();
    }
    id_ = 0;
    // A driver waiting for quiescence sleeps on the main loop's wake-up.
    if (nowIdle) MainLoop::instance().wake();
}

ActivityToken beginActivity(std::string what) {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    uint64_t id = r.nextId++;
    r.pending.emplace(id, std::move(what));
    return ActivityToken(id);
}

size_t pendingActivityCount() {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    return r.pending.size();
}

std::vector<std::string> pendingActivities() {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    std::vector<std::string> out;
    out.reserve(r.pending.size());
    for (auto& [id, what] : r.pending) out.push_back(what);
    return out;
}

}  // namespace platform::detail
