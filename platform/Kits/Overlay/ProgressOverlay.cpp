/*
 * Covers a view with a background and a centred box of spinner and labels, and fades the whole in
 * and out. Setters store a value and request layout; layoutSubviews then measures the visible
 * items and sizes the box around them. Showing and hiding share the alpha, one pending hide timer
 * and a generation number that tells a finished fade whether it is still the latest request.
 * Initialisation has to come first, because it creates the subviews that setMode, layout and
 * hiding use.
 */
#include "Kits/Overlay/ProgressOverlay.h"

#include <algorithm>

#include "Core/MainThreadChecker.h"
#include "UIKit/UIViewAnimation.h"

namespace {
// Vertical gap between neighbouring items, so three items have two gaps.
constexpr CGFloat kItemSpacing = 4;
}

void OverlayBackgroundView::setStyle(OverlayBackgroundStyle style) {
    if (PF_REQUIRE_MAIN("ProgressOverlay")) return;
    style_ = style;
    apply();
}

void OverlayBackgroundView::setColor(const UIColor& color) {
    if (PF_REQUIRE_MAIN("ProgressOverlay")) return;
    color_ = color;
    apply();
}

// Both setters end here, so style and colour can be set in either order. With Blur a fully clear
// colour falls back to the light wash, while the box's black at 0.8 is used as it is.
void OverlayBackgroundView::apply() {
    if (style_ == OverlayBackgroundStyle::SolidColor) {
        setBackgroundColor(color_);
        return;
    }
    // No live blur here: a frosted panel reads as its colour over a light
    // wash.
    setBackgroundColor(color_.alpha() > 0 ? color_ : UIColor::colorWithWhite(0.8, 0.6));
}

Ref<ProgressOverlay> ProgressOverlay::showAddedTo(const Ref<UIView>& view, bool animated) {
    if (PF_REQUIRE_MAIN("ProgressOverlay")) return {};
    if (!view) return nullptr;
    auto overlay = alloc<ProgressOverlay>();
    overlay->initWithView(view);
    overlay->setRemoveFromSuperViewOnHide(true);
    view->addSubview(overlay);
    // Comes after addSubview, so the layout done in show uses the frame taken from the superview.
    overlay->show(animated);
    return overlay;
}

bool ProgressOverlay::hideForView(const Ref<UIView>& view, bool animated) {
    if (PF_REQUIRE_MAIN("ProgressOverlay")) return {};
    Ref<ProgressOverlay> overlay = overlayForView(view);
    if (!overlay) return false;
    overlay->setRemoveFromSuperViewOnHide(true);
    overlay->hide(animated);
    // True means that a hide was begun. During the fade the overlay is still a subview, so
    // overlayForView can still return it.
    return true;
}

Ref<ProgressOverlay> ProgressOverlay::overlayForView(const Ref<UIView>& view) {
    auto all = overlaysForView(view);
    return all.empty() ? nullptr : all.back();
}

std::vector<Ref<ProgressOverlay>> ProgressOverlay::overlaysForView(const Ref<UIView>& view) {
    std::vector<Ref<ProgressOverlay>> found;
    if (!view) return found;
    for (const Ref<UIView>& sub : view->subviews()) {
        // The cast also accepts subclasses; overlays nested deeper in the view tree are not
        // searched for.
        if (auto overlay = std::dynamic_pointer_cast<ProgressOverlay>(sub))
            found.push_back(overlay);
    }
    return found;
}

void ProgressOverlay::initWithView(const Ref<UIView>& view) {
    initWithFrame(view ? view->bounds() : CGRectZero);
}

void ProgressOverlay::initWithFrame(CGRect frame) {
    UIView::initWithFrame(frame);
    setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    setBackgroundColor(UIColor::clearColor());
    // Transparent until show, so adding the overlay to a view does not make it visible yet.
    setAlpha(0);

    backgroundView_ = alloc<OverlayBackgroundView>();
    backgroundView_->initWithFrame(bounds());
    backgroundView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth |
                                         UIViewAutoresizingFlexibleHeight);
    // Added before the box, which therefore draws above it.
    addSubview(backgroundView_);

    bezelView_ = alloc<OverlayBackgroundView>();
    bezelView_->initWithFrame(CGRectZero);
    bezelView_->setStyle(OverlayBackgroundStyle::Blur);
    bezelView_->setColor(UIColor::colorWithWhite(0, 0.8));
    bezelView_->layer()->setCornerRadius(5);
    bezelView_->setClipsToBounds(true);
    addSubview(bezelView_);

    indicator_ = alloc<UIActivityIndicatorView>();
    indicator_->initWithActivityIndicatorStyle(UIActivityIndicatorViewStyle::WhiteLarge);
    bezelView_->addSubview(indicator_);

    label_ = alloc<UILabel>();
    label_->initWithFrame(CGRectZero);
    label_->setFont(UIFont::boldSystemFontOfSize(16));
    label_->setTextColor(UIColor::whiteColor());
    label_->setTextAlignment(NSTextAlignment::Center);
    bezelView_->addSubview(label_);

    detailsLabel_ = alloc<UILabel>();
    detailsLabel_->initWithFrame(CGRectZero);
    detailsLabel_->setFont(UIFont::boldSystemFontOfSize(12));
    detailsLabel_->setTextColor(UIColor::whiteColor());
    detailsLabel_->setTextAlignment(NSTextAlignment::Center);
    // Zero means no limit on the number of lines, which lets the detail text wrap.
    detailsLabel_->setNumberOfLines(0);
    bezelView_->addSubview(detailsLabel_);
    // Comes after the indicator is created, because setMode uses it at once.
    setMode(ProgressOverlayMode::Indeterminate);
}

void ProgressOverlay::setMode(ProgressOverlayMode mode) {
    if (PF_REQUIRE_MAIN("ProgressOverlay")) return;
    mode_ = mode;
    if (mode_ == ProgressOverlayMode::Indeterminate) {
        indicator_->setHidden(false);
        indicator_->startAnimating();
    } else {
        indicator_->stopAnimating();
        indicator_->setHidden(true);
    }
    // The spinner takes room in the box in one mode only, so a change of mode changes the box's
    // size.
    setNeedsLayout();
}

void ProgressOverlay::setOffset(CGPoint offset) {
    if (PF_REQUIRE_MAIN("ProgressOverlay")) return;
    offset_ = offset;
    setNeedsLayout();
}

void ProgressOverlay::setMargin(CGFloat margin) {
    if (PF_REQUIRE_MAIN("ProgressOverlay")) return;
    margin_ = margin;
    setNeedsLayout();
}

void ProgressOverlay::setMinSize(CGSize size) {
    if (PF_REQUIRE_MAIN("ProgressOverlay")) return;
    minSize_ = size;
    setNeedsLayout();
}

void ProgressOverlay::didMoveToSuperview() {
    UIView::didMoveToSuperview();
    // The superview is null after a removal, and the last frame is then kept. On an add this
    // replaces whatever frame the overlay was initialised with.
    if (auto parent = superview()) setFrame(parent->bounds());
}

void ProgressOverlay::layoutSubviews() {
    UIView::layoutSubviews();
    const CGRect b = bounds();
    backgroundView_->setFrame(b);

    // The items stacked in the box, each centred, with the detail line
    // wrapping at the width the overlay leaves.
    const CGFloat maxWidth = std::max<CGFloat>(0, b.size.width - 4 * margin_);
    struct Item {
        Ref<UIView> view;
        CGSize size;
    };
    std::vector<Item> items;
    if (mode_ == ProgressOverlayMode::Indeterminate) {
        items.push_back({indicator_, UIActivityIndicatorView::sizeForStyle(
                                         indicator_->activityIndicatorViewStyle())});
    }
    // Attributed text, when set, decides alone whether the label counts as empty. An empty label
    // is hidden and not added to the items, so it costs neither height nor a gap.
    auto addLabel = [&](const Ref<UILabel>& l) {
        const bool empty =
            l->attributedText() ? l->attributedText()->length() == 0 : l->text().empty();
        l->setHidden(empty);
        if (empty) return;
        CGSize s = l->sizeThatFits(CGSizeMake(maxWidth, CGFLOAT_MAX));
        // The measured width may exceed the one offered, so it is capped to keep the box from
        // growing with it.
        s.width = std::min(s.width, maxWidth);
        items.push_back({l, s});
    };
    addLabel(label_);
    addLabel(detailsLabel_);

    // Width is the widest item, height the sum plus gaps. Items 36 and 20 high give 36 + 4 + 20 =
    // 60, and with margin 20 the box is 100 high.
    CGFloat contentW = 0, contentH = 0;
    for (size_t i = 0; i < items.size(); ++i) {
        contentW = std::max(contentW, items[i].size.width);
        contentH += items[i].size.height + (i ? kItemSpacing : 0);
    }
    CGSize box = CGSizeMake(std::max(contentW + 2 * margin_, minSize_.width),
                            std::max(contentH + 2 * margin_, minSize_.height));
    // Applied after minSize, so the overlay's width wins over a larger minimum.
    box.width = std::min(box.width, b.size.width);
    const CGPoint center = CGPointMake(CGRectGetMidX(b) + offset_.x, CGRectGetMidY(b) + offset_.y);
    bezelView_->setFrame(
        CGRectMake(center.x - box.width / 2, center.y - box.height / 2, box.width, box.height));

    // Centres the stack when minSize made the box taller than its content. Content of 60 in a box
    // of 100 starts at 20; in a box of 200 it starts at 70. Item frames are in the box's own
    // coordinates.
    CGFloat y = (box.height - contentH) / 2;
    for (const Item& item : items) {
        item.view->setFrame(
            CGRectMake((box.width - item.size.width) / 2, y, item.size.width, item.size.height));
        y += item.size.height + kItemSpacing;
    }
}

void ProgressOverlay::show(bool animated) {
    if (PF_REQUIRE_MAIN("ProgressOverlay")) return;
    // A delayed hide requested earlier would otherwise take this showing away. Raising the
    // generation does the same for a fade-out already running, whose completion then finds a newer
    // number.
    cancelPendingHide();
    ++generation_;
    showing_ = true;
    setHidden(false);
    setNeedsLayout();
    // Lays out before the animation block, so the fade changes the alpha alone and the box does
    // not slide into place.
    layoutIfNeeded();
    if (animated) {
        UIView::animateWithDuration(kFadeDuration, [this] { setAlpha(1); });
    } else {
        setAlpha(1);
    }
}

void ProgressOverlay::hide(bool animated) {
    if (PF_REQUIRE_MAIN("ProgressOverlay")) return;
    cancelPendingHide();
    // If this hide gets number 5 and show is called during the fade, the number becomes 6; the
    // completion still carries 5 and leaves the overlay alone.
    const uint64_t generation = ++generation_;
    if (!animated) {
        finishHiding();
        return;
    }
    // The completion does not keep the overlay alive; if it is gone by then, nothing is left to
    // finish.
    Weak<ProgressOverlay> weak = weakFrom(this);
    UIView::animateWithDuration(
        kFadeDuration, [this] { setAlpha(0); },
        [weak, generation](bool) {
            auto self = weak.lock();
            if (self && self->generation_ == generation) self->finishHiding();
        });
}

void ProgressOverlay::hide(bool animated, double afterDelay) {
    if (PF_REQUIRE_MAIN("ProgressOverlay")) return;
    cancelPendingHide();
    Weak<ProgressOverlay> weak = weakFrom(this);
    // A negative delay counts as zero. A later show or hide cancels this timer, so at most one
    // delayed hide is pending.
    hideTimer_ =
        NSTimer::scheduledTimerWithTimeInterval(std::max(0.0, afterDelay), false, [weak, animated] {
            if (auto self = weak.lock()) {
                // Cleared before hiding, so that cancelPendingHide does not invalidate the timer
                // whose block is running.
                self->hideTimer_.reset();
                self->hide(animated);
            }
        });
}

void ProgressOverlay::cancelPendingHide() {
    if (hideTimer_) {
        hideTimer_->invalidate();
        hideTimer_.reset();
    }
}

void ProgressOverlay::finishHiding() {
    showing_ = false;
    setAlpha(0);
    indicator_->stopAnimating();
    // Removal comes last, since the superview may hold the last reference and no member is touched
    // afterwards.
    if (removeOnHide_) removeFromSuperview();
}
