#include "Display/FramePump.h"

#include <chrono>

#include "Foundation/RunLoop/MainLoop.h"

namespace platform::display {

FramePump::FramePump(double rate, std::function<void()> tick)
    : shared_(std::make_shared<Shared>()) {
    shared_->tick = std::move(tick);
    thread_ = std::thread([this, rate] { run(rate > 0 ? rate : 60); });
}

FramePump::~FramePump() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    cv_.notify_all();
    thread_.join();
    // Main thread: a queued tick checks this before it runs.
    shared_->stopped = true;
}

uint64_t FramePump::ticks() const {
    return shared_->ticks;
}

void FramePump::run(double rate) {
    const auto period = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(1.0 / rate));
    auto next = std::chrono::steady_clock::now();
    std::unique_lock lock(mutex_);
    for (;;) {
        next += period;
        if (cv_.wait_until(lock, next, [this] { return stop_; })) return;
        // Late (a slow frame, a suspended process): start counting again
        // from now rather than catching up.
        const auto now = std::chrono::steady_clock::now();
        if (now > next + period) next = now;
        if (shared_->queued.exchange(true)) continue;
        std::weak_ptr<Shared> weak = shared_;
        platform::detail::MainLoop::instance().post([weak] {
            auto shared = weak.lock();
            if (!shared || shared->stopped) return;
            shared->queued = false;
            ++shared->ticks;
            shared->tick();
        });
    }
}

}  // namespace platform::display
