/*
 * Turns per-state tables of titles, colours and images into what three subviews show. Setters
 * store a value under the state's bits and call updateContent, which resolves the present state
 * through the fallback order, fills the label and image views, places them and reports a changed
 * size. State, tint and superview changes take the same path, while a layout pass only places the
 * parts and checks the size. Values set before initWithFrame has built the parts wait in the
 * tables until it does.
 */
#include "UIKit/UIButton.h"

#include <vector>

#include "Core/MainThreadChecker.h"
#include "UIKit/Image/UIImageEffects.h"
#include "UIKit/UIButtonContentLayout.h"
#include "UIKit/UIScreen.h"

// Returns from the calling void method when the thread check yields true, so it must stand before
// any change to the tables or the base class.
#define PF_BUTTON_MUTATOR(op) \
    if (PF_REQUIRE_MAIN(op)) return

namespace {

constexpr uint64_t bitsOf(UIControlState s) {
    return static_cast<uint64_t>(s);
}
constexpr uint64_t kHighlightedBit = bitsOf(UIControlState::Highlighted);
constexpr uint64_t kDisabledBit = bitsOf(UIControlState::Disabled);
constexpr uint64_t kSelectedBit = bitsOf(UIControlState::Selected);

// The states whose values stand in for `state`, its own first: a selected
// look outlives a press, a disabled one outlives selection, Normal is last.
std::vector<uint64_t> fallbacksOf(uint64_t state) {
    // Highlighted with Selected gives {both, Selected, Normal}; Selected with Disabled gives
    // {both, Selected, Disabled, Normal}; Highlighted alone gives {Highlighted, Normal}.
    // Highlighted is never a fallback for a combined state, so its values show only when it is the
    // whole state.
    std::vector<uint64_t> order{state};
    if ((state & kSelectedBit) && state != kSelectedBit) order.push_back(kSelectedBit);
    if ((state & kDisabledBit) && state != kDisabledBit) order.push_back(kDisabledBit);
    if (state != 0) order.push_back(0);
    return order;
}

// The looks of the two button types. A system button's text and template
// images are its tint; pressed, its content fades to a fifth; disabled, it
// turns grey. A custom button's titles are white until given colours; its
// pressed image is darkened by a third and its disabled image half faded.
constexpr CGFloat kTitleFontSize = 15;
// A factor on the alpha a colour already has, not a replacement: 0.5 becomes 0.1.
constexpr CGFloat kSystemHighlightedAlpha = 0.2;
constexpr CGFloat kHighlightedDarkening = 1.0 / 3.0;
constexpr CGFloat kDisabledImageAlpha = 0.5;
const UIColor kSystemDisabledColor(142.0 / 255.0, 142.0 / 255.0, 147.0 / 255.0, 1);
const UIColor kCustomTitleColor(1, 1, 1, 1);
// An empty button still offers something to tap.
constexpr CGFloat kEmptyButtonSide = 30;

// Scales the colour channels and leaves alpha alone: with an amount of 1/3, white becomes about
// 0.67 grey, equally opaque.
UIColor darker(const UIColor& c, CGFloat amount) {
    CGFloat r = 0, g = 0, b = 0, a = 0;
    c.getRed(&r, &g, &b, &a);
    const CGFloat keep = 1 - amount;
    return UIColor(r * keep, g * keep, b * keep, a);
}

bool isTemplate(const UIImageRef& image) {
    return image && image->renderingMode() == UIImageRenderingMode::AlwaysTemplate;
}

}  // namespace

Ref<UIButton> UIButton::buttonWithType(UIButtonType type) {
    auto button = alloc<UIButton>();
    // The type has to be set before initWithFrame, whose first updateContent already picks colours
    // by it.
    button->type_ = type;
    button->initWithFrame(CGRectZero);
    return button;
}

void UIButton::initWithFrame(CGRect frame) {
    UIControl::initWithFrame(frame);
    // A repeated call only passes the new frame to the base; going on would add a second set of
    // subviews. The label is created last of the three, so its presence means the other two exist
    // as well.
    if (titleLabel_) return;
    backgroundView_ = alloc<UIImageView>();
    backgroundView_->initWithFrame(CGRectZero);
    imageView_ = alloc<UIImageView>();
    imageView_->initWithFrame(CGRectZero);
    titleLabel_ = alloc<UILabel>();
    titleLabel_->initWithFrame(CGRectZero);
    titleLabel_->setFont(UIFont::systemFontOfSize(kTitleFontSize));
    // Long titles keep both their ends.
    titleLabel_->setLineBreakMode(NSLineBreakMode::ByTruncatingMiddle);
    // Back to front: background, image, title.
    addSubview(backgroundView_);
    addSubview(imageView_);
    addSubview(titleLabel_);
    updateContent();
}

// ---- Per-state content ----

template <class T>
const T* UIButton::lookup(const Table<T>& table, UIControlState state, bool* exact) {
    // The result points into the table and stays valid only until that entry is erased. `exact` is
    // written on every path, false when nothing is found, so callers can reuse one variable for
    // several lookups.
    const uint64_t bits = bitsOf(state);
    for (const uint64_t s : fallbacksOf(bits)) {
        if (auto it = table.find(s); it != table.end()) {
            if (exact) *exact = s == bits;
            return &it->second;
        }
    }
    if (exact) *exact = false;
    return nullptr;
}

namespace {
template <class Map, class V>
void store(Map& table, UIControlState state, V value) {
    // An empty optional removes the state's entry and lets the fallbacks show again. An empty
    // string is still a value: setting "" for Selected blanks the title while selected instead of
    // showing the Normal one.
    if (value)
        table[bitsOf(state)] = std::move(*value);
    else
        table.erase(bitsOf(state));
}
}  // namespace

void UIButton::setTitle(std::optional<std::string> title, UIControlState state) {
    PF_BUTTON_MUTATOR("UIButton.setTitle");
    store(titles_, state, std::move(title));
    updateContent();
}

std::optional<std::string> UIButton::titleForState(UIControlState state) const {
    const std::string* title = lookup(titles_, state);
    return title ? std::optional<std::string>(*title) : std::nullopt;
}

void UIButton::setAttributedTitle(std::optional<NSAttributedString> title, UIControlState state) {
    PF_BUTTON_MUTATOR("UIButton.setAttributedTitle");
    store(attributedTitles_, state, std::move(title));
    updateContent();
}

std::optional<NSAttributedString> UIButton::attributedTitleForState(UIControlState state) const {
    const NSAttributedString* title = lookup(attributedTitles_, state);
    return title ? std::optional<NSAttributedString>(*title) : std::nullopt;
}

void UIButton::setTitleColor(std::optional<UIColor> color, UIControlState state) {
    PF_BUTTON_MUTATOR("UIButton.setTitleColor");
    store(titleColors_, state, std::move(color));
    updateContent();
}

UIColor UIButton::titleColorForState(UIControlState state) const {
    const uint64_t bits = bitsOf(state);
    const bool system = type_ == UIButtonType::System;
    std::optional<UIColor> color;
    bool exact = false;
    // Walks the fallbacks itself instead of using lookup, because the grey has to step in just
    // before Normal. A disabled system button thus shows a colour set for Disabled, but ignores
    // one set for Normal.
    for (const uint64_t s : fallbacksOf(bits)) {
        // A system button's grey wins over its normal colour when disabled.
        if (s == 0 && system && (bits & kDisabledBit)) {
            color = kSystemDisabledColor;
            break;
        }
        if (auto it = titleColors_.find(s); it != titleColors_.end()) {
            color = it->second;
            exact = s == bits;
            break;
        }
    }
    if (!color) color = system ? tintColor() : kCustomTitleColor;
    // Fades any colour that was not set for precisely this state, borrowed ones included: pressed
    // while selected, a colour set for Selected is faded, whereas one set for the combined state
    // is shown as given.
    if (system && (bits & kHighlightedBit) && !exact)
        color = color->colorWithAlphaComponent(color->alpha() * kSystemHighlightedAlpha);
    return *color;
}

void UIButton::setImage(UIImageRef image, UIControlState state) {
    PF_BUTTON_MUTATOR("UIButton.setImage");
    // A null image is turned into an empty optional so that the entry is erased; a stored null
    // would be found by lookup and hide the Normal image.
    store(images_, state, image ? std::optional<UIImageRef>(std::move(image)) : std::nullopt);
    updateContent();
}

UIImageRef UIButton::imageForState(UIControlState state) const {
    const UIImageRef* image = lookup(images_, state);
    return image ? *image : nullptr;
}

void UIButton::setBackgroundImage(UIImageRef image, UIControlState state) {
    PF_BUTTON_MUTATOR("UIButton.setBackgroundImage");
    store(backgroundImages_, state,
          image ? std::optional<UIImageRef>(std::move(image)) : std::nullopt);
    updateContent();
}

UIImageRef UIButton::backgroundImageForState(UIControlState state) const {
    const UIImageRef* image = lookup(backgroundImages_, state);
    return image ? *image : nullptr;
}

// ---- Insets and adjustments ----

void UIButton::setContentEdgeInsets(UIEdgeInsets insets) {
    PF_BUTTON_MUTATOR("UIButton.setContentEdgeInsets");
    // These insets change the size the button asks for as well as the placing, and updateContent
    // takes care of both.
    contentEdgeInsets_ = insets;
    updateContent();
}

void UIButton::setImageEdgeInsets(UIEdgeInsets insets) {
    PF_BUTTON_MUTATOR("UIButton.setImageEdgeInsets");
    imageEdgeInsets_ = insets;
    updateContent();
}

void UIButton::setTitleEdgeInsets(UIEdgeInsets insets) {
    PF_BUTTON_MUTATOR("UIButton.setTitleEdgeInsets");
    titleEdgeInsets_ = insets;
    updateContent();
}

void UIButton::setAdjustsImageWhenHighlighted(bool adjusts) {
    PF_BUTTON_MUTATOR("UIButton.setAdjustsImageWhenHighlighted");
    adjustsImageWhenHighlighted_ = adjusts;
    updateContent();
}

void UIButton::setAdjustsImageWhenDisabled(bool adjusts) {
    PF_BUTTON_MUTATOR("UIButton.setAdjustsImageWhenDisabled");
    adjustsImageWhenDisabled_ = adjusts;
    updateContent();
}

// ---- State ----

void UIButton::setEnabled(bool enabled) {
    PF_BUTTON_MUTATOR("UIButton.setEnabled");
    // The base class goes first, because updateContent reads state() and would otherwise show the
    // content of the old state.
    UIControl::setEnabled(enabled);
    updateContent();
}

void UIButton::setSelected(bool selected) {
    PF_BUTTON_MUTATOR("UIButton.setSelected");
    UIControl::setSelected(selected);
    updateContent();
}

void UIButton::setHighlighted(bool highlighted) {
    PF_BUTTON_MUTATOR("UIButton.setHighlighted");
    UIControl::setHighlighted(highlighted);
    updateContent();
}

void UIButton::tintColorDidChange() {
    updateContent();
}

void UIButton::didMoveToSuperview() {
    // The inherited tint may differ under the new superview.
    updateContent();
}

// ---- Appearance ----

UIImageRef UIButton::adjustedImage(const UIImageRef& image, bool exact, bool foreground) const {
    // The conversion to a template comes before the check of `exact`, so even an image set for
    // precisely this state takes the tint on a system button. AlwaysOriginal images and
    // backgrounds go on to the fading below.
    const bool system = type_ == UIButtonType::System;
    // A system button shows its images (not its background) in its tint
    // unless they insist on their own colours.
    if (system && foreground && image && image->renderingMode() == UIImageRenderingMode::Automatic)
        return image->imageWithRenderingMode(UIImageRenderingMode::AlwaysTemplate);
    // A template's adjustments go through its tint (imageTint).
    if (!image || exact || isTemplate(image)) return image;
    // A press takes precedence over being disabled: in both states at once, a custom button with
    // adjustsImageWhenHighlighted off returns its image unchanged, with no disabled fade.
    if (isHighlighted()) {
        if (system) return platform::detail::imageByFading(image, kSystemHighlightedAlpha);
        if (adjustsImageWhenHighlighted_)
            return platform::detail::imageByDarkening(image, kHighlightedDarkening);
    } else if (!isEnabled() && (system || adjustsImageWhenDisabled_)) {
        // A system button fades here whatever adjustsImageWhenDisabled says; the flag matters only
        // for custom ones.
        return platform::detail::imageByFading(image, kDisabledImageAlpha);
    }
    return image;
}

// Mirrors the branches of adjustedImage for templates, so a change to one usually needs the same
// change in the other. An image set for precisely this state gets no special tint. Pressed on a
// custom button, a tint of (0.3, 0.6, 0.9) becomes (0.2, 0.4, 0.6).
std::optional<UIColor> UIButton::imageTint() const {
    bool exact = false;
    lookup(images_, state(), &exact);
    if (exact) return std::nullopt;
    const bool system = type_ == UIButtonType::System;
    const UIColor tint = tintColor();
    if (isHighlighted()) {
        if (system) return tint.colorWithAlphaComponent(tint.alpha() * kSystemHighlightedAlpha);
        if (adjustsImageWhenHighlighted_) return darker(tint, kHighlightedDarkening);
    } else if (!isEnabled()) {
        if (system) return kSystemDisabledColor;
        if (adjustsImageWhenDisabled_)
            return tint.colorWithAlphaComponent(tint.alpha() * kDisabledImageAlpha);
    }
    return std::nullopt;
}

void UIButton::updateContent() {
    // Setters and tint or superview changes may come before initWithFrame has made the parts; its
    // closing call here then applies what was stored.
    if (!titleLabel_) return;
    const UIControlState now = state();
    if (auto attributed = attributedTitleForState(now))
        titleLabel_->setAttributedText(std::move(attributed));
    else
        titleLabel_->setText(titleForState(now).value_or(std::string()));
    titleLabel_->setTextColor(titleColorForState(now));

    bool exact = false;
    const UIImageRef* image = lookup(images_, now, &exact);
    imageView_->setTintColor(imageTint());
    imageView_->setImage(image ? adjustedImage(*image, exact, true) : nullptr);
    const UIImageRef* background = lookup(backgroundImages_, now, &exact);
    backgroundView_->setImage(background ? adjustedImage(*background, exact, false) : nullptr);

    // Has to follow the assignments above, since the natural sizes are measured from the label and
    // image view themselves.
    placeContent();
    contentSizeMayHaveChanged();
}

CGSize UIButton::titleNaturalSize() const {
    return titleLabel_ ? titleLabel_->sizeThatFits(CGSizeZero) : CGSizeZero;
}

CGSize UIButton::imageNaturalSize() const {
    // Measures the image on show, after fallback and adjustment, not the table entry.
    return imageView_ && imageView_->image() ? imageView_->image()->size() : CGSizeZero;
}

void UIButton::placeContent() {
    platform::detail::ButtonContentInput in;
    in.bounds = bounds();
    in.contentInsets = contentEdgeInsets_;
    in.imageInsets = imageEdgeInsets_;
    in.titleInsets = titleEdgeInsets_;
    in.imageSize = imageNaturalSize();
    in.titleSize = titleNaturalSize();
    in.horizontal = contentHorizontalAlignment();
    in.vertical = contentVerticalAlignment();
    in.scale = UIScreen::mainScreen()->scale();
    const auto frames = platform::detail::layoutButtonContent(in);
    // The background fills the whole bounds; only the image and title frames depend on the insets
    // and alignments.
    backgroundView_->setFrame(bounds());
    imageView_->setFrame(frames.image);
    titleLabel_->setFrame(frames.title);
}

void UIButton::layoutSubviews() {
    // Catches what no setter here sees: new bounds, or a font set directly on titleLabel, which
    // alters the title's size.
    placeContent();
    contentSizeMayHaveChanged();
}

void UIButton::contentSizeMayHaveChanged() {
    const CGSize size = intrinsicContentSize();
    // Without this comparison every layout pass would invalidate the size again. The first call
    // has nothing to compare with and always reports.
    if (reportedSize_ && reportedSize_->width == size.width && reportedSize_->height == size.height)
        return;
    // Stored before invalidating, so a nested call finds the same size and stops.
    reportedSize_ = size;
    invalidateIntrinsicContentSize();
}

// ---- Sizing ----

CGSize UIButton::sizeThatFits(CGSize) const {
    const CGSize image = imageNaturalSize();
    const CGSize title = titleNaturalSize();
    CGSize content = CGSizeMake(image.width + title.width, std::max(image.height, title.height));
    if (content.width <= 0 && content.height <= 0)
        content = CGSizeMake(kEmptyButtonSide, kEmptyButtonSide);
    return CGSizeMake(content.width + contentEdgeInsets_.left + contentEdgeInsets_.right,
                      content.height + contentEdgeInsets_.top + contentEdgeInsets_.bottom);
}

CGSize UIButton::intrinsicContentSize() const {
    return sizeThatFits(CGSizeZero);
}
