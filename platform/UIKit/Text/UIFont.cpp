/*
 * Turns font requests (a system weight or a name) into UIFont values and answers for their
 * vertical metrics. Weights are snapped to a nine-step scale, fontconfig picks the face for the
 * system font and for family names, and the results are kept in process-wide tables. Metrics are
 * read through HarfBuzz from the face Pango loads, stored per point of size, and multiplied by the
 * font's size on each request. Work on fontconfig and Pango objects that belong to the text engine
 * is done under the engine's lock, while the caches here have mutexes of their own that are not
 * held during that work.
 */
#include "UIKit/Text/UIFont.h"

#include <fontconfig/fontconfig.h>
#include <hb-ot.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <mutex>

#include "CoreText/TextEngine.h"
#include "Foundation/NSAttributedString.h"

namespace {

using platform::detail::TextEngine;

// The faces the system font and its aliases come from.
constexpr const char* kSystemFamily = "Noto Sans CJK SC";

// One step of the scale, pairing the UIKit weight with the OpenType number that both fontconfig
// and Pango are given.
struct WeightStep {
    UIFontWeight weight;
    int openType;  // 100 … 900
};
// Index 3 must stay Regular: both lookups below start from it, which makes it the answer for ties
// and for input that is not a number.
constexpr std::array<WeightStep, 9> kWeights{{{UIFontWeightUltraLight, 100},
                                              {UIFontWeightThin, 200},
                                              {UIFontWeightLight, 300},
                                              {UIFontWeightRegular, 400},
                                              {UIFontWeightMedium, 500},
                                              {UIFontWeightSemibold, 600},
                                              {UIFontWeightBold, 700},
                                              {UIFontWeightHeavy, 800},
                                              {UIFontWeightBlack, 900}}};

// The nearest step of the scale.
int openTypeWeight(UIFontWeight weight) {
    // A step replaces the best only when strictly nearer. For 0.25, Medium (0.23) is 0.02 away and
    // Semibold (0.3) is 0.05 away, so the result is 500. NaN fails each comparison and leaves 400.
    const WeightStep* best = &kWeights[3];
    for (const auto& step : kWeights) {
        if (std::abs(step.weight - weight) < std::abs(best->weight - weight)) best = &step;
    }
    return best->openType;
}

// The reverse lookup, for weights read from font files, which need not sit on a step. 350 is as
// far from 300 as from 400 and stays Regular, since Regular is the starting point.
UIFontWeight uiWeight(int openType) {
    const WeightStep* best = &kWeights[3];
    for (const auto& step : kWeights) {
        if (std::abs(step.openType - openType) < std::abs(best->openType - openType)) best = &step;
    }
    return best->weight;
}

// What a lookup yields before a size is known. The field order matters, as the code below fills it
// by position.
struct Face {
    std::string family;
    std::string postScriptName;
    UIFontWeight weight = UIFontWeightRegular;
    bool italic = false;
};

// Copies the string out, because fontconfig keeps ownership of the value and it dies with the
// pattern. A missing property gives an empty string.
std::string fcString(FcPattern* p, const char* object, int index = 0) {
    FcChar8* value = nullptr;
    if (FcPatternGetString(p, object, index, &value) != FcResultMatch || !value) return {};
    return reinterpret_cast<const char*>(value);
}

// The face fontconfig picks for a family, weight and slant.
Face matchFace(const std::string& family, int openType, bool italic) {
    // namedFaces calls this with the engine's lock already held, so that lock has to be one the
    // same thread can take again.
    auto& engine = TextEngine::shared();
    std::lock_guard lock(engine.lock());
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    // Fontconfig counts weight on its own scale, so the OpenType number is converted: 400 becomes
    // FC_WEIGHT_REGULAR.
    FcPatternAddDouble(pattern, FC_WEIGHT, FcWeightFromOpenTypeDouble(openType));
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    // Both substitutions must come before the match: the first applies the configuration's rules,
    // the second fills in properties still unset.
    FcConfigSubstitute(engine.config(), pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(engine.config(), pattern, &result);
    FcPatternDestroy(pattern);
    // With no match, the requested family stands in for both names. With one, only the names are
    // replaced; weight and italic remain those asked for.
    Face face{family, family, uiWeight(openType), italic};
    if (match) {
        face.family = fcString(match, FC_FAMILY);
        face.postScriptName = fcString(match, FC_POSTSCRIPT_NAME);
        FcPatternDestroy(match);
    }
    return face;
}

// Every name fontWithName answers to: the engine's family names (their
// regular upright face) and PostScript names (that face).
const std::map<std::string, Face, std::less<>>& namedFaces() {
    // Built on the first call and read-only afterwards, so the reference can be used without a
    // lock. The transparent comparator lets a string_view be looked up without making a string.
    static const auto faces = [] {
        std::map<std::string, Face, std::less<>> out;
        auto& engine = TextEngine::shared();
        std::lock_guard lock(engine.lock());
        // An empty pattern matches every font in the configuration; the object set limits which
        // properties are returned.
        FcPattern* all = FcPatternCreate();
        FcObjectSet* objects =
            FcObjectSetBuild(FC_FAMILY, FC_POSTSCRIPT_NAME, FC_WEIGHT, FC_SLANT, nullptr);
        FcFontSet* set = FcFontList(engine.config(), all, objects);
        for (int i = 0; set && i < set->nfont; ++i) {
            FcPattern* font = set->fonts[i];
            // The defaults here and for the slant survive when the font does not state the
            // property.
            double fcWeight = FC_WEIGHT_REGULAR;
            FcPatternGetDouble(font, FC_WEIGHT, 0, &fcWeight);
            int slant = FC_SLANT_ROMAN;
            FcPatternGetInteger(font, FC_SLANT, 0, &slant);
            Face face{fcString(font, FC_FAMILY), fcString(font, FC_POSTSCRIPT_NAME),
                      uiWeight(static_cast<int>(FcWeightToOpenTypeDouble(fcWeight))),
                      slant != FC_SLANT_ROMAN};
            // emplace keeps the first face listed under a PostScript name; later ones with the
            // same name are dropped.
            if (!face.postScriptName.empty()) out.emplace(face.postScriptName, face);
        }
        if (set) FcFontSetDestroy(set);
        FcObjectSetDestroy(objects);
        FcPatternDestroy(all);
        // Family names: the face fontconfig gives for the plain family.
        std::vector<std::string> families;
        // Gathered into a separate list first, so the map does not grow while it is being walked.
        // A family with several faces appears several times, and the count check below skips the
        // repeats.
        for (const auto& [name, face] : out) families.push_back(face.family);
        for (const auto& family : families) {
            if (!out.count(family)) out.emplace(family, matchFace(family, 400, false));
        }
        return out;
    }();
    return faces;
}

// Fractions of the em, positive above the baseline, so the descender is normally negative.
struct Metrics {
    // Per point of size.
    double ascender = 0, descender = 0, leading = 0, capHeight = 0, xHeight = 0;
};

// Metrics of the face behind `font`, measured once per face at a large size
// (unhinted metrics scale linearly).
Metrics faceMetrics(const UIFont& font) {
    constexpr double kReference = 1000;
    static std::mutex cacheMutex;
    static std::map<std::string, Metrics> cache;
    // Size is left out because the stored values do not depend on it. The PostScript name is left
    // out because the Pango description does not use it either, so an alias shares the entry of
    // the face that draws it, such as "Noto Sans CJK SC|400|0".
    const std::string key = font.familyName() + "|" +
                            std::to_string(openTypeWeight(font.weight())) + "|" +
                            std::to_string(font.traits() & UIFontDescriptorTraitItalic);
    {
        std::lock_guard lock(cacheMutex);
        if (auto it = cache.find(key); it != cache.end()) return it->second;
    }
    // The cache mutex is free during measuring, so two threads may both measure a face; they get
    // the same numbers and emplace keeps the first. If no font loads, the metrics stay zero.
    Metrics m;
    {
        auto& engine = TextEngine::shared();
        std::lock_guard lock(engine.lock());
        PangoFontDescription* desc =
            platform::detail::newPangoFontDescription(font.fontWithSize(kReference));
        PangoFont* pf = pango_font_map_load_font(engine.fontMap(), engine.context(), desc);
        pango_font_description_free(desc);
        if (pf) {
            // Read from the face in its own units, as Pango's line boxes are:
            // a bitmap face's strike scaling never shows in them.
            hb_face_t* face = hb_font_get_face(pango_font_get_hb_font(pf));
            // A newly created HarfBuzz font is scaled to the face's units per em, so dividing by
            // upem gives values per point. With 1000 units, an ascender of 880 becomes 0.88, which
            // is 14.96 at 17 points.
            hb_font_t* unscaled = hb_font_create(face);
            const double upem = hb_face_get_upem(face);
            hb_font_extents_t extents{};
            hb_font_get_h_extents(unscaled, &extents);
            m.ascender = extents.ascender / upem;
            m.descender = extents.descender / upem;
            // A negative line gap counts as no leading, so it cannot shrink the line height.
            m.leading = std::max(0, extents.line_gap) / upem;
            auto fromTable = [&](hb_ot_metrics_tag_t tag, hb_codepoint_t probe) {
                hb_position_t value = 0;
                if (hb_ot_metrics_get_position(unscaled, tag, &value) && value > 0)
                    return value / upem;
                // Older faces leave the OS/2 field out: measure the glyph.
                hb_codepoint_t glyph = 0;
                hb_glyph_extents_t box{};
                if (hb_font_get_nominal_glyph(unscaled, probe, &glyph) &&
                    hb_font_get_glyph_extents(unscaled, glyph, &box))
                    return box.y_bearing / upem;
                // Neither the table nor the probe glyph had an answer.
                return 0.0;
            };
            m.capHeight = fromTable(HB_OT_METRICS_TAG_CAP_HEIGHT, 'H');
            m.xHeight = fromTable(HB_OT_METRICS_TAG_X_HEIGHT, 'x');
            hb_font_destroy(unscaled);
            g_object_unref(pf);
        }
    }
    std::lock_guard lock(cacheMutex);
    cache.emplace(key, m);
    return m;
}

// Called from the constructor, so the registration is done before there is a font to store as an
// attribute value.
void registerAttributeEquality() {
    static std::once_flag once;
    std::call_once(once, [] { NSRegisterAttributeValueEquality<UIFont>(); });
}

}  // namespace

UIFont::UIFont(std::string family, std::string postScriptName, CGFloat size, UIFontWeight weight,
               UIFontDescriptorSymbolicTraits traits)
    : family_(std::move(family)),
      postScriptName_(std::move(postScriptName)),
      pointSize_(size),
      weight_(weight),
      traits_(traits) {
    registerAttributeEquality();
}

UIFont UIFont::systemFontOfSize(CGFloat size) {
    return systemFontOfSize(size, UIFontWeightRegular);
}

UIFont UIFont::systemFontOfSize(CGFloat size, UIFontWeight weight) {
    const int openType = openTypeWeight(weight);
    // Labels ask for system fonts all the time: match each weight once.
    static std::mutex mutex;
    // Keyed by the rounded weight, so it holds at most nine faces however many different weights
    // are asked for.
    static std::map<int, Face> faces;
    std::optional<Face> cached;
    {
        std::lock_guard lock(mutex);
        if (auto it = faces.find(openType); it != faces.end()) cached = it->second;
    }
    // Matched outside the cache's lock: the engine's lock may be held by a
    // caller already, and the two are never taken in the other order.
    const Face face = cached ? *cached : matchFace(kSystemFamily, openType, false);
    // Another thread may have stored the same weight in the meantime; emplace then leaves that
    // entry alone.
    if (!cached) {
        std::lock_guard lock(mutex);
        faces.emplace(openType, face);
    }
    // The font keeps the weight as asked, while the face and the bold trait follow the rounded
    // step. A weight of 0.25 draws with the 500 face and has no bold trait; 0.3 rounds to 600 and
    // has it.
    return UIFont(face.family, face.postScriptName, size, weight,
                  openType >= 600 ? UIFontDescriptorTraitBold : 0);
}

UIFont UIFont::boldSystemFontOfSize(CGFloat size) {
    return systemFontOfSize(size, UIFontWeightBold);
}

std::optional<UIFont> UIFont::fontWithName(std::string_view name, CGFloat size) {
    // Checked before the table, so these two names always lead to the system face. Only the
    // reported name changes afterwards; the family stays the matched one, and metrics and drawing
    // go by the family.
    if (name == "ArialMT" || name == "Helvetica-Bold") {
        UIFont font =
            systemFontOfSize(size, name == "ArialMT" ? UIFontWeightRegular : UIFontWeightBold);
        font.postScriptName_ = std::string(name);
        return font;
    }
    const auto& faces = namedFaces();
    auto it = faces.find(name);
    if (it == faces.end()) return std::nullopt;
    const Face& face = it->second;
    UIFontDescriptorSymbolicTraits traits = 0;
    if (face.italic) traits |= UIFontDescriptorTraitItalic;
    if (openTypeWeight(face.weight) >= 600) traits |= UIFontDescriptorTraitBold;
    return UIFont(face.family, face.postScriptName, size, face.weight, traits);
}

std::vector<std::string> UIFont::familyNames() {
    return TextEngine::shared().families();
}

// Only the size changes, so no face is matched again.
UIFont UIFont::fontWithSize(CGFloat size) const {
    UIFont copy = *this;
    copy.pointSize_ = size;
    return copy;
}

CGFloat UIFont::ascender() const {
    return faceMetrics(*this).ascender * pointSize_;
}
CGFloat UIFont::descender() const {
    return faceMetrics(*this).descender * pointSize_;
}
CGFloat UIFont::leading() const {
    return faceMetrics(*this).leading * pointSize_;
}
CGFloat UIFont::lineHeight() const {
    const Metrics m = faceMetrics(*this);
    // Subtracting the negative descender adds the depth below the baseline: 0.88 - (-0.12) + 0
    // gives 1.0, or 17 points at size 17.
    return (m.ascender - m.descender + m.leading) * pointSize_;
}
CGFloat UIFont::capHeight() const {
    return faceMetrics(*this).capHeight * pointSize_;
}
CGFloat UIFont::xHeight() const {
    return faceMetrics(*this).xHeight * pointSize_;
}

namespace platform::detail {

PangoFontDescription* newPangoFontDescription(const UIFont& font) {
    PangoFontDescription* desc = pango_font_description_new();
    pango_font_description_set_family(desc, font.familyName().c_str());
    // Pango numbers its weights as OpenType does, so the step can be cast directly.
    pango_font_description_set_weight(desc,
                                      static_cast<PangoWeight>(openTypeWeight(font.weight())));
    pango_font_description_set_style(desc, (font.traits() & UIFontDescriptorTraitItalic)
                                               ? PANGO_STYLE_ITALIC
                                               : PANGO_STYLE_NORMAL);
    // Pango sizes are whole 1/1024ths; a zero size would fall back to a
    // default. Sizes that are not numbers take the smallest.
    double size = font.pointSize();
    // Written as a negated comparison so that NaN is caught along with zero and negative sizes.
    if (!(size >= 1.0 / PANGO_SCALE)) size = 1.0 / PANGO_SCALE;
    // Keeps the scaled value within a 32-bit integer: 10000 * 1024 is 10,240,000. An infinite size
    // ends here too.
    size = std::min(size, 10000.0);
    // An absolute size is not multiplied by the font map's resolution. 17 points are stored as
    // 17408.
    pango_font_description_set_absolute_size(desc, size * PANGO_SCALE);
    return desc;
}

}  // namespace platform::detail
