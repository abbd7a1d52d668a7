#include "Foundation/RunLoop/DelayedPerform.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "Core/Clock.h"
#include "Core/Runtime.h"
#include "Foundation/RunLoop/MainLoop.h"

using platform::detail::MainLoop;

struct DelayedPerform::State {
    Weak<NSObject> target;
    const NSObject* key = nullptr;
    std::function<void()> fn;
    MainLoop::TimerId timer = 0;
    bool done = false;  // ran, skipped or cancelled
};

namespace {
// Pending requests by target address. Entries leave when they run or are
// cancelled; an address reused by a new object can only meet requests
// whose target is dead, and those are skipped anyway.
struct DelayedPerformPending {
    std::mutex mutex;
    std::unordered_map<const NSObject*, std::vector<std::shared_ptr<DelayedPerform::State>>>
        byTarget;
};
// The main loop's reset drops the timers; the registry ends with the runtime.
DelayedPerformPending& pending() {
    return platform::Runtime::current().slot<DelayedPerformPending>();
}

void forget(const std::shared_ptr<DelayedPerform::State>& s) {
    auto& p = pending();
    std::lock_guard lock(p.mutex);
    auto it = p.byTarget.find(s->key);
    if (it == p.byTarget.end()) return;
    std::erase(it->second, s);
    if (it->second.empty()) p.byTarget.erase(it);
}

// Marks the request finished and returns its function (to destroy or run
// outside any lock); empty when it was already finished.
std::function<void()> finish(const std::shared_ptr<DelayedPerform::State>& s) {
    auto& p = pending();
    std::lock_guard lock(p.mutex);
    if (s->done) return {};
    s->done = true;
    return std::move(s->fn);
}
}  // namespace

DelayedPerform performAfterDelay(const Ref<NSObject>& target, double seconds,
                                 std::function<void()> fn) {
    if (!target || !fn) return {};
    auto s = std::make_shared<DelayedPerform::State>();
    s->target = target;
    s->key = target.get();
    s->fn = std::move(fn);
    {
        auto& p = pending();
        std::lock_guard lock(p.mutex);
        p.byTarget[s->key].push_back(s);
    }
    const int64_t due = platform::clock().monotonicNs() + int64_t(std::max(seconds, 0.0) * 1e9);
    s->timer = MainLoop::instance().addTimer(due, [s] {
        auto fn = finish(s);
        forget(s);
        if (!fn) return;
        // Keep the target alive across the call; skip it when it died.
        if (auto alive = s->target.lock()) fn();
    });
    return DelayedPerform(std::move(s));
}

void DelayedPerform::cancel() {
    if (!state_) return;
    auto fn = finish(state_);
    if (!fn) return;
    MainLoop::instance().cancelTimer(state_->timer);
    forget(state_);
}

bool DelayedPerform::isPending() const {
    if (!state_) return false;
    std::lock_guard lock(pending().mutex);
    return !state_->done;
}

void cancelPreviousPerformRequests(const NSObject* target) {
    if (!target) return;
    std::vector<std::shared_ptr<DelayedPerform::State>> requests;
    {
        auto& p = pending();
        std::lock_guard lock(p.mutex);
        auto it = p.byTarget.find(target);
        if (it == p.byTarget.end()) return;
        requests = std::move(it->second);
        p.byTarget.erase(it);
    }
    for (auto& s : requests) {
        auto fn = finish(s);
        if (fn) MainLoop::instance().cancelTimer(s->timer);
    }
}
