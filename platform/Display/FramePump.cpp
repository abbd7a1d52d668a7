/*
 * Runs a frame callback from the main run loop at a bounded real-time rate. The constructor
 * registers a loop source under a unique name; prepare reports how many milliseconds the loop may
 * sleep, check notes input on the watched descriptor, and dispatch runs the frame once its
 * deadline has passed or input woke it. The callback's answer steers the rate: a long enough
 * stretch of false moves the source to its idle period, and the next true restores the full one.
 */
#include "Display/FramePump.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>

#include "Foundation/RunLoop/LoopSource.h"
#include "Foundation/RunLoop/MainLoop.h"

namespace platform::display {

using Steady = std::chrono::steady_clock;

namespace {

// A rate of zero or less counts as 60, which also keeps the division defined; a rate of 10 gives
// 100 ms.
Steady::duration periodOf(double rate) {
    return std::chrono::duration_cast<Steady::duration>(
        std::chrono::duration<double>(1.0 / (rate > 0 ? rate : 60)));
}

}  // namespace

class FramePump::Source : public platform::detail::LoopSource {
  public:
    // Without idle settings the threshold is the longest duration there is, so the source stays at
    // full rate.
    Source(double rate, std::function<bool()> tick, std::optional<Idle> idle)
        : period_(periodOf(rate)),
          idlePeriod_(idle ? periodOf(idle->rate) : period_),
          idleAfter_(idle ? std::chrono::duration_cast<Steady::duration>(
                                std::chrono::duration<double>(idle->afterSeconds))
                          : Steady::duration::max()),
          next_(Steady::now() + period_),
          lastActive_(Steady::now()),
          tick_(std::move(tick)) {}

    int prepare(std::vector<pollfd>& fds) override {
        if (stopped) return -1;
        // The descriptor is polled only while idle; at full rate the next frame is near enough to
        // pick up its input.
        if (idle && fd_ >= 0) fds.push_back(pollfd{fd_, POLLIN, 0});
        if (woken_) return 0;
        // With 16.2 ms left, (16200 + 999) / 1000 gives a 17 ms wait.
        const auto left = next_ - Steady::now();
        if (left <= Steady::duration::zero()) return 0;
        // Rounded up: waking just before the frame would only spin.
        return int((std::chrono::duration_cast<std::chrono::microseconds>(left).count() + 999) /
                   1000);
    }
    void check(std::span<const pollfd> fds) override {
        for (const pollfd& p : fds)
            if (p.revents) woken_ = true;
    }
    void dispatch() override {
        if (stopped) return;
        const auto now = Steady::now();
        if (now < next_ && !woken_) return;
        woken_ = false;
        // Late (a slow frame, a suspended process): count again from now
        // rather than catching up. Set before the tick, so a loop turned
        // inside it does not run another frame at once.
        const auto period = idle ? idlePeriod_ : period_;
        // Stepping from the old deadline keeps the rhythm: with a 16 ms period, a frame due at 100
        // that runs at 103 is followed by one at 116. Run at 150 instead, 116 has already passed,
        // so the next is due at 166.
        next_ += period;
        if (now > next_) next_ = now + period;
        ++ticks;
        if (tick_()) {
            lastActive_ = Steady::now();
            if (idle) {
                idle = false;
                // The deadline set above used the idle period; left alone, it would delay the
                // first full-rate frame.
                next_ = lastActive_ + period_;
            }
        } else if (!idle && Steady::now() - lastActive_ >= idleAfter_) {
            idle = true;
        }
    }

    void watch(int fd) { fd_ = fd; }

    std::atomic<bool> stopped{false};
    std::atomic<uint64_t> ticks{0};
    bool idle = false;

  private:
    // Must stay declared before idlePeriod_ and next_, whose initialisers read it.
    const Steady::duration period_;
    const Steady::duration idlePeriod_;
    const Steady::duration idleAfter_;
    Steady::time_point next_;
    Steady::time_point lastActive_;
    std::function<bool()> tick_;
    int fd_ = -1;
    bool woken_ = false;
};

namespace {

// The counter gives each pump its own name, so removing one leaves the others registered.
std::string sourceName() {
    static std::atomic<uint64_t> count{0};
    return "display.frames." + std::to_string(++count);
}

}  // namespace

FramePump::FramePump(double rate, std::function<void()> tick)
    : source_(std::make_shared<Source>(
          rate,
          [tick = std::move(tick)] {
              // A callback with no answer counts as active on every frame.
              tick();
              return true;
          },
          std::nullopt)),
      name_(sourceName()) {
    platform::detail::MainLoop::instance().addSource(name_, source_);
}

FramePump::FramePump(double rate, std::function<bool()> tick, Idle idle)
    : source_(std::make_shared<Source>(rate, std::move(tick), idle)), name_(sourceName()) {
    platform::detail::MainLoop::instance().addSource(name_, source_);
}

FramePump::~FramePump() {
    // A turn may hold the source while its frame runs (and that frame may be
    // what drops this pump): it stays alive and ticks no more.
    source_->stopped = true;
    platform::detail::MainLoop::instance().removeSource(name_);
}

void FramePump::watch(int fd) {
    source_->watch(fd);
}

bool FramePump::idle() const {
    return source_->idle;
}

uint64_t FramePump::ticks() const {
    return source_->ticks;
}

}  // namespace platform::display
