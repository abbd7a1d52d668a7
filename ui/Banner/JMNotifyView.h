#pragma once
// A banner that comes down over the top of a view, shows one text on a
// coloured background, stays for the configured time, goes back up and
// removes itself. The caller keeps no reference: the banner lives while it
// is a subview of its view and while its exit animation runs (the
// animation holds it as its delegate). Once the exit has run the banner
// drops its animations, so nothing keeps it alive after it has left.
//
// Only `mainView` is seen: the banner view itself keeps a zero frame and
// does not clip. Text taller than the banner is clipped to the banner.
// Main thread only.
#include <string>

#include "QuartzCore/CAAnimation.h"
#include "UIKit/Text/UIFont.h"
#include "UIKit/UIView.h"
#include "ui/Banner/JMNotifyViewConfig.h"

class UILabel;

class JMNotifyView : public UIView, public CAAnimationDelegate {
    PF_CLASS(JMNotifyView, UIView)
  public:
    // The spring of the entrance of style 0 (mass, damping and initial
    // velocity keep the platform's defaults).
    static constexpr double kSpringStiffness = 60;
    static constexpr double kSlideDuration = 0.5;
    static constexpr double kExitDuration = 0.25;
    static constexpr CGFloat kBarHeight = 64;
    static constexpr CGFloat kSideMargin = 10;
    static constexpr CGFloat kTextInset = 15;
    static constexpr CGFloat kCornerRadius = 6;

    JMNotifyView() = default;

    // On the key window with the default configuration.
    static Ref<JMNotifyView> showNotify(const std::string& text);
    static Ref<JMNotifyView> showNotify(const std::string& text, const Ref<UIView>& view);
    // A nil view means the key window, a nil configuration the default one.
    // Without either a view or a key window nothing is shown (nil).
    static Ref<JMNotifyView> showNotify(const std::string& text, const Ref<UIView>& view,
                                        const Ref<JMNotifyViewConfig>& config);

    JMNotifyView& initWithNotify(const std::string& text, const Ref<UIView>& view,
                                 const Ref<JMNotifyViewConfig>& config);

    // The height of `text` in `font` with the configuration's line spacing,
    // wrapped at `width`; not rounded.
    CGFloat getHeightForString(const std::string& text, const UIFont& font, CGFloat width) const;

    // How long the entrance of a style takes (the spring's settling time
    // for style 0).
    static double entranceDuration(int64_t style);

    void animationDidStop(const Ref<CAAnimation>& anim, bool finished) override;
    void removeNoiifyViewFromSuperview();

    // Kept for callers; the layout uses the screen metrics instead.
    CGFloat getStatusHeight() const;
    bool isIphoneX() const;

    const std::string& notify() const { return notify_; }
    Ref<UIView> showView() const { return showView_.lock(); }
    const Ref<JMNotifyViewConfig>& config() const { return config_; }
    const Ref<UIView>& mainView() const { return mainView_; }
    const Ref<UILabel>& label() const { return label_; }

  private:
    void initNotifyUI();
    void initNotifyAnimation();

    std::string notify_;
    // Weak: the view holds the banner as its subview already.
    Weak<UIView> showView_;
    Ref<JMNotifyViewConfig> config_;
    Ref<UIView> mainView_;
    Ref<UILabel> label_;
};
