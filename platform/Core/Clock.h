#pragma once
// The one source of time. Timers, dispatch_after, CACurrentMediaTime and
// animation time use the monotonic base; NSDate "now" uses the wall base.
// Tests install a VirtualClock, which moves only when the driver moves it;
// both bases move together so that a throttle measured with dates and a
// timer measured on the monotonic base agree.
#include <atomic>
#include <cstdint>
#include <memory>

namespace platform {

class Clock {
  public:
    virtual ~Clock() = default;
    virtual int64_t monotonicNs() const = 0;
    virtual double wallSeconds() const = 0;  // seconds since 1970
    virtual bool isVirtual() const { return false; }
};

class RealClock final : public Clock {
  public:
    int64_t monotonicNs() const override;
    double wallSeconds() const override;
};

class VirtualClock final : public Clock {
  public:
    // 2026-01-15 10:00:00 +08:00
    static constexpr double kDefaultStartWallSeconds = 1768442400.0;

    explicit VirtualClock(double startWallSeconds = kDefaultStartWallSeconds);
    int64_t monotonicNs() const override;
    double wallSeconds() const override;
    bool isVirtual() const override { return true; }

    // Moves both bases forward by `ns` (never backward).
    void advanceNs(int64_t ns);
    // Moves both bases so that monotonicNs() == ns, if that is not in the past.
    void advanceToNs(int64_t ns);

  private:
    double startWall_;
    std::atomic<int64_t> nowNs_{0};
};

// The installed clock; a RealClock until a test installs another.
Clock& clock();
// Installs `c`, or the real clock again for nullptr.
void setClock(std::shared_ptr<Clock> c);
// The installed clock as a VirtualClock, or nullptr when time is real.
VirtualClock* virtualClock();

}  // namespace platform
