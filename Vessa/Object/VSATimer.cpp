#include "Vessa/Object/VSATimer.h"

#include "Foundation/RunLoop/NSRunLoop.h"
#include "Foundation/RunLoop/NSTimer.h"

VSATimer::~VSATimer() {
    if (timer_) timer_->invalidate();
}

void VSATimer::scheduledTimerWithTimeInterval(double interval, bool repeats, Block block) {
    block_ = std::move(block);
    invalidate();
    // The platform timer's block holds this VSATimer until the timer is
    // invalidated (a one-shot timer invalidates itself once it has fired).
    Ref<VSATimer> self = std::static_pointer_cast<VSATimer>(shared_from_this());
    timer_ =
        NSTimer::timerWithTimeInterval(interval, repeats, [self](NSTimer& t) { self->onTimer(t); });
    NSRunLoop::currentRunLoop()->addTimer(timer_, NSDefaultRunLoopMode);
}

void VSATimer::onTimer(NSTimer&) {
    Ref<VSATimer> keepAlive = std::static_pointer_cast<VSATimer>(shared_from_this());
    if (block_) block_(*this);
}

bool VSATimer::isValid() const {
    return timer_ && timer_->isValid();
}

void VSATimer::invalidate() {
    if (!timer_) return;
    Ref<NSTimer> timer = std::move(timer_);
    timer_.reset();
    timer->invalidate();
}
