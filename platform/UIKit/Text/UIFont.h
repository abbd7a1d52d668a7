#pragma once
// A font: a value of family, PostScript name, point size, weight and traits.
// Every font resolves to one of the pinned faces of the text engine (Noto
// Sans CJK SC for Latin and CJK text, Noto Color Emoji, DejaVu Sans); the
// metrics come from that face.
//
// fontWithName knows the engine's family names and PostScript names, plus
// the two names the app asks for that the device has and we do not:
// "ArialMT" (sans regular) and "Helvetica-Bold" (sans bold). Such a font
// keeps the name it was asked by (fontName) and reports the family that
// really draws it (familyName). Any other name gives nil.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "CoreGraphics/CGGeometry.h"

typedef struct _PangoFontDescription PangoFontDescription;

using UIFontWeight = double;
inline constexpr UIFontWeight UIFontWeightUltraLight = -0.8;
inline constexpr UIFontWeight UIFontWeightThin = -0.6;
inline constexpr UIFontWeight UIFontWeightLight = -0.4;
inline constexpr UIFontWeight UIFontWeightRegular = 0.0;
inline constexpr UIFontWeight UIFontWeightMedium = 0.23;
inline constexpr UIFontWeight UIFontWeightSemibold = 0.3;
inline constexpr UIFontWeight UIFontWeightBold = 0.4;
inline constexpr UIFontWeight UIFontWeightHeavy = 0.56;
inline constexpr UIFontWeight UIFontWeightBlack = 0.62;

using UIFontDescriptorSymbolicTraits = uint32_t;
inline constexpr UIFontDescriptorSymbolicTraits UIFontDescriptorTraitItalic = 1u << 0;
inline constexpr UIFontDescriptorSymbolicTraits UIFontDescriptorTraitBold = 1u << 1;

class UIFont {
  public:
    static UIFont systemFontOfSize(CGFloat size);
    static UIFont systemFontOfSize(CGFloat size, UIFontWeight weight);
    static UIFont boldSystemFontOfSize(CGFloat size);
    // nil (empty) for a name the engine does not know.
    static std::optional<UIFont> fontWithName(std::string_view name, CGFloat size);
    // The families fonts can come from, sorted.
    static std::vector<std::string> familyNames();

    // The font a label uses unless told otherwise: the system font at 17.
    static UIFont defaultLabelFont() { return systemFontOfSize(17); }

    CGFloat pointSize() const { return pointSize_; }
    const std::string& fontName() const { return postScriptName_; }
    const std::string& familyName() const { return family_; }
    UIFontWeight weight() const { return weight_; }
    UIFontDescriptorSymbolicTraits traits() const { return traits_; }

    // Vertical metrics in points. The descender is negative; lineHeight is
    // ascender - descender + leading.
    CGFloat ascender() const;
    CGFloat descender() const;
    CGFloat leading() const;
    CGFloat lineHeight() const;
    CGFloat capHeight() const;
    CGFloat xHeight() const;

    UIFont fontWithSize(CGFloat size) const;

    bool operator==(const UIFont&) const = default;

  private:
    UIFont(std::string family, std::string postScriptName, CGFloat size, UIFontWeight weight,
           UIFontDescriptorSymbolicTraits traits);

    std::string family_;
    std::string postScriptName_;
    CGFloat pointSize_ = 12;
    UIFontWeight weight_ = UIFontWeightRegular;
    UIFontDescriptorSymbolicTraits traits_ = 0;
};

namespace platform::detail {
// A new Pango description of `font` (absolute size in points); the caller
// frees it with pango_font_description_free.
PangoFontDescription* newPangoFontDescription(const UIFont& font);
}  // namespace platform::detail
