#include "CoreText/TextEngine.h"

#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include <algorithm>
#include <filesystem>

#include "Foundation/NSBundle.h"
#include "Foundation/NSLog.h"

namespace platform::detail {

namespace {
// Loads the pinned configuration; nullptr when the file is missing or bad.
FcConfig* loadPinnedConfig(const std::string& file) {
    if (file.empty()) return nullptr;
    // Fontconfig looks a relative name up in its own configuration folder,
    // not the working one, so a relative resources folder would silently
    // fall back to the system fonts.
    std::error_code ec;
    const std::string path = std::filesystem::absolute(file, ec).string();
    if (ec) return nullptr;
    FcConfig* config = FcConfigCreate();
    if (!FcConfigParseAndLoad(config, reinterpret_cast<const FcChar8*>(path.c_str()), FcTrue) ||
        !FcConfigBuildFonts(config)) {
        FcConfigDestroy(config);
        return nullptr;
    }
    return config;
}
}  // namespace

TextEngine& TextEngine::shared() {
    // Never destroyed: layouts may outlive static destruction order.
    static TextEngine* engine = new TextEngine();
    return *engine;
}

TextEngine::TextEngine() {
    configFile_ = NSBundle::mainBundle()->pathForResource("fonts", "conf", "fonts");
    config_ = loadPinnedConfig(configFile_);
    if (!config_) {
        NSLog("text: font configuration \"%s\" could not be loaded; using the system fonts",
              configFile_.empty() ? "resources/fonts/fonts.conf" : configFile_.c_str());
        configFile_.clear();
        config_ = FcInitLoadConfigAndFonts();
    }

    fontMap_ = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
    pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(fontMap_), config_);
    pango_cairo_font_map_set_resolution(PANGO_CAIRO_FONT_MAP(fontMap_), 72.0);

    context_ = pango_font_map_create_context(fontMap_);
    // Unhinted outlines and unrounded positions: sizes are fractional and do
    // not depend on the scale of the surface the text is later drawn on, so
    // what is measured is what is drawn.
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    pango_cairo_context_set_font_options(context_, options);
    cairo_font_options_destroy(options);
    pango_context_set_round_glyph_positions(context_, FALSE);
    pango_context_set_language(context_, pango_language_from_string("zh-cn"));
    pango_context_set_base_dir(context_, PANGO_DIRECTION_LTR);
}

std::vector<std::string> TextEngine::families() {
    std::lock_guard lock(mutex_);
    std::vector<std::string> names;
    FcPattern* all = FcPatternCreate();
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
    FcFontSet* set = FcFontList(config_, all, objects);
    for (int i = 0; set && i < set->nfont; ++i) {
        FcChar8* family = nullptr;
        if (FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &family) == FcResultMatch && family)
            names.emplace_back(reinterpret_cast<const char*>(family));
    }
    if (set) FcFontSetDestroy(set);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(all);
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

}  // namespace platform::detail

namespace platform::testing {

std::string textConfigFile() {
    return platform::detail::TextEngine::shared().configFile();
}

}  // namespace platform::testing
