/*
 * Lays out a row of buttons, one per tab bar item, and keeps each in step with its item and with
 * the bar's selection. setItems builds the buttons and gives each item a change handler that leads
 * back to refreshButtons; that marks the selected button and has every button reread its title,
 * colours and badge. A tap goes through buttonTapped either to the select handler or, without one,
 * to setSelectedItem. Buttons hold their item weakly and show an empty title and no badge once it
 * is gone.
 */
#include "UIKit/UITabBar.h"

#include <algorithm>
#include <cmath>

#include "Core/MainThreadChecker.h"
#include "UIKit/Text/UIFont.h"
#include "UIKit/UIBarDefaults.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UITabBarItem.h"

#define PF_BAR_MUTATOR(op) \
    if (PF_REQUIRE_MAIN(op)) return

using namespace platform::uikit;

namespace {
// Where an item's image and title sit in the 49 points of the bar.
constexpr CGFloat kImageTop = 6;
constexpr CGFloat kTitleBottomMargin = 3;
// A missing image still leaves room for one.
constexpr CGFloat kDefaultImageSide = 25;

template <class T>
std::optional<T> attribute(const NSAttributes& attributes, const char* name) {
    // The pointer form of any_cast gives null for a value of another type instead of throwing, so
    // a wrongly typed attribute counts as missing.
    if (auto it = attributes.find(name); it != attributes.end())
        if (auto v = std::any_cast<T>(&it->second)) return *v;
    return std::nullopt;
}
}  // namespace

// ---- Badge ----

void UITabBarBadgeView::initWithFrame(CGRect frame) {
    UIView::initWithFrame(frame);
    // With interaction off, a touch on the badge goes to the button under it.
    setUserInteractionEnabled(false);
    setBackgroundColor(badgeColor());
    layer()->setCornerRadius(kBadgeHeight / 2);
    label_ = alloc<UILabel>();
    label_->initWithFrame(CGRectZero);
    label_->setFont(UIFont::systemFontOfSize(kBadgeFontSize));
    label_->setTextColor(UIColor::whiteColor());
    label_->setTextAlignment(NSTextAlignment::Center);
    addSubview(label_);
}

void UITabBarBadgeView::setText(const std::string& text) {
    label_->setText(text);
    setAccessibilityLabel(text);
    setNeedsLayout();
}

CGSize UITabBarBadgeView::sizeThatFits(CGSize) const {
    const CGFloat textWidth = std::ceil(label_->intrinsicContentSize().width);
    // The width never drops below the height, so a short text gets a round badge. Longer text has
    // 5 points on each side: a text 20.3 wide is rounded up to 21 and asks for 31.
    return CGSizeMake(std::max(kBadgeHeight, textWidth + 10), kBadgeHeight);
}

void UITabBarBadgeView::layoutSubviews() {
    label_->setFrame(bounds());
}

// ---- Item button ----

void UITabBarButton::initWithFrame(CGRect frame) {
    UIControl::initWithFrame(frame);
    // drawRect paints just the image, so the bar's background has to show through the rest.
    setOpaque(false);
    label_ = alloc<UILabel>();
    label_->initWithFrame(CGRectZero);
    label_->setTextAlignment(NSTextAlignment::Center);
    addSubview(label_);
}

void UITabBarButton::setItem(const Ref<UITabBarItem>& item) {
    item_ = item;
    refresh();
}

void UITabBarButton::setSelected(bool selected) {
    UIControl::setSelected(selected);
    refresh();
}

// The unselected tint comes from the superview, so a button outside a UITabBar falls back to the
// default colour.
UIColor UITabBarButton::currentTint() const {
    if (isSelected()) return tintColor();
    auto bar = std::dynamic_pointer_cast<UITabBar>(superview());
    return bar && bar->unselectedItemTintColor() ? *bar->unselectedItemTintColor()
                                                 : tabItemUnselectedColor();
}

void UITabBarButton::refresh() {
    const auto item = item_.lock();
    const NSAttributes normal =
        item ? item->titleTextAttributesForState(UIControlState::Normal) : NSAttributes{};
    const NSAttributes selected =
        item ? item->titleTextAttributesForState(UIControlState::Selected) : NSAttributes{};
    const NSAttributes& own = isSelected() ? selected : normal;
    UIFont font = UIFont::systemFontOfSize(kTabItemFontSize);
    // A selected title without a font of its own takes the Normal one before the system font.
    if (auto f = attribute<UIFont>(own, NSFontAttributeName))
        font = *f;
    else if (auto f = attribute<UIFont>(normal, NSFontAttributeName))
        font = *f;
    label_->setFont(font);
    // Unlike the font, a Normal title colour is not carried over to the selected state: without
    // its own colour, a selected title takes the tint.
    label_->setTextColor(
        attribute<UIColor>(own, NSForegroundColorAttributeName).value_or(currentTint()));
    label_->setText(item ? item->title() : std::string());
    setAccessibilityLabel(label_->text());

    // The badge view is made when a value first appears, reused while there is one and removed
    // when it goes.
    const auto& badge = item ? item->badgeValue() : std::nullopt;
    if (badge) {
        if (!badge_) {
            badge_ = alloc<UITabBarBadgeView>();
            badge_->initWithFrame(CGRectZero);
            addSubview(badge_);
        }
        badge_->setText(*badge);
        // Set on every refresh because the view is reused: an item whose badge colour was cleared
        // returns to the default.
        badge_->setBackgroundColor(item->badgeColor().value_or(badgeColor()));
    } else if (badge_) {
        badge_->removeFromSuperview();
        badge_ = nullptr;
    }
    // The image is drawn while the title and badge are placed by layout, so a change of item needs
    // both passes.
    setNeedsDisplay();
    setNeedsLayout();
}

UIImageRef UITabBarButton::displayedImage() const {
    const auto item = item_.lock();
    if (!item) return nullptr;
    if (isSelected() && item->selectedImage()) return item->selectedImage();
    return item->image();
}

CGRect UITabBarButton::imageFrame() const {
    const auto image = displayedImage();
    // The default size also matters without an image, since the badge is placed from this frame.
    const CGSize s = image ? image->size() : CGSizeMake(kDefaultImageSide, kDefaultImageSide);
    return CGRectMake(std::round((bounds().size.width - s.width) / 2), kImageTop, s.width,
                      s.height);
}

void UITabBarButton::layoutSubviews() {
    const CGSize t = label_->intrinsicContentSize();
    // Measured up from the fixed bar height and not from the bounds: with the bar's 49 points, a
    // title 12 high starts at 34.
    label_->setFrame(CGRectMake(0, kTabBarHeight - kTitleBottomMargin - t.height,
                                bounds().size.width, t.height));
    if (badge_) {
        const CGRect image = imageFrame();
        const CGSize s = badge_->sizeThatFits(CGSizeZero);
        // The badge overlaps the image's right edge by 6 points.
        badge_->setFrame(CGRectMake(CGRectGetMaxX(image) - 6, 2, s.width, s.height));
    }
}

void UITabBarButton::drawRect(CGRect) {
    if (const auto image = displayedImage())
        // Always-original images keep their colours; others take the tint.
        image->drawInRect(imageFrame(), currentTint(), true);
}

// ---- Bar ----

void UITabBar::initWithFrame(CGRect frame) {
    UIView::initWithFrame(frame);
    refreshBackground();
}

void UITabBar::setItems(std::vector<Ref<UITabBarItem>> items, bool) {
    PF_BAR_MUTATOR("UITabBar.setItems");
    // The old handlers go before the new ones are set, so an item in both lists ends up with a
    // handler and a dropped item no longer calls this bar.
    for (const auto& old : items_) old->setChangeHandler(nullptr);
    // Null entries must go before the list is stored, as the loops here use each item without a
    // check.
    std::erase(items, nullptr);
    items_ = std::move(items);
    // The bar owns its items and they own the handler, so a strong reference would form a cycle
    // and keep the bar alive.
    Weak<UITabBar> weak = std::static_pointer_cast<UITabBar>(shared_from_this());
    for (const auto& item : items_)
        item->setChangeHandler([weak] {
            if (auto bar = weak.lock()) bar->refreshButtons();
        });
    // A selection that is not in the new list is forgotten; one that is still there survives the
    // change.
    if (auto selected = selectedItem_.lock();
        selected && std::find(items_.begin(), items_.end(), selected) == items_.end())
        selectedItem_.reset();
    rebuild();
}

void UITabBar::setSelectedItem(const Ref<UITabBarItem>& item) {
    PF_BAR_MUTATOR("UITabBar.setSelectedItem");
    // The item is not looked up in the bar: null or an item from elsewhere simply leaves no button
    // selected.
    selectedItem_ = item;
    refreshButtons();
}

void UITabBar::setUnselectedItemTintColor(std::optional<UIColor> color) {
    PF_BAR_MUTATOR("UITabBar.setUnselectedItemTintColor");
    unselectedTint_ = std::move(color);
    refreshButtons();
}

void UITabBar::setBarTintColor(std::optional<UIColor> color) {
    PF_BAR_MUTATOR("UITabBar.setBarTintColor");
    barTintColor_ = std::move(color);
    refreshBackground();
}

void UITabBar::setTranslucent(bool translucent) {
    PF_BAR_MUTATOR("UITabBar.setTranslucent");
    translucent_ = translucent;
    refreshBackground();
}

void UITabBar::refreshBackground() {
    UIColor color = barTintColor_.value_or(defaultBarColor());
    // The factor multiplies the colour's own alpha, so a tint that is already see-through becomes
    // more so.
    if (translucent_) color = color.colorWithAlphaComponent(color.alpha() * kTranslucentBarAlpha);
    setBackgroundColor(color);
    setOpaque(!translucent_);
}

void UITabBar::rebuild() {
    for (const auto& b : buttons_) b->removeFromSuperview();
    buttons_.clear();
    for (const auto& item : items_) {
        auto button = alloc<UITabBarButton>();
        button->initWithFrame(CGRectZero);
        // Added to the bar before setItem, because the refresh it triggers asks the superview for
        // the unselected tint.
        addSubview(button);
        button->setItem(item);
        button->addTarget(std::static_pointer_cast<UITabBar>(shared_from_this()),
                          &UITabBar::buttonTapped, UIControlEvents::TouchUpInside);
        buttons_.push_back(button);
    }
    refreshButtons();
    setNeedsLayout();
}

void UITabBar::refreshButtons() {
    const auto selected = selectedItem_.lock();
    for (const auto& b : buttons_) {
        // Without the first test, a button whose item is gone would match an empty selection, null
        // against null, and show as selected.
        const bool isSelected = b->item() && b->item() == selected;
        // setSelected refreshes the button itself, so each button is refreshed once on either
        // path.
        if (b->isSelected() != isSelected)
            b->setSelected(isSelected);
        else
            b->refresh();
    }
}

void UITabBar::buttonTapped(UITabBarButton* button) {
    if (!button) return;
    const auto item = button->item();
    if (!item || !item->isEnabled()) return;
    if (selectHandler_) {
        // The copy keeps the function alive while it runs, even if it replaces the bar's handler.
        // The bar does not move the selection on this path; that is up to the handler.
        const auto handler = selectHandler_;
        handler(item);
    } else {
        setSelectedItem(item);
    }
}

CGSize UITabBar::sizeThatFits(CGSize size) const {
    return CGSizeMake(size.width, platform::currentScreenPreset().tabBarHeight);
}

void UITabBar::layoutSubviews() {
    // Also keeps the width below from being divided by zero.
    if (buttons_.empty()) return;
    const CGFloat w = bounds().size.width / static_cast<CGFloat>(buttons_.size());
    // Each width is the difference between two rounded edges, so neighbours meet without gaps or
    // overlap. Three buttons in 320 points have edges at 0, 107, 213 and 320, and widths of 107,
    // 106 and 107.
    for (size_t i = 0; i < buttons_.size(); ++i)
        buttons_[i]->setFrame(CGRectMake(
            std::round(w * static_cast<CGFloat>(i)), 0,
            std::round(w * static_cast<CGFloat>(i + 1)) - std::round(w * static_cast<CGFloat>(i)),
            kTabBarHeight));
}
