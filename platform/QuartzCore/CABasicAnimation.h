#pragma once
// A property moving from one value to another (CABasicAnimation), paced by
// its timing function, and the same move as a damped spring
// (CASpringAnimation).
#include <optional>

#include "QuartzCore/CAAnimation.h"

class CABasicAnimation : public CAPropertyAnimation {
    PF_CLASS(CABasicAnimation, CAPropertyAnimation)
  public:
    CABasicAnimation() = default;
    static Ref<CABasicAnimation> animationWithKeyPath(std::string keyPath);

    // Any of the three may be unset. With from and to the move is from → to;
    // with by it is from → from + by or to − by → to; a missing end is the
    // layer's model value.
    const std::optional<CAAnimationValue>& fromValue() const { return from_; }
    void setFromValue(std::optional<CAAnimationValue> value);
    const std::optional<CAAnimationValue>& toValue() const { return to_; }
    void setToValue(std::optional<CAAnimationValue> value);
    const std::optional<CAAnimationValue>& byValue() const { return by_; }
    void setByValue(std::optional<CAAnimationValue> value);

    std::optional<CAAnimationValue> valueAt(const Phase& phase,
                                            const CAAnimationValue& model) const override;

  protected:
    void copyStateTo(CAAnimation& to) const override;
    // How far along the move is at `phase`: the timing function applied to
    // the fraction; a spring answers from elapsed time instead.
    virtual double progressAt(const Phase& phase) const;

  private:
    std::optional<CAAnimationValue> from_;
    std::optional<CAAnimationValue> to_;
    std::optional<CAAnimationValue> by_;
};

// The move follows a mass on a damped spring released at the start value
// with `initialVelocity` (in units of the whole move per second), so it may
// overshoot; the timing function is not used.
class CASpringAnimation : public CABasicAnimation {
    PF_CLASS(CASpringAnimation, CABasicAnimation)
  public:
    CASpringAnimation() = default;
    static Ref<CASpringAnimation> animationWithKeyPath(std::string keyPath);

    double mass() const { return mass_; }
    void setMass(double mass);
    double stiffness() const { return stiffness_; }
    void setStiffness(double stiffness);
    double damping() const { return damping_; }
    void setDamping(double damping);
    double initialVelocity() const { return initialVelocity_; }
    void setInitialVelocity(double velocity);

    // Seconds until the spring stays within 0.1 % of the move. The device
    // does not publish its estimate; ours is the envelope of the damped
    // oscillation: with ζ = damping / (2·√(stiffness·mass)) and
    // ω₀ = √(stiffness / mass), −ln(0.001) / (ζ·ω₀) when ζ < 1, else
    // −ln(0.001) / ω₀.
    double settlingDuration() const;
    // Fraction of the move done `t` seconds after release.
    double springFraction(double t) const;

  protected:
    void copyStateTo(CAAnimation& to) const override;
    double progressAt(const Phase& phase) const override;

  private:
    double mass_ = 1;
    double stiffness_ = 100;
    double damping_ = 10;
    double initialVelocity_ = 0;
};
