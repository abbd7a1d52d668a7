#pragma once
// A timer on the main run loop, measured on platform::clock(). The run loop
// holds a scheduled timer until it is invalidated (or, when it does not
// repeat, has fired); the timer holds its block. A repeating timer is
// rescheduled at its previous due time plus the interval, skipping fires
// missed while the loop was busy or time jumped.
#include <cstdint>
#include <functional>

#include "Core/NSObject.h"

class NSTimer : public NSObject {
    PF_CLASS(NSTimer, NSObject)

  public:
    using Block = std::function<void(NSTimer&)>;

    // Made and scheduled on the main run loop.
    static Ref<NSTimer> scheduledTimerWithTimeInterval(double seconds, bool repeats, Block block);
    static Ref<NSTimer> scheduledTimerWithTimeInterval(double seconds, bool repeats,
                                                       std::function<void()> block);
    // Made but not scheduled: NSRunLoop::addTimer schedules it. Its fire
    // date counts from its creation.
    static Ref<NSTimer> timerWithTimeInterval(double seconds, bool repeats, Block block);
    static Ref<NSTimer> timerWithTimeInterval(double seconds, bool repeats,
                                              std::function<void()> block);

    NSTimer() = default;
    ~NSTimer() override;

    // Stops the timer for good and releases its block.
    void invalidate();
    // Runs the block now; a timer that does not repeat is then invalidated.
    // The schedule of a repeating timer is unchanged.
    void fire();
    bool isValid() const { return valid_; }
    double timeInterval() const { return interval_; }
    bool repeats() const { return repeats_; }
    // The next fire date as seconds since 1970 (an NSDate's interval).
    double fireDate() const;

  private:
    friend class NSRunLoop;
    static Ref<NSTimer> make(double seconds, bool repeats, Block block);
    void schedule();
    void fireFromLoop();

    Block block_;
    double interval_ = 0;
    bool repeats_ = false;
    bool valid_ = true;
    int64_t dueNs_ = 0;
    uint64_t timerId_ = 0;  // non-zero while on the loop's heap
};
