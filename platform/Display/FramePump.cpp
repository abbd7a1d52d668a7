#include "Display/FramePump.h"

#include <algorithm>
#include <atomic>
#include <chrono>

#include "Foundation/RunLoop/LoopSource.h"
#include "Foundation/RunLoop/MainLoop.h"

namespace platform::display {

using Steady = std::chrono::steady_clock;

class FramePump::Source : public platform::detail::LoopSource {
  public:
    Source(double rate, std::function<void()> tick)
        : period_(std::chrono::duration_cast<Steady::duration>(
              std::chrono::duration<double>(1.0 / (rate > 0 ? rate : 60)))),
          next_(Steady::now() + period_),
          tick_(std::move(tick)) {}

    int prepare(std::vector<pollfd>&) override {
        if (stopped) return -1;
        const auto left = next_ - Steady::now();
        if (left <= Steady::duration::zero()) return 0;
        // Rounded up: waking just before the frame would only spin.
        return int((std::chrono::duration_cast<std::chrono::microseconds>(left).count() + 999) /
                   1000);
    }
    void check(std::span<const pollfd>) override {}
    void dispatch() override {
        if (stopped) return;
        const auto now = Steady::now();
        if (now < next_) return;
        // Late (a slow frame, a suspended process): count again from now
        // rather than catching up. Set before the tick, so a loop turned
        // inside it does not run another frame at once.
        next_ += period_;
        if (now > next_) next_ = now + period_;
        ++ticks;
        tick_();
    }

    std::atomic<bool> stopped{false};
    std::atomic<uint64_t> ticks{0};

  private:
    const Steady::duration period_;
    Steady::time_point next_;
    std::function<void()> tick_;
};

FramePump::FramePump(double rate, std::function<void()> tick)
    : source_(std::make_shared<Source>(rate, std::move(tick))) {
    static std::atomic<uint64_t> count{0};
    name_ = "display.frames." + std::to_string(++count);
    platform::detail::MainLoop::instance().addSource(name_, source_);
}

FramePump::~FramePump() {
    // A turn may hold the source while its frame runs (and that frame may be
    // what drops this pump): it stays alive and ticks no more.
    source_->stopped = true;
    platform::detail::MainLoop::instance().removeSource(name_);
}

uint64_t FramePump::ticks() const {
    return source_->ticks;
}

}  // namespace platform::display
