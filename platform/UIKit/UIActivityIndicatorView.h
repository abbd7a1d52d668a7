#pragma once
// The spinning wheel of twelve spokes. It draws a still glyph, the spokes
// fading round the wheel, and while animating its layer carries a rotation
// that repeats forever (a CABasicAnimation of "transform.rotation.z" under
// kUIActivityIndicatorRotationKey), put back when the view returns to a
// window. Stopped, it hides while hidesWhenStopped (the default). Every
// mutator belongs to the main thread.
#include <cstdint>
#include <optional>

#include "UIKit/UIView.h"

enum class UIActivityIndicatorViewStyle : int64_t {
    WhiteLarge = 0,
    White = 1,
    Gray = 2,
    // The later names: Medium draws as Gray, Large in grey at WhiteLarge's
    // size.
    Medium = 100,
    Large = 101,
};

inline constexpr const char* kUIActivityIndicatorRotationKey = "rotation";

class UIActivityIndicatorView : public UIView {
    PF_CLASS(UIActivityIndicatorView, UIView, PF_RESPONDS(kUIViewDrawRectSelector))
  public:
    UIActivityIndicatorView();

    // At (0, 0) with the style's size.
    void initWithActivityIndicatorStyle(UIActivityIndicatorViewStyle style);

    UIActivityIndicatorViewStyle activityIndicatorViewStyle() const { return style_; }
    void setActivityIndicatorViewStyle(UIActivityIndicatorViewStyle style);
    // The spokes' colour: the one set, else the style's (white or grey).
    UIColor color() const;
    void setColor(std::optional<UIColor> color);
    bool hidesWhenStopped() const { return hidesWhenStopped_; }
    void setHidesWhenStopped(bool hides);

    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return animating_; }

    // 20 × 20, or 37 × 37 for the large styles.
    static CGSize sizeForStyle(UIActivityIndicatorViewStyle style);
    CGSize sizeThatFits(CGSize size) const override;
    CGSize intrinsicContentSize() const override;

    void didMoveToWindow() override;
    void drawRect(CGRect rect) override;

  private:
    void addRotationIfMissing();

    UIActivityIndicatorViewStyle style_ = UIActivityIndicatorViewStyle::White;
    std::optional<UIColor> color_;
    bool hidesWhenStopped_ = true;
    bool animating_ = false;
};
