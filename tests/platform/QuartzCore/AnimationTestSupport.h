#pragma once
// Shared by the animation tests: a delegate that records every stop, and
// helpers to move the virtual clock turn by turn.
#include <cstdint>
#include <string>
#include <vector>

#include "Core/Clock.h"
#include "Foundation/RunLoop/MainLoop.h"
#include "QuartzCore/CAAnimation.h"
#include "QuartzCore/CALayer.h"

namespace animtest {

class StopRecorder : public CAAnimationDelegate {
  public:
    void animationDidStop(const Ref<CAAnimation>& anim, bool finished) override {
        stops.push_back(finished);
        keyPaths.push_back(dynamic_cast<const CAPropertyAnimation*>(anim.get())
                               ? static_cast<const CAPropertyAnimation&>(*anim).keyPath()
                               : std::string());
    }
    std::vector<bool> stops;
    std::vector<std::string> keyPaths;
};

// Moves the clock without running anything.
inline void moveClock(double seconds) {
    platform::virtualClock()->advanceNs(static_cast<int64_t>(seconds * 1e9));
}

// Exactly one main-loop turn (posts queued before it, then due timers).
inline void oneTurn() {
    platform::detail::MainLoop::instance().runTurn();
}

}  // namespace animtest
