#include "Foundation/RunLoop/MainLoop.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "Core/Clock.h"
#include "Foundation/RunLoop/LoopSource.h"

namespace platform::detail {

MainLoop& MainLoop::instance() {
    // Never destroyed: pool threads and thread-exit destructors may still
    // post while the process exits.
    static MainLoop* loop = new MainLoop;
    return *loop;
}

void MainLoop::post(std::function<void()> fn) {
    if (!fn) return;
    {
        std::unique_lock lock(mutex_);
        if (closed_) {
            lock.unlock();
            return;  // `fn` is destroyed outside the lock
        }
        posted_.emplace_back(postSeq_++, std::move(fn));
    }
    notify();
}

MainLoop::TimerId MainLoop::addTimer(int64_t dueNs, std::function<void()> fn) {
    TimerId id;
    {
        std::unique_lock lock(mutex_);
        id = nextSeq_++;
        if (closed_) {
            lock.unlock();
            return id;
        }
        Key key{dueNs, id};
        timers_.emplace(key, std::move(fn));
        timerKeys_.emplace(id, key);
    }
    notify();
    return id;
}

bool MainLoop::cancelTimer(TimerId id) {
    std::function<void()> dropped;
    std::lock_guard lock(mutex_);
    auto it = timerKeys_.find(id);
    if (it == timerKeys_.end()) return false;
    auto t = timers_.find(it->second);
    if (t != timers_.end()) {
        dropped = std::move(t->second);
        timers_.erase(t);
    }
    timerKeys_.erase(it);
    // `dropped` is destroyed after the lock is released (declared first).
    return true;
}

std::optional<int64_t> MainLoop::nextTimerDue() const {
    std::lock_guard lock(mutex_);
    if (timers_.empty()) return std::nullopt;
    return timers_.begin()->first.first;
}

bool MainLoop::runTurn() {
    bool ran = false;

    // 1. The posts present at the start of the turn; later ones wait a turn.
    // Each is taken from the queue only when it runs: a post that turns the
    // loop itself (a control command waiting for a view) must not hold back
    // the posts queued behind it, which its own turns then run.
    uint64_t postLimit;
    {
        std::lock_guard lock(mutex_);
        postLimit = postSeq_;
    }
    for (;;) {
        std::function<void()> fn;
        {
            std::lock_guard lock(mutex_);
            if (posted_.empty() || posted_.front().first >= postLimit) break;
            fn = std::move(posted_.front().second);
            posted_.pop_front();
        }
        fn();
        fn = nullptr;  // release captures before the next item runs
        ran = true;
    }

    // 2. The timers due now that existed when this phase began, in due
    // order. A timer added while firing waits for the next turn, so a
    // zero-delay reschedule cannot starve the loop.
    const int64_t now = platform::clock().monotonicNs();
    uint64_t seqLimit;
    {
        std::lock_guard lock(mutex_);
        seqLimit = nextSeq_;
    }
    for (;;) {
        std::function<void()> fire;
        {
            std::lock_guard lock(mutex_);
            auto it = timers_.begin();
            while (it != timers_.end() && it->first.first <= now && it->first.second >= seqLimit)
                ++it;
            if (it == timers_.end() || it->first.first > now) break;
            fire = std::move(it->second);
            timerKeys_.erase(it->first.second);
            timers_.erase(it);
        }
        fire();
        ran = true;
    }

    // 3. Sources. What they run is theirs to count: a source that always
    // has something (a periodic GLib timer) must not keep runUntilIdle busy.
    for (auto& source : sourcesSnapshot()) source->dispatch();

    // 4. Commit.
    std::vector<std::function<void()>> hooks;
    {
        std::lock_guard lock(mutex_);
        for (auto& [name, fn] : commitHooks_) hooks.push_back(fn);
    }
    for (auto& h : hooks) h();
    return ran;
}

bool MainLoop::hasReadyWork() const {
    const int64_t now = platform::clock().monotonicNs();
    std::lock_guard lock(mutex_);
    return !posted_.empty() || (!timers_.empty() && timers_.begin()->first.first <= now);
}

void MainLoop::waitForWork(std::chrono::steady_clock::time_point deadline) {
    auto& clk = platform::clock();
    const auto sources = sourcesSnapshot();
    std::unique_lock lock(mutex_);
    const uint64_t seenWake = wakeCount_;
    for (;;) {
        if (!posted_.empty() || wakeCount_ != seenWake || termination_) return;
        auto until = deadline;
        if (!timers_.empty()) {
            const int64_t remaining = timers_.begin()->first.first - clk.monotonicNs();
            if (remaining <= 0) return;
            if (!clk.isVirtual()) {
                auto t = std::chrono::steady_clock::now() + std::chrono::nanoseconds(remaining);
                if (t < until) until = t;
            }
        }
        if (std::chrono::steady_clock::now() >= deadline) return;
        if (!sources.empty()) {
            // One poll; its descriptors' work is dispatched by the next turn.
            lock.unlock();
            pollSources(sources, until);
            return;
        }
        if (cv_.wait_until(lock, until) == std::cv_status::timeout &&
            std::chrono::steady_clock::now() >= deadline)
            return;
    }
}

void MainLoop::wake() {
    {
        std::lock_guard lock(mutex_);
        ++wakeCount_;
    }
    notify();
}

void MainLoop::notify() {
    cv_.notify_all();
    const int fd = wakeFd_.load();
    if (fd >= 0) {
        const uint64_t one = 1;
        // A full counter already means "wake"; nothing to do on failure.
        [[maybe_unused]] auto n = ::write(fd, &one, sizeof one);
    }
}

void MainLoop::addSource(const std::string& name, std::shared_ptr<LoopSource> source) {
    if (!source) return;
    if (wakeFd_.load() < 0) wakeFd_.store(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    std::lock_guard lock(mutex_);
    for (auto& [n, s] : sources_) {
        if (n == name) {
            s = std::move(source);
            return;
        }
    }
    sources_.emplace_back(name, std::move(source));
}

void MainLoop::removeSource(const std::string& name) {
    std::shared_ptr<LoopSource> dropped;
    std::lock_guard lock(mutex_);
    for (auto it = sources_.begin(); it != sources_.end(); ++it) {
        if (it->first == name) {
            dropped = std::move(it->second);  // destroyed after the lock is released
            sources_.erase(it);
            break;
        }
    }
}

std::vector<std::shared_ptr<LoopSource>> MainLoop::sourcesSnapshot() const {
    std::lock_guard lock(mutex_);
    std::vector<std::shared_ptr<LoopSource>> out;
    out.reserve(sources_.size());
    for (const auto& [name, source] : sources_) out.push_back(source);
    return out;
}

void MainLoop::pollSources(const std::vector<std::shared_ptr<LoopSource>>& sources,
                           std::chrono::steady_clock::time_point until) {
    std::vector<pollfd> fds;
    std::vector<size_t> starts;
    int timeoutMs = -1;
    for (const auto& source : sources) {
        starts.push_back(fds.size());
        const int t = source->prepare(fds);
        if (t >= 0 && (timeoutMs < 0 || t < timeoutMs)) timeoutMs = t;
    }
    const size_t own = fds.size();
    fds.push_back(pollfd{wakeFd_.load(), POLLIN, 0});

    // Rounded up, so a wait just short of the deadline does not spin.
    const auto left = until - std::chrono::steady_clock::now();
    const int64_t leftMs = std::max<int64_t>(
        0, (std::chrono::duration_cast<std::chrono::microseconds>(left).count() + 999) / 1000);
    if (timeoutMs < 0 || leftMs < timeoutMs) timeoutMs = int(std::min<int64_t>(leftMs, 1 << 30));

    if (::poll(fds.data(), fds.size(), timeoutMs) < 0) {
        for (auto& p : fds) p.revents = 0;  // EINTR: nothing is known to be ready
    }
    if (fds[own].revents & POLLIN) {
        uint64_t count;
        [[maybe_unused]] auto n = ::read(fds[own].fd, &count, sizeof count);
    }
    for (size_t i = 0; i < sources.size(); ++i) {
        const size_t end = i + 1 < sources.size() ? starts[i + 1] : own;
        sources[i]->check(std::span<const pollfd>(fds.data() + starts[i], end - starts[i]));
    }
}

void MainLoop::setCommitHook(const std::string& name, std::function<void()> fn) {
    std::lock_guard lock(mutex_);
    for (auto& [n, f] : commitHooks_) {
        if (n == name) {
            f = std::move(fn);
            return;
        }
    }
    commitHooks_.emplace_back(name, std::move(fn));
}

void MainLoop::removeCommitHook(const std::string& name) {
    std::lock_guard lock(mutex_);
    std::erase_if(commitHooks_, [&](const auto& h) { return h.first == name; });
}

void MainLoop::requestTermination(int code) {
    {
        std::lock_guard lock(mutex_);
        termination_ = code;
    }
    notify();
}

std::optional<int> MainLoop::terminationCode() const {
    std::lock_guard lock(mutex_);
    return termination_;
}

void MainLoop::close() {
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
    }
    drain();
}

void MainLoop::reset() {
    drain();
    std::lock_guard lock(mutex_);
    closed_ = false;
}

void MainLoop::drain() {
    // Destroying a dropped closure may post or schedule again (a captured
    // object's destructor); repeat until nothing is left.
    for (int round = 0; round < 8; ++round) {
        std::deque<std::pair<uint64_t, std::function<void()>>> posted;
        std::map<Key, std::function<void()>> timers;
        {
            std::lock_guard lock(mutex_);
            posted.swap(posted_);
            timers.swap(timers_);
            timerKeys_.clear();
            termination_.reset();
        }
        if (posted.empty() && timers.empty()) break;
    }
}

}  // namespace platform::detail
