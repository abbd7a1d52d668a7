/*
 * Shows a text box over a view and takes it away when a timer fires. Toast::show first clears
 * older toasts, then sizes, places and fades in a new one and gives it its end timer. The view's
 * subviews are the only record of what is showing, so lookup and removal both search them.
 */
#include "Kits/Overlay/Toast.h"

#include <algorithm>

#include "Core/MainThreadChecker.h"

namespace {
// Toasts stay narrower than the view so they read as a note over it.
constexpr CGFloat kMaxWidthFraction = 0.8;
}  // namespace

void ToastView::initWithText(const std::string& text, CGFloat maxWidth) {
    UIView::initWithFrame(CGRectZero);
    setUserInteractionEnabled(false);
    setBackgroundColor(UIColor::colorWithWhite(0, 0.8));
    layer()->setCornerRadius(kCornerRadius);
    setClipsToBounds(true);

    label_ = alloc<UILabel>();
    label_->initWithFrame(CGRectZero);
    label_->setFont(UIFont::systemFontOfSize(15));
    label_->setTextColor(UIColor::whiteColor());
    label_->setTextAlignment(NSTextAlignment::Center);
    label_->setNumberOfLines(0);
    label_->setText(text);
    addSubview(label_);

    // The padding comes off before measuring and goes back on for the bounds. With maxWidth 240
    // the text may use 220; text of 100 by 18 gives a box of 120 by 38.
    const CGFloat textWidth = std::max<CGFloat>(0, maxWidth - 2 * kPadding);
    CGSize s = label_->sizeThatFits(CGSizeMake(textWidth, CGFLOAT_MAX));
    s.width = std::min(s.width, textWidth);
    label_->setFrame(CGRectMake(kPadding, kPadding, s.width, s.height));
    setBounds(CGRectMake(0, 0, s.width + 2 * kPadding, s.height + 2 * kPadding));
}

Ref<ToastView> Toast::show(const Ref<UIView>& view, const std::string& text, double duration,
                           ToastPosition position) {
    if (PF_REQUIRE_MAIN("Toast::show") || !view) return nullptr;
    hideForView(view);

    const CGRect b = view->bounds();
    auto toast = alloc<ToastView>();
    toast->initWithText(text, b.size.width * kMaxWidthFraction);
    const CGSize s = toast->bounds().size;
    CGFloat centerY = CGRectGetMidY(b);
    if (position == ToastPosition::Bottom) {
        // Works up from the bottom edge to the centre: height 600, inset 34 and a toast 38 high
        // give 600 - 34 - 10 - 19 = 537, so its lower edge is at 556.
        centerY = CGRectGetMaxY(b) - view->safeAreaInsets().bottom - ToastView::kEdgeMargin -
                  s.height / 2;
    }
    toast->setCenter(CGPointMake(CGRectGetMidX(b), centerY));
    toast->setAlpha(0);
    view->addSubview(toast);
    UIView::animateWithDuration(ToastView::kFadeInDuration, [&toast] { toast->setAlpha(1); });

    // A strong reference here would form a cycle, as the toast owns the timer that owns the block.
    const Weak<ToastView> weak = toast;
    toast->endTimer_ =
        NSTimer::scheduledTimerWithTimeInterval(std::max(0.0, duration), false, [weak] {
            if (auto t = weak.lock()) {
                t->endTimer_.reset();
                t->removeFromSuperview();
            }
        });
    return toast;
}

Ref<ToastView> Toast::toastForView(const Ref<UIView>& view) {
    if (!view) return nullptr;
    for (const Ref<UIView>& sub : view->subviews()) {
        if (auto t = std::dynamic_pointer_cast<ToastView>(sub)) return t;
    }
    return nullptr;
}

void Toast::hideForView(const Ref<UIView>& view) {
    if (PF_REQUIRE_MAIN("Toast::hideForView")) return;
    // Ends because each pass removes the toast it found. The timer is invalidated too, so it does
    // not fire for a toast already gone.
    while (auto old = toastForView(view)) {
        if (old->endTimer_) {
            old->endTimer_->invalidate();
            old->endTimer_.reset();
        }
        old->removeFromSuperview();
    }
}
