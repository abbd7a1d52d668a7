/*
 * Holds the timing settings and turns a media time into a position within one pass. phaseAt()
 * takes the length from activeDuration(), which in turn asks repeatsForever(), so the three must
 * agree on what counts as endless. Copies are filled through the virtual copyStateTo().
 */
#include "QuartzCore/CAAnimation.h"

#include <cfloat>
#include <limits>

#include "Core/MainThreadChecker.h"

// Expands to a return from the calling function, so it fits only void functions and has to stand
// before the first change.
#define PF_ANIMATION_MUTATOR(op) \
    if (PF_REQUIRE_MAIN(op)) return

void CAAnimation::setDuration(double duration) {
    PF_ANIMATION_MUTATOR("CAAnimation.setDuration");
    duration_ = duration;
}

void CAAnimation::setBeginTime(double time) {
    PF_ANIMATION_MUTATOR("CAAnimation.setBeginTime");
    beginTime_ = time;
}

void CAAnimation::setTimingFunction(std::optional<CAMediaTimingFunction> function) {
    PF_ANIMATION_MUTATOR("CAAnimation.setTimingFunction");
    timing_ = function;
}

void CAAnimation::setFillMode(CAMediaTimingFillMode mode) {
    PF_ANIMATION_MUTATOR("CAAnimation.setFillMode");
    // The mode is a view; storing a string frees the caller from keeping its text alive.
    fillMode_ = std::string(mode);
}

void CAAnimation::setRemovedOnCompletion(bool removed) {
    PF_ANIMATION_MUTATOR("CAAnimation.setRemovedOnCompletion");
    removedOnCompletion_ = removed;
}

void CAAnimation::setRepeatCount(float count) {
    PF_ANIMATION_MUTATOR("CAAnimation.setRepeatCount");
    repeatCount_ = count;
}

void CAAnimation::setAutoreverses(bool autoreverses) {
    PF_ANIMATION_MUTATOR("CAAnimation.setAutoreverses");
    autoreverses_ = autoreverses;
}

void CAAnimation::setSpeed(float speed) {
    PF_ANIMATION_MUTATOR("CAAnimation.setSpeed");
    speed_ = speed;
}

void CAAnimation::setDelegate(Ref<CAAnimationDelegate> delegate) {
    PF_ANIMATION_MUTATOR("CAAnimation.setDelegate");
    delegate_ = std::move(delegate);
}

bool CAAnimation::repeatsForever() const {
    // FLT_MAX is the other spelling of "forever" the design uses.
    return std::isinf(repeatCount_) || repeatCount_ >= FLT_MAX || speed_ <= 0;
}

double CAAnimation::activeDuration() const {
    // Also keeps a zero speed away from the division below.
    if (repeatsForever()) return std::numeric_limits<double>::infinity();
    const double cycles = repeatCount_ > 0 ? repeatCount_ : 1;
    // Duration 2, 3 cycles, autoreversing at speed 2: 2 × 3 × 2 / 2 = 6 seconds.
    return effectiveDuration() * cycles * (autoreverses_ ? 2 : 1) / speed_;
}

std::optional<CAAnimation::Phase> CAAnimation::phaseAt(double begin, double now) const {
    const double d = effectiveDuration();
    const double active = activeDuration();
    const bool fillsBackwards = fillMode_ == kCAFillModeBackwards || fillMode_ == kCAFillModeBoth;
    const bool fillsForwards = fillMode_ == kCAFillModeForwards || fillMode_ == kCAFillModeBoth;
    if (now < begin) {
        if (!fillsBackwards) return std::nullopt;
        return Phase{0, 0};
    }
    // An endless animation has an infinite active time, so it never counts as ended.
    const bool ended = now >= begin + active;
    if (ended && !fillsForwards) return std::nullopt;
    const double period = d * (autoreverses_ ? 2 : 1);
    // Local time, held at the end once the active time is over.
    const double local = ended ? active * speed_ : (now - begin) * speed_;
    // Removes the whole periods. With duration 2, autoreversing, 3 seconds after the begin: the
    // period is 4 and u is 3.
    double u = local - std::floor(local / period) * period;
    // The very end of the last pass, not the start of one more.
    if (ended && local > 0 && u <= 1e-12) u = period;
    if (u <= d) return Phase{u / d, u};
    // The way back: u = 3 with d = 2 gives fraction 0.5 and elapsed 1.
    return Phase{1 - (u - d) / d, period - u};
}

Ref<NSObject> CAAnimation::copy() const {
    return copyAnimation();
}

Ref<CAAnimation> CAAnimation::copyAnimation() const {
    // Allocates through the object's class, so a subclass is copied as itself and its own
    // copyStateTo() runs.
    auto made = std::dynamic_pointer_cast<CAAnimation>(objcClass().alloc());
    if (!made) return nullptr;
    copyStateTo(*made);
    return made;
}

// Writes the fields directly, past the setters and their main-thread check. A new field has to be
// added here or copies lose it.
void CAAnimation::copyStateTo(CAAnimation& to) const {
    to.duration_ = duration_;
    to.beginTime_ = beginTime_;
    to.timing_ = timing_;
    to.fillMode_ = fillMode_;
    to.removedOnCompletion_ = removedOnCompletion_;
    to.repeatCount_ = repeatCount_;
    to.autoreverses_ = autoreverses_;
    to.speed_ = speed_;
    to.delegate_ = delegate_;
}

void CAPropertyAnimation::setKeyPath(std::string keyPath) {
    PF_ANIMATION_MUTATOR("CAPropertyAnimation.setKeyPath");
    keyPath_ = std::move(keyPath);
}

void CAPropertyAnimation::copyStateTo(CAAnimation& to) const {
    CAAnimation::copyStateTo(to);
    // The cast is unchecked: `to` must be a CAPropertyAnimation, which copyAnimation() provides by
    // allocating the same class.
    static_cast<CAPropertyAnimation&>(to).keyPath_ = keyPath_;
}
