#pragma once
// The token addPeriodicTimeObserverForInterval hands out: its block, its
// queue and, while the player's time moves, the timer that calls it.
#include <functional>
#include "Core/NSObject.h"
#include "CoreMedia/CMTime.h"
#include "Dispatch/Dispatch.h"

class NSTimer;

class AVPlayerTimeObserver : public NSObject {
    PF_CLASS(AVPlayerTimeObserver, NSObject)
  public:
    AVPlayerTimeObserver() = default;
    double interval = 1;
    dispatch_queue_t queue;
    std::function<void(CMTime)> block;
    Ref<NSTimer> timer;
};
