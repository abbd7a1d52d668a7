/*
 * Computes the value of a property animation at a given phase, either paced by a timing function
 * or following a damped spring. valueAt settles the two ends of the move from the from, to and by
 * values and the layer's model value, asks the virtual progressAt how far along the move is, and
 * interpolates. The spring overrides progressAt alone, so both classes share the rules for the
 * ends. Copying runs down the class chain, each copyStateTo calling its base before adding its own
 * fields.
 */
#include "QuartzCore/CABasicAnimation.h"

#include <cmath>

#include "Core/MainThreadChecker.h"

// Expands to an early return without a value, so it fits only void setters and has to come before
// the first assignment.
#define PF_ANIMATION_MUTATOR(op) \
    if (PF_REQUIRE_MAIN(op)) return

// ---- CABasicAnimation ----

Ref<CABasicAnimation> CABasicAnimation::animationWithKeyPath(std::string keyPath) {
    auto anim = alloc<CABasicAnimation>();
    anim->setKeyPath(std::move(keyPath));
    return anim;
}

void CABasicAnimation::setFromValue(std::optional<CAAnimationValue> value) {
    PF_ANIMATION_MUTATOR("CABasicAnimation.setFromValue");
    from_ = std::move(value);
}

void CABasicAnimation::setToValue(std::optional<CAAnimationValue> value) {
    PF_ANIMATION_MUTATOR("CABasicAnimation.setToValue");
    to_ = std::move(value);
}

void CABasicAnimation::setByValue(std::optional<CAAnimationValue> value) {
    PF_ANIMATION_MUTATOR("CABasicAnimation.setByValue");
    by_ = std::move(value);
}

double CABasicAnimation::progressAt(const Phase& phase) const {
    return timingFunction() ? timingFunction()->evaluate(phase.fraction) : phase.fraction;
}

std::optional<CAAnimationValue> CABasicAnimation::valueAt(const Phase& phase,
                                                          const CAAnimationValue& model) const {
    using platform::detail::addValues;
    // Works on copies, so filling in an end never alters the animation. With by = 5, from = 10
    // moves 10 to 15, to = 10 moves 5 to 10, and by alone on a model value of 20 moves 20 to 25.
    // When from and to are both set, by is ignored.
    std::optional<CAAnimationValue> start = from_;
    std::optional<CAAnimationValue> end = to_;
    if (by_) {
        if (start && !end)
            end = addValues(*start, *by_);
        else if (end && !start)
            start = addValues(*end, *by_, -1);
        else if (!start && !end) {
            start = model;
            end = addValues(model, *by_);
        }
    }
    // Also catches an end that addValues could not compute: a from and a by that are both colours
    // leave `end` empty, and the move then runs to the model value.
    if (!start) start = model;
    if (!end) end = model;
    return platform::detail::interpolateValue(*start, *end, progressAt(phase));
}

void CABasicAnimation::copyStateTo(CAAnimation& to) const {
    // A field added to the class must be copied here too. The cast is unchecked, so `to` has to be
    // a CABasicAnimation or a subclass.
    CAPropertyAnimation::copyStateTo(to);
    auto& b = static_cast<CABasicAnimation&>(to);
    b.from_ = from_;
    b.to_ = to_;
    b.by_ = by_;
}

// ---- CASpringAnimation ----

Ref<CASpringAnimation> CASpringAnimation::animationWithKeyPath(std::string keyPath) {
    auto anim = alloc<CASpringAnimation>();
    anim->setKeyPath(std::move(keyPath));
    return anim;
}

void CASpringAnimation::setMass(double mass) {
    PF_ANIMATION_MUTATOR("CASpringAnimation.setMass");
    mass_ = mass;
}

void CASpringAnimation::setStiffness(double stiffness) {
    PF_ANIMATION_MUTATOR("CASpringAnimation.setStiffness");
    stiffness_ = stiffness;
}

void CASpringAnimation::setDamping(double damping) {
    PF_ANIMATION_MUTATOR("CASpringAnimation.setDamping");
    damping_ = damping;
}

void CASpringAnimation::setInitialVelocity(double velocity) {
    PF_ANIMATION_MUTATOR("CASpringAnimation.setInitialVelocity");
    initialVelocity_ = velocity;
}

namespace {
// A spring without mass or stiffness cannot move; these keep the formulas
// finite for such settings.
constexpr double kTiny = 1e-9;
}  // namespace

double CASpringAnimation::settlingDuration() const {
    const double m = std::max(mass_, kTiny);
    const double k = std::max(stiffness_, kTiny);
    const double omega0 = std::sqrt(k / m);
    const double zeta = damping_ / (2 * std::sqrt(k * m));
    const double tolerance = -std::log(0.001);
    // With the default settings ω₀ is 10 and ζ is 0.5, giving 6.91 / 5, about 1.38 seconds. The
    // floor on ζ keeps an undamped spring, whose oscillation never decays, from dividing by zero;
    // the result is then huge but finite.
    return zeta < 1 ? tolerance / (std::max(zeta, kTiny) * omega0) : tolerance / omega0;
}

double CASpringAnimation::springFraction(double t) const {
    const double m = std::max(mass_, kTiny);
    const double k = std::max(stiffness_, kTiny);
    const double omega0 = std::sqrt(k / m);
    const double zeta = damping_ / (2 * std::sqrt(k * m));
    const double v0 = initialVelocity_;
    // x(t) is the remaining displacement from the target, x(0) = 1 and
    // x'(0) = −v0; the fraction done is 1 − x(t).
    double x;
    if (zeta < 1) {
        const double omegaD = omega0 * std::sqrt(1 - zeta * zeta);
        const double a = zeta * omega0;
        x = std::exp(-a * t) * (std::cos(omegaD * t) + (a - v0) / omegaD * std::sin(omegaD * t));
    } else if (zeta == 1) {
        // Critical damping needs its own formula: omegaD would be 0 in the branch above and the
        // two roots below would coincide, and either case divides by zero.
        x = std::exp(-omega0 * t) * (1 + (omega0 - v0) * t);
    } else {
        const double root = omega0 * std::sqrt(zeta * zeta - 1);
        const double r1 = -zeta * omega0 + root;
        const double r2 = -zeta * omega0 - root;
        // Solves c1 + c2 = 1 and c1·r1 + c2·r2 = −v0, the two starting conditions, with c1 written
        // as 1 − c2.
        const double c2 = (-v0 - r1) / (r2 - r1);
        x = (1 - c2) * std::exp(r1 * t) + c2 * std::exp(r2 * t);
    }
    return 1 - x;
}

double CASpringAnimation::progressAt(const Phase& phase) const {
    // Elapsed time rather than the fraction drives the spring, so a duration shorter than the
    // settling time cuts the motion off before it reaches 1.
    return springFraction(phase.elapsed);
}

void CASpringAnimation::copyStateTo(CAAnimation& to) const {
    CABasicAnimation::copyStateTo(to);
    auto& s = static_cast<CASpringAnimation&>(to);
    s.mass_ = mass_;
    s.stiffness_ = stiffness_;
    s.damping_ = damping_;
    s.initialVelocity_ = initialVelocity_;
}
