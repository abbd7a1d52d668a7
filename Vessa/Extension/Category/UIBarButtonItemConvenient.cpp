/*
 * Builds the buttons behind the bar items in stages, so that the header's templates can attach the
 * typed target and action in between: a builder returns a button without an action, the template
 * adds it, and barItemWithCustomView wraps the result. The appearance path looks each key up
 * through find and uses a value only when it holds the expected alternative; colours go through
 * colourOf, which also takes text. Breaches of contract go to the assertion handler, and the code
 * after each report still copes with the missing value in case the handler returns.
 */
#include "Vessa/Extension/Category/UIBarButtonItemConvenient.h"

#include "Core/NSAssertionHandler.h"
#include "UIKit/Image/UIImage.h"
#include "ui/Category/UIColorHex.h"
#include "ui/Image/UIImageExtensions.h"

// The caller-contract check, with the condition as the caller knows it.
#define BAR_ITEM_REQUIRE(ok, what)                                           \
    do {                                                                     \
        if (!(ok))                                                           \
            ::NSAssertionHandler::current().handleFailure(                   \
                "itemWithAppearance:target:action:", __FILE__, __LINE__,     \
                std::string("Invalid parameter not satisfying: ") + (what)); \
    } while (0)

namespace vsa::detail {

namespace {

// The map's std::less<> comparator allows the lookup by string_view without building a
// std::string. The result points into the caller's dictionary and must not outlive it; null means
// the key is absent.
const BarItemAppearanceValue* find(const BarItemAppearance& appearance, std::string_view key) {
    const auto it = appearance.find(key);
    return it == appearance.end() ? nullptr : &it->second;
}

// A string through the HTML-pattern parser, a colour unchanged; anything
// else breaks the caller's contract and gives nothing.
std::optional<UIColor> colourOf(const BarItemAppearance& appearance, std::string_view key) {
    const auto* value = find(appearance, key);
    // An absent colour is no breach of contract, so it gives nothing without a report.
    if (!value) return std::nullopt;
    if (const auto* text = std::get_if<std::string>(value)) return colorWithHTMLPattern(*text);
    if (const auto* colour = std::get_if<UIColor>(value)) return *colour;
    ::NSAssertionHandler::current().handleFailure(
        "itemWithAppearance:target:action:", __FILE__, __LINE__,
        std::string(key) + "的对象类型不对, 必须是 NSString 或 UIColor ");
    return std::nullopt;
}

}  // namespace

Ref<UIButton> barButtonWithIcons(const std::string& icon, const std::string& highIcon,
                                 const std::string& disabledIcon) {
    auto button = UIButton::buttonWithType(UIButtonType::Custom);
    button->setBackgroundImage(UIImage::imageNamed(icon), UIControlState::Normal);
    button->setBackgroundImage(UIImage::imageNamed(highIcon), UIControlState::Highlighted);
    button->setBackgroundImage(UIImage::imageNamed(disabledIcon), UIControlState::Disabled);
    // Read back from the button, so the normal image must be set first; a new button is in the
    // normal state. An image of 24 by 30 points gives the frame (0, 0, 24, 30).
    const auto normal = button->currentBackgroundImage();
    button->setFrame(
        CGRectMake(0, 0, normal ? normal->size().width : 0, normal ? normal->size().height : 0));
    return button;
}

Ref<UIButton> barButtonWithAppearance(const std::optional<BarItemAppearance>& appearance) {
    BAR_ITEM_REQUIRE(appearance, "appearance");
    auto button = UIButton::buttonWithType(UIButtonType::Custom);
    // Needed when the handler returns: the dereference below requires a dictionary, so without one
    // the caller gets an unstyled button.
    if (!appearance) return button;
    const auto& a = *appearance;
    BAR_ITEM_REQUIRE(find(a, BarItemSize), "[appearance objectForKey:BarItemSize]");
    BAR_ITEM_REQUIRE(find(a, BarItemTitleNormal), "[appearance objectForKey:BarItemTitleNormal]");

    // Stays zero when the value is not a CGSize. The background images further down are made in
    // this size too.
    CGSize size = CGSizeZero;
    if (const auto* v = find(a, BarItemSize); v && std::holds_alternative<CGSize>(*v))
        size = std::get<CGSize>(*v);
    button->setBounds(CGRectMake(0, 0, size.width, size.height));

    const std::pair<std::string_view, UIControlState> titles[] = {
        {BarItemTitleNormal, UIControlState::Normal},
        {BarItemTitleHighlighted, UIControlState::Highlighted},
        {BarItemTitleDisabled, UIControlState::Disabled},
    };
    // A state without a text is left unset, and UIButton then shows the normal title for it.
    for (const auto& [key, state] : titles)
        if (const auto* v = find(a, key); v && std::holds_alternative<std::string>(*v))
            button->setTitle(std::get<std::string>(*v), state);

    if (const auto* v = find(a, BarItemTitleFont); v && std::holds_alternative<UIFont>(*v))
        button->titleLabel()->setFont(std::get<UIFont>(*v));

    const std::pair<std::string_view, UIControlState> titleColours[] = {
        {BarItemTitleColorNormal, UIControlState::Normal},
        {BarItemTitleColorHighlighted, UIControlState::Highlighted},
        {BarItemTitleColorDisabled, UIControlState::Disabled},
    };
    for (const auto& [key, state] : titleColours)
        if (const auto colour = colourOf(a, key)) button->setTitleColor(*colour, state);

    const std::pair<std::string_view, UIControlState> backgrounds[] = {
        {BarItemBgColorNormal, UIControlState::Normal},
        {BarItemBgColorHighlighted, UIControlState::Highlighted},
        {BarItemBgColorDisabled, UIControlState::Disabled},
    };
    // UIButton has background images per state but no background colours, so each colour is turned
    // into an image of the item's size.
    for (const auto& [key, state] : backgrounds)
        if (const auto colour = colourOf(a, key))
            button->setBackgroundImage(imageWithColor(*colour, size), state);

    // The radius alone does not cut off the background image, which is drawn in a subview;
    // clipping makes the rounded corners visible.
    if (const auto* v = find(a, BarItemCornerRadius); v && std::holds_alternative<double>(*v)) {
        button->layer()->setCornerRadius(float(std::get<double>(*v)));
        button->setClipsToBounds(true);
    }
    return button;
}

// An item with a custom view does not send its own action, so the button has to carry the target
// and action itself.
Ref<UIBarButtonItem> barItemWithCustomView(const Ref<UIButton>& button) {
    auto item = alloc<UIBarButtonItem>();
    item->initWithCustomView(button);
    return item;
}

}  // namespace vsa::detail
