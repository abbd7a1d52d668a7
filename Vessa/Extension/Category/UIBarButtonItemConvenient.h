#pragma once
// Bar button items around a custom button: one from three image names, the
// other from an appearance dictionary (size, titles, fonts, per-state title
// and background colours, corner radius).
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "UIKit/Text/UIFont.h"
#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UIButton.h"

// The keys of the appearance dictionary.
inline constexpr std::string_view BarItemSize = "BarItemSize";
inline constexpr std::string_view BarItemTitleNormal = "BarItemTitleNormal";
inline constexpr std::string_view BarItemTitleHighlighted = "BarItemTitleHighlighted";
inline constexpr std::string_view BarItemTitleDisabled = "BarItemTitleDisabled";
inline constexpr std::string_view BarItemTitleFont = "BarItemTitleFont";
inline constexpr std::string_view BarItemTitleColorNormal = "BarItemTitleColorNormal";
inline constexpr std::string_view BarItemTitleColorHighlighted = "BarItemTitleColorHighlighted";
inline constexpr std::string_view BarItemTitleColorDisabled = "BarItemTitleColorDisabled";
inline constexpr std::string_view BarItemBgColorNormal = "BarItemBgColorNormal";
inline constexpr std::string_view BarItemBgColorHighlighted = "BarItemBgColorHighlighted";
inline constexpr std::string_view BarItemBgColorDisabled = "BarItemBgColorDisabled";
inline constexpr std::string_view BarItemCornerRadius = "BarItemCornerRadius";

// A value of the dictionary: the item size, a text (title or colour
// pattern), a font, a colour, or a number (the corner radius).
using BarItemAppearanceValue = std::variant<CGSize, std::string, UIFont, UIColor, double>;
using BarItemAppearance = std::map<std::string, BarItemAppearanceValue, std::less<>>;

namespace vsa::detail {
Ref<UIButton> barButtonWithIcons(const std::string& icon, const std::string& highIcon,
                                 const std::string& disabledIcon);
// Asserts the caller's contract (dictionary, size, normal title) and the
// colour values' types; a colour of the wrong type leaves its state alone.
Ref<UIButton> barButtonWithAppearance(const std::optional<BarItemAppearance>& appearance);
Ref<UIBarButtonItem> barItemWithCustomView(const Ref<UIButton>& button);
}  // namespace vsa::detail

// A bar item whose custom view is a custom button with the three named
// images as its normal, highlighted and disabled backgrounds, sized to the
// normal one (zero when it is missing), sending `action` on touch-up-inside.
template <class T, class A>
Ref<UIBarButtonItem> itemWithIcon(const std::string& icon, const std::string& highIcon,
                                  const std::string& disabledIcon, const Ref<T>& target,
                                  void (T::*action)(A*)) {
    auto button = vsa::detail::barButtonWithIcons(icon, highIcon, disabledIcon);
    button->addTarget(target, action, UIControlEvents::TouchUpInside);
    return vsa::detail::barItemWithCustomView(button);
}

// A bar item whose custom view is a custom button styled by `appearance`.
template <class T, class A>
Ref<UIBarButtonItem> itemWithAppearance(const std::optional<BarItemAppearance>& appearance,
                                        const Ref<T>& target, void (T::*action)(A*)) {
    auto button = vsa::detail::barButtonWithAppearance(appearance);
    button->addTarget(target, action, UIControlEvents::TouchUpInside);
    return vsa::detail::barItemWithCustomView(button);
}
