/*
 * Builds a top banner and schedules its whole life from one showNotify call. The shorter overloads
 * lead into the three-argument one, which settles the host view and calls initWithNotify. That
 * stores the text, configuration and host first because initNotifyUI reads them, and runs
 * initNotifyAnimation last because it takes its positions from the frame of mainView_. Entrance
 * and exit are both added up front, and the end of the exit calls back to take the banner out of
 * its host.
 */
#include "ui/Banner/JMNotifyView.h"

#include "Core/MainThreadChecker.h"
#include "Darwin/HostTime.h"
#include "Foundation/NSAttributedString.h"
#include "Foundation/NSParagraphStyle.h"
#include "QuartzCore/CABasicAnimation.h"
#include "UIKit/Text/NSStringDrawing.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIWindow.h"
#include "ui/RXUIManage/RXUIManage.h"

namespace {
// Null without an application object or a key window; showNotify then returns null too.
Ref<UIView> keyWindowView() {
    auto app = UIApplication::existingApplication();
    return app ? Ref<UIView>(app->keyWindow()) : nullptr;
}
}  // namespace

Ref<JMNotifyView> JMNotifyView::showNotify(const std::string& text) {
    return showNotify(text, keyWindowView());
}

Ref<JMNotifyView> JMNotifyView::showNotify(const std::string& text, const Ref<UIView>& view) {
    return showNotify(text, view, JMNotifyViewConfig::defaultNotifyConfig());
}

Ref<JMNotifyView> JMNotifyView::showNotify(const std::string& text, const Ref<UIView>& view,
                                           const Ref<JMNotifyViewConfig>& config) {
    if (PF_REQUIRE_MAIN("JMNotifyView.showNotify")) return nullptr;
    const Ref<UIView> host = view ? view : keyWindowView();
    // Without anywhere to show it, a banner would only wait for an
    // animation that never runs.
    if (!host) return nullptr;
    auto banner = alloc<JMNotifyView>();
    banner->initWithNotify(text, host, config ? config : JMNotifyViewConfig::defaultNotifyConfig());
    return banner;
}

JMNotifyView& JMNotifyView::initWithNotify(const std::string& text, const Ref<UIView>& view,
                                           const Ref<JMNotifyViewConfig>& config) {
    init();
    notify_ = text;
    config_ = config ? config : JMNotifyViewConfig::defaultNotifyConfig();
    showView_ = view;
    initNotifyUI();
    initNotifyAnimation();
    return *this;
}

CGFloat JMNotifyView::getHeightForString(const std::string& text, const UIFont& font,
                                         CGFloat width) const {
    // Font and line spacing must match what initNotifyUI gives the label, or the measured height
    // would not fit the drawn text.
    NSParagraphStyle paragraph;
    paragraph.lineSpacing = config_ ? config_->textLineSpace() : 0;
    const NSAttributes attributes{{NSFontAttributeName, font},
                                  {NSParagraphStyleAttributeName, paragraph}};
    return boundingRectWithSize(
               text, CGSizeMake(width, CGFLOAT_MAX),
               NSStringDrawingUsesLineFragmentOrigin | NSStringDrawingTruncatesLastVisibleLine,
               attributes)
        .size.height;
}

void JMNotifyView::initNotifyUI() {
    // shared_from_this needs a banner already owned by a Ref, as alloc in showNotify provides;
    // initNotifyAnimation relies on the same.
    if (auto host = showView_.lock())
        host->addSubview(std::static_pointer_cast<JMNotifyView>(shared_from_this()));
    const int64_t style = config_->notifyStyle();
    const CGFloat screenWidth = UIScreen::mainScreen()->bounds().size.width;
    const bool fullWidth =
        style == JMNotifyViewConfig::kStyleSlide || style == JMNotifyViewConfig::kStyleBelowBar;
    const CGFloat margin = fullWidth ? 0 : kSideMargin;
    // On a screen 375 points wide the spring style gets 355 and the full-width styles 375, which
    // leaves 325 or 345 for the text after the insets.
    const CGFloat width = screenWidth - 2 * margin;

    auto metrics = RXUIManage::sharedManager();
    const CGFloat notchTop = metrics->isHairHead() ? metrics->safeAreaInset().top : 0;
    const CGFloat height = kBarHeight + notchTop;
    // With a top inset of 44 on a notched screen the height is 108, and style 2 covers 108 to 216;
    // without a notch it covers 64 to 128.
    const CGFloat top = style == JMNotifyViewConfig::kStyleBelowBar ? kBarHeight + notchTop : 0;

    mainView_ = alloc<UIView>();
    mainView_->initWithFrame(CGRectMake(margin, top, width, height));
    mainView_->setBackgroundColor(config_->backgroundColor());
    if (style == JMNotifyViewConfig::kStyleSpring)
        mainView_->layer()->setCornerRadius(kCornerRadius);
    // A text taller than the banner must not spill over the screen below
    // it, whatever the style.
    mainView_->setClipsToBounds(true);
    addSubview(mainView_);

    const UIFont font = UIFont::systemFontOfSize(config_->textSize(), UIFontWeightMedium);
    const CGFloat textWidth = mainView_->bounds().size.width - 2 * kTextInset;
    const CGFloat textHeight = getHeightForString(notify_, font, textWidth);

    label_ = alloc<UILabel>();
    // Centred in the full height, notch part included. In a 64-point banner a text 40 high starts
    // at y 12; one 100 high starts at -18 and loses 18 points at both top and bottom.
    label_->initWithFrame(
        CGRectMake(width / 2 - textWidth / 2, height / 2 - textHeight / 2, textWidth, textHeight));
    // The colour and centring are part of the attributed text too, so they
    // hold over the whole string as the label's own settings would.
    NSParagraphStyle paragraph;
    paragraph.lineSpacing = config_->textLineSpace();
    paragraph.alignment = NSTextAlignment::Center;
    label_->setAttributedText(
        NSAttributedString(notify_, {{NSFontAttributeName, font},
                                     {NSForegroundColorAttributeName, config_->textColor()},
                                     {NSParagraphStyleAttributeName, paragraph}}));
    label_->setTextColor(config_->textColor());
    label_->setFont(font);
    label_->setTextAlignment(NSTextAlignment::Center);
    label_->setNumberOfLines(0);
    mainView_->addSubview(label_);
}

double JMNotifyView::entranceDuration(int64_t style) {
    if (style == JMNotifyViewConfig::kStyleSlide) return kSlideDuration;
    if (style != JMNotifyViewConfig::kStyleSpring) return 0;
    auto spring = alloc<CASpringAnimation>();
    // Must be the stiffness initNotifyAnimation gives the real spring, since the exit's start is
    // reckoned from this settling time.
    spring->setStiffness(kSpringStiffness);
    return spring->settlingDuration();
}

void JMNotifyView::initNotifyAnimation() {
    const CGRect frame = mainView_->frame();
    const CGPoint shown = CGPointMake(CGRectGetMidX(frame), CGRectGetMidY(frame));
    // These are centre points, so minus the full height puts the banner wholly above the top edge:
    // 64 high gives a centre of -64 and a bottom edge at -32.
    const CGPoint hidden = CGPointMake(shown.x, -frame.size.height);
    const int64_t style = config_->notifyStyle();
    const double entrance = entranceDuration(style);

    auto prepare = [&](const Ref<CABasicAnimation>& animation, CGPoint from, CGPoint to) {
        animation->setFromValue(CAAnimationValue(from));
        animation->setToValue(CAAnimationValue(to));
        // The frame of mainView_ is never moved, so the end value has to be held by the animation.
        // Without this and the forwards fill, the banner would jump back into view after the exit.
        animation->setRemovedOnCompletion(false);
        animation->setFillMode(kCAFillModeForwards);
    };
    // Style 2 and unknown styles match neither branch and stand at their frame from the start.
    if (style == JMNotifyViewConfig::kStyleSlide) {
        auto slide = CABasicAnimation::animationWithKeyPath("position");
        prepare(slide, hidden, shown);
        slide->setDuration(entrance);
        mainView_->layer()->addAnimation(slide);
    } else if (style == JMNotifyViewConfig::kStyleSpring) {
        auto spring = CASpringAnimation::animationWithKeyPath("position");
        prepare(spring, hidden, shown);
        spring->setStiffness(kSpringStiffness);
        spring->setDuration(spring->settlingDuration());
        mainView_->layer()->addAnimation(spring);
    }

    auto exit = CABasicAnimation::animationWithKeyPath("position");
    prepare(exit, shown, hidden);
    exit->setDuration(kExitDuration);
    // Counted from now, so the entrance time has to be added to the stay: a slide with a stay of
    // 1.5 s starts to leave after 2 s and is gone after 2.25 s.
    exit->setBeginTime(CACurrentMediaTime() + entrance + config_->notifyViewWaitDuration());
    exit->setDelegate(std::dynamic_pointer_cast<CAAnimationDelegate>(shared_from_this()));
    mainView_->layer()->addAnimation(exit);
}

// The exit alone has this delegate, so the animation needs no check; on the entrance it would
// remove the banner as soon as it had arrived. An exit that stops unfinished removes the banner
// too.
void JMNotifyView::animationDidStop(const Ref<CAAnimation>&, bool) {
    removeNoiifyViewFromSuperview();
}

void JMNotifyView::removeNoiifyViewFromSuperview() {
    removeFromSuperview();
    // The exit animation stays on the layer (it fills forwards) and holds
    // this view as its delegate; dropping it ends that cycle.
    if (mainView_) mainView_->layer()->removeAllAnimations();
}

CGFloat JMNotifyView::getStatusHeight() const {
    auto app = UIApplication::existingApplication();
    return app ? app->statusBarFrame().size.height : 0;
}

// Goes by the first window's current top inset, not the device model, and is false while there is
// no window.
bool JMNotifyView::isIphoneX() const {
    auto app = UIApplication::existingApplication();
    if (!app || app->windows().empty()) return false;
    return app->windows().front()->safeAreaInsets().top > 0;
}
