#pragma once
// A closure-driven timer on the current thread's run loop (the main one).
// While scheduled, the platform timer keeps its VSATimer alive: a repeating
// timer lives until invalidate() (or a new schedule on the same VSATimer),
// a one-shot timer until it has fired. The closure gets the VSATimer; to
// reach an owner it should capture that owner weakly.
#include <functional>

#include "Core/NSObject.h"

class NSTimer;

class VSATimer : public NSObject {
    PF_CLASS(VSATimer, NSObject)

  public:
    using Block = std::function<void(VSATimer&)>;

    // A new timer of class T, already scheduled.
    template <class T = VSATimer>
    static Ref<T> scheduledTimer(double interval, bool repeats, Block block) {
        auto timer = alloc<T>();
        timer->scheduledTimerWithTimeInterval(interval, repeats, std::move(block));
        return timer;
    }

    VSATimer() = default;
    ~VSATimer() override;

    // Invalidates the timer held before, then schedules a new one.
    void scheduledTimerWithTimeInterval(double interval, bool repeats, Block block);
    // Calls the closure with this timer, kept alive for the call.
    void onTimer(NSTimer& timer);
    bool isValid() const;
    void invalidate();

  private:
    Ref<NSTimer> timer_;
    Block block_;
};
