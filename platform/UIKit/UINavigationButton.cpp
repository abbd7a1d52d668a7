/*
 * Shows either a bar button item or a back arrow with a title, as one control that measures and
 * lays out its own label and images. setItem and setBackTitle switch between the two modes by
 * setting back_, item_ and onTap_ together, and tapped later follows whichever was set. Colours
 * are recomputed in refreshColors whenever the tint, the enabled state or the highlight changes.
 * initWithFrame has to run before either setter, because it makes the label and image view they
 * fill.
 */
#include "UIKit/UINavigationButton.h"

#include <algorithm>
#include <cmath>

#include "UIKit/Text/UIFont.h"
#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UIBarDefaults.h"
#include "UIKit/Image/UIImage.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"

namespace {
// Room the chevron takes before a back title.
constexpr CGFloat kChevronWidth = 14;
}  // namespace

void UINavigationButton::initWithFrame(CGRect frame) {
    UIControl::initWithFrame(frame);
    label_ = alloc<UILabel>();
    label_->initWithFrame(CGRectZero);
    label_->setFont(UIFont::systemFontOfSize(platform::uikit::kBarItemFontSize));
    addSubview(label_);
    imageView_ = alloc<UIImageView>();
    imageView_->initWithFrame(CGRectZero);
    imageView_->setContentMode(UIViewContentMode::Center);
    addSubview(imageView_);
    addTarget(std::static_pointer_cast<UINavigationButton>(shared_from_this()),
              &UINavigationButton::tapped, UIControlEvents::TouchUpInside);
}

// Clearing onTap_ matters as much as setting the item, because tapped tries the closure first. The
// item is held weakly, so its owner must keep it alive. A null item gives an empty, enabled
// button.
void UINavigationButton::setItem(const Ref<UIBarButtonItem>& item) {
    item_ = item;
    back_ = false;
    onTap_ = nullptr;
    label_->setText(item ? item->title() : std::string());
    label_->setFont(item && item->style() == UIBarButtonItemStyle::Done
                        ? UIFont::boldSystemFontOfSize(platform::uikit::kBarItemFontSize)
                        : UIFont::systemFontOfSize(platform::uikit::kBarItemFontSize));
    imageView_->setImage(item ? item->image() : nullptr);
    if (item && item->tintColor()) setTintColor(item->tintColor());
    setAccessibilityLabel(label_->text());
    // The base version is called directly, since the override would refresh the colours and that
    // follows just below anyway.
    UIControl::setEnabled(!item || item->isEnabled());
    refreshColors();
    setNeedsLayout();
}

void UINavigationButton::setBackTitle(const std::string& title, std::function<void()> onTap) {
    // Dropping the item keeps its width and image out of sizeThatFits.
    item_.reset();
    back_ = true;
    onTap_ = std::move(onTap);
    // The choice between picture and chevron is made here, from the indicator_ held at this
    // moment. Either view is created once and reused by later calls.
    if (indicator_) {
        if (!indicatorView_) {
            indicatorView_ = alloc<UIImageView>();
            indicatorView_->initWithFrame(CGRectZero);
            indicatorView_->setContentMode(UIViewContentMode::Center);
            addSubview(indicatorView_);
        }
        indicatorView_->setImage(indicator_);
    } else if (!chevron_) {
        chevron_ = alloc<UILabel>();
        chevron_->initWithFrame(CGRectZero);
        chevron_->setFont(UIFont::systemFontOfSize(28));
        chevron_->setText("‹");
        addSubview(chevron_);
    }
    label_->setText(title);
    imageView_->setImage(nullptr);
    // Found by its title, or as "Back" when the title is empty.
    setAccessibilityLabel(title.empty() ? "Back" : title);
    refreshColors();
    setNeedsLayout();
}

const std::string& UINavigationButton::title() const {
    return label_->text();
}

// The offered size is ignored. A back button with the chevron and a title 40.3 wide needs 14 +
// 40.3 = 54.3, rounded up to 55. An image widens the button only if it is wider than the text, and
// an explicit item width overrides both.
CGSize UINavigationButton::sizeThatFits(CGSize) const {
    const CGFloat h = platform::uikit::kNavigationBarHeight;
    CGFloat w = 0;
    if (back_) w += indicatorWidth();
    if (!label_->text().empty()) w += label_->intrinsicContentSize().width;
    if (auto item = item_.lock(); item && item->image())
        w = std::max(w, item->image()->size().width);
    if (auto item = item_.lock(); item && item->width() > 0) w = item->width();
    return CGSizeMake(std::ceil(w), h);
}

void UINavigationButton::layoutSubviews() {
    const CGRect b = bounds();
    CGFloat x = 0;
    if (indicatorView_ && back_) {
        indicatorView_->setFrame(CGRectMake(0, 0, indicatorWidth(), b.size.height));
        x = indicatorWidth();
    } else if (chevron_ && back_) {
        const CGSize c = chevron_->intrinsicContentSize();
        chevron_->setFrame(CGRectMake(0, (b.size.height - c.height) / 2 - 2, c.width, c.height));
        x = kChevronWidth;
    }
    const CGSize t = label_->intrinsicContentSize();
    // The label gets what remains after the arrow, and never a negative width when the button is
    // narrower than that.
    label_->setFrame(CGRectMake(x, (b.size.height - t.height) / 2,
                                std::max<CGFloat>(0, std::min(t.width, b.size.width - x)),
                                t.height));
    imageView_->setFrame(b);
}

// Measuring and layout both use this width, so the room reserved for the arrow matches the room it
// gets.
CGFloat UINavigationButton::indicatorWidth() const {
    return indicator_ ? indicator_->size().width : kChevronWidth;
}

void UINavigationButton::tintColorDidChange() {
    refreshColors();
}

void UINavigationButton::setEnabled(bool enabled) {
    UIControl::setEnabled(enabled);
    refreshColors();
}

void UINavigationButton::setHighlighted(bool highlighted) {
    UIControl::setHighlighted(highlighted);
    refreshColors();
}

// colorWithAlphaComponent replaces the alpha rather than multiplying it, so a button both disabled
// and highlighted ends at 0.2.
void UINavigationButton::refreshColors() {
    UIColor color = tintColor();
    if (!isEnabled()) color = color.colorWithAlphaComponent(0.35);
    if (isHighlighted()) color = color.colorWithAlphaComponent(0.2);
    label_->setTextColor(color);
    if (chevron_) chevron_->setTextColor(color);
}

void UINavigationButton::tapped() {
    if (onTap_) {
        // The handler may pop and rebuild the bar, which can release this button and onTap_ with
        // it. The local copy outlives that, and no member is touched after the call.
        const auto tap = onTap_;
        tap();
        return;
    }
    if (auto item = item_.lock()) item->sendAction();
}
