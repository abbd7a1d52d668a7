#pragma once
// Animations: timing shared by every kind (CAAnimation) and the key path of
// those that move one layer property (CAPropertyAnimation). A layer stores a
// copy of what it is given (CALayer::addAnimation), so changing an
// animation after adding it changes nothing on screen.
//
// Times are in CACurrentMediaTime() seconds on the platform clock. Every
// mutator belongs to the main thread; off it the call is reported to
// MainThreadChecker and dropped.
#include <cmath>
#include <optional>
#include <string>
#include <string_view>

#include "Core/NSObject.h"
#include "QuartzCore/CAAnimationValue.h"
#include "QuartzCore/CAMediaTimingFunction.h"

class CAAnimation;

// Told when an added animation stops. The animation holds its delegate
// strongly (as the device does) and lets go of it when the layer drops it.
class CAAnimationDelegate {
  public:
    virtual ~CAAnimationDelegate() = default;
    // `anim` is the layer's copy. `finished` is true when the animation ran
    // to its end, false when it was removed, replaced or its layer left
    // the screen first. Called on a main-queue turn after the event.
    virtual void animationDidStop(const Ref<CAAnimation>& anim, bool finished) {}
};

// What an animation shows outside its active time.
using CAMediaTimingFillMode = std::string_view;
inline constexpr CAMediaTimingFillMode kCAFillModeRemoved = "removed";
inline constexpr CAMediaTimingFillMode kCAFillModeForwards = "forwards";
inline constexpr CAMediaTimingFillMode kCAFillModeBackwards = "backwards";
inline constexpr CAMediaTimingFillMode kCAFillModeBoth = "both";

// The duration used when none is set.
inline constexpr double kCAAnimationDefaultDuration = 0.25;

class CAAnimation : public NSObject {
    PF_CLASS(CAAnimation, NSObject)
  public:
    CAAnimation() = default;

    // 0 means kCAAnimationDefaultDuration.
    double duration() const { return duration_; }
    void setDuration(double duration);
    // 0 means "when added"; otherwise an absolute CACurrentMediaTime(). The
    // layer's copy holds the absolute begin.
    double beginTime() const { return beginTime_; }
    void setBeginTime(double time);
    // Unset means linear pacing.
    const std::optional<CAMediaTimingFunction>& timingFunction() const { return timing_; }
    void setTimingFunction(std::optional<CAMediaTimingFunction> function);
    const std::string& fillMode() const { return fillMode_; }
    void setFillMode(CAMediaTimingFillMode mode);
    bool isRemovedOnCompletion() const { return removedOnCompletion_; }
    void setRemovedOnCompletion(bool removed);
    // Cycles to play (0 plays one); HUGE_VALF or FLT_MAX plays forever.
    float repeatCount() const { return repeatCount_; }
    void setRepeatCount(float count);
    // Each cycle plays forwards, then backwards.
    bool autoreverses() const { return autoreverses_; }
    void setAutoreverses(bool autoreverses);
    // Local time runs `speed` times as fast as media time.
    float speed() const { return speed_; }
    void setSpeed(float speed);
    const Ref<CAAnimationDelegate>& delegate() const { return delegate_; }
    void setDelegate(Ref<CAAnimationDelegate> delegate);

    // ---- Timing (what the engine asks) ----
    double effectiveDuration() const {
        return duration_ > 0 ? duration_ : kCAAnimationDefaultDuration;
    }
    // True when the animation never ends by itself.
    bool repeatsForever() const;
    // Media seconds from begin to end: duration × cycles × (2 when it
    // autoreverses), stretched by speed; infinity when it never ends.
    double activeDuration() const;
    struct Phase {
        // Of one pass, 0 → 1 forwards (reversed passes run 1 → 0), before
        // the timing function.
        double fraction = 0;
        // Seconds into the pass on the same reversed scale (for springs).
        double elapsed = 0;
    };
    // Where the animation stands at media time `now` when it began at
    // `begin`; nullopt where it shows nothing (before the begin without a
    // backwards fill, after the end without a forwards fill).
    std::optional<Phase> phaseAt(double begin, double now) const;

    // A copy with every property (and the same delegate).
    Ref<NSObject> copy() const override;
    Ref<CAAnimation> copyAnimation() const;

  protected:
    // Copies this class's state onto `to`; subclasses extend it.
    virtual void copyStateTo(CAAnimation& to) const;

  private:
    double duration_ = 0;
    double beginTime_ = 0;
    std::optional<CAMediaTimingFunction> timing_;
    std::string fillMode_{kCAFillModeRemoved};
    bool removedOnCompletion_ = true;
    float repeatCount_ = 0;
    bool autoreverses_ = false;
    float speed_ = 1;
    Ref<CAAnimationDelegate> delegate_;
};

// An animation of one layer property named by key path.
class CAPropertyAnimation : public CAAnimation {
    PF_CLASS(CAPropertyAnimation, CAAnimation)
  public:
    CAPropertyAnimation() = default;

    const std::string& keyPath() const { return keyPath_; }
    void setKeyPath(std::string keyPath);

    // The property's value at `phase`, given its model value; nullopt
    // leaves the model value showing.
    virtual std::optional<CAAnimationValue> valueAt(const Phase& phase,
                                                    const CAAnimationValue& model) const {
        return std::nullopt;
    }

  protected:
    void copyStateTo(CAAnimation& to) const override;

  private:
    std::string keyPath_;
};
