// The drawn images of the app's catalogue (resources/images/catalogue.json).
//
// Every shape follows one look: flat fills from the catalogue's colours, one
// stroke width (kStroke) for every drawn line, rounded ends and joins.
// Shapes and their parameters ("size" and "color" always):
//   bubble        a chat bubble with its tail on "side" ("left" or
//                 "right") near the top, inside a 30-point top cap and a
//                 16/24/30-point side cap so a stretched bubble keeps its
//                 corners and tail; optional "border" colour
//   voice         a speaker dot and "level" − 1 sound arcs (level 1 to 3),
//                 opening away from "side"
//   signal        "level" of eight stacked bars lit, the rest faint
//   failed        a round mark with an exclamation sign
//   play          a dimmed disc with a ring and a play triangle
//   packet        a red packet, sealed or ("open": true) opened, with an
//                 "accent" seal
//   packetTop, packetMiddle, packetBottom
//                 the three bands of the open-a-red-packet card: a top with
//                 a curved lower edge, the band under the curve and the foot
//   coin          the round open button with "开" in the "accent" colour
//   dashed        a dashed rounded tile with a "+" or "-" ("sign")
#include "UIKit/Image/UIImageCatalogue.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>

#include "Core/Runtime.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSData.h"
#include "Foundation/NSLog.h"
#include "UIKit/Graphics/UIGraphics.h"
#include "UIKit/Text/NSStringDrawing.h"
#include "UIKit/Text/UIFont.h"

namespace {

using Json = nlohmann::json;

constexpr double kStroke = 1.5;
constexpr const char* kIconFamily = "Material Icons";

// The catalogue and what has been made from it. The mutex guards all the other fields. `images`
// caches finished drawings by name and whole-number scale; `misses` holds the names already
// reported as not found and is kept when the catalogue is reloaded.
struct DrawnImages {
    std::mutex mutex;
    bool loaded = false;
    std::string root;
    std::map<std::string, Json, std::less<>> recipes;
    std::map<std::pair<std::string, int>, UIImageRef> images;
    std::set<std::string> misses;
};

// One state per runtime, so a new runtime starts with no recipes, drawings or misses.
DrawnImages& drawnImages() {
    return platform::Runtime::current().slot<DrawnImages>();
}

// Loads the catalogue of the main bundle (again when the bundle changed).
// Call with the lock held.
void ensureLoaded(DrawnImages& state) {
    auto bundle = NSBundle::mainBundle();
    const std::string root = bundle ? bundle->resourcePath() : std::string();
    if (state.loaded && state.root == root) return;
    // Marked as loaded before anything can fail: a missing or malformed catalogue is then reported
    // once for this root, not on each lookup, and is read again only when the root changes.
    state.loaded = true;
    state.root = root;
    state.recipes.clear();
    // Drawings made from the previous bundle's recipes must go with them, since the same name may
    // now mean another shape.
    state.images.clear();
    if (!bundle) return;
    const std::string path = bundle->pathForResource("catalogue", "json", "images");
    auto data = path.empty() ? std::nullopt : NSData::dataWithContentsOfFile(path);
    if (!data) {
        NSLog("images: no image catalogue in \"%s\"", root.c_str());
        return;
    }
    const auto* bytes = reinterpret_cast<const char*>(data->bytes());
    // The last argument turns exceptions off; malformed text gives a discarded value, which fails
    // the object test below.
    Json all = Json::parse(bytes, bytes + data->length(), nullptr, false);
    if (!all.is_object()) {
        NSLog("images: the image catalogue \"%s\" is not a JSON object", path.c_str());
        return;
    }
    for (auto& [name, recipe] : all.items()) {
        // The object test comes first because value() throws on anything but an object.
        const Json& size = recipe.is_object() ? recipe.value("size", Json()) : Json();
        // Only entries with two positive numbers get into `recipes`, which lets sizeOf and the
        // drawing code use the size without checking it again.
        if (!size.is_array() || size.size() != 2 || !size[0].is_number() || !size[1].is_number() ||
            size[0].get<double>() <= 0 || size[1].get<double>() <= 0) {
            NSLog("images: catalogue entry \"%s\" has no size; left out", name.c_str());
            continue;
        }
        state.recipes.emplace(name, recipe);
    }
}

// Valid only for recipes that ensureLoaded accepted; it indexes the size without tests.
CGSize sizeOf(const Json& recipe) {
    return CGSizeMake(recipe["size"][0].get<double>(), recipe["size"][1].get<double>());
}

// "#RRGGBB" or "#RRGGBBAA"; black for anything else.
UIColor hexColor(const std::string& text) {
    unsigned v = 0;
    // Length and digits are checked before the conversion because stoul throws on text without
    // digits and stops silently at the first bad character. Eight hex digits still fit in 32 bits.
    const bool ok = (text.size() == 7 || text.size() == 9) && text[0] == '#' &&
                    std::all_of(text.begin() + 1, text.end(), [](char c) {
                        // The cast matters: isxdigit is undefined for negative values, which a
                        // plain char may hold for non-ASCII bytes.
                        return std::isxdigit(static_cast<unsigned char>(c));
                    });
    if (!ok) return UIColor::blackColor();
    v = static_cast<unsigned>(std::stoul(text.substr(1), nullptr, 16));
    // Six digits get full alpha appended, so both forms unpack alike: "#FF8000" becomes
    // 0xFF8000FF, giving red 1, green 128/255, blue 0 and alpha 1.
    if (text.size() == 7) v = (v << 8) | 0xFF;
    return UIColor::colorWithRed(((v >> 24) & 0xFF) / 255.0, ((v >> 16) & 0xFF) / 255.0,
                                 ((v >> 8) & 0xFF) / 255.0, (v & 0xFF) / 255.0);
}

// The fallback serves a missing or non-string value only; a string that is not a valid colour
// comes out black whatever the fallback is.
UIColor colorOf(const Json& recipe, const char* key, const char* fallback = "#000000") {
    const Json& v = recipe.value(key, Json());
    return hexColor(v.is_string() ? v.get<std::string>() : fallback);
}

void setColor(cairo_t* cr, const UIColor& c, double alpha = 1) {
    // `alpha` multiplies the colour's own: a half-transparent colour drawn at 0.25 ends up at
    // 0.125.
    cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a * alpha);
}

void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
    // Limits the radius to half the shorter side, so opposite corners cannot overlap: a 40 × 10
    // box asked for radius 12 gets 5 and becomes a pill.
    r = std::min({r, w / 2, h / 2});
    // Drops the current point, since cairo_arc would otherwise draw a line from it to the first
    // corner. Between the corners that same joining line forms the straight edges.
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
    cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

void prepareStroke(cairo_t* cr) {
    cairo_set_line_width(cr, kStroke);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
}

// One line of text (a ligature of the icon font, or plain text) centred in
// the box.
void drawCentredText(cairo_t* cr, const std::string& text, const UIFont& font, const UIColor& color,
                     CGRect box) {
    const NSAttributes attributes{{NSFontAttributeName, font},
                                  {NSForegroundColorAttributeName, color}};
    // Measured with the attributes used for drawing, so the centring is right for this font. Text
    // larger than the box gets a negative offset and sticks out equally on both sides.
    const CGSize s = sizeWithAttributes(text, attributes);
    drawAtPoint(text, cr,
                CGPointMake(box.origin.x + (box.size.width - s.width) / 2,
                            box.origin.y + (box.size.height - s.height) / 2),
                attributes);
}

// Paints an optional rounded background, then one glyph on top. A gradient of exactly two colours
// wins over "background"; with neither, the glyph stands on transparency.
void drawGlyphRecipe(cairo_t* cr, const Json& recipe, CGSize size) {
    const double corner = recipe.value("corner", 0.0);
    const Json& gradient = recipe.value("gradient", Json());
    if (gradient.is_array() && gradient.size() == 2) {
        cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, 0, size.height);
        for (int i = 0; i < 2; ++i) {
            const UIColor c =
                hexColor(gradient[i].is_string() ? gradient[i].get<std::string>() : "");
            // The index doubles as the stop's offset, so the first colour is at the top (0) and
            // the second at the bottom (1).
            cairo_pattern_add_color_stop_rgba(p, i, c.r, c.g, c.b, c.a);
        }
        roundedRect(cr, 0, 0, size.width, size.height, corner);
        cairo_set_source(cr, p);
        cairo_fill(cr);
        // Drops only the reference made here; the cairo context keeps its own for as long as the
        // pattern is its source.
        cairo_pattern_destroy(p);
    } else if (recipe.contains("background")) {
        roundedRect(cr, 0, 0, size.width, size.height, corner);
        setColor(cr, colorOf(recipe, "background"));
        cairo_fill(cr);
    }
    const double glyphSize = recipe.value("glyphSize", std::min(size.width, size.height));
    auto font = UIFont::fontWithName(kIconFamily, glyphSize);
    // Without the icon font the image still gets its background, only no glyph.
    if (!font) return;
    drawCentredText(cr, recipe.value("glyph", std::string()), *font, colorOf(recipe, "color"),
                    CGRectMake(0, 0, size.width, size.height));
}

// The tail sits in the top cap, beside the body on `side`.
void drawBubble(cairo_t* cr, const Json& recipe, CGSize size) {
    constexpr double kTail = 6, kRadius = 6, kTailTop = 13, kTailTip = 19, kTailBottom = 25;
    const bool right = recipe.value("side", std::string("right")) == "right";
    const bool bordered = recipe.contains("border");
    // A stroke is centred on its path, so half of it would fall outside the image. Moving the path
    // in by 0.75 keeps the whole 1.5 line visible.
    const double inset = bordered ? kStroke / 2 : 0;
    const double w = size.width, h = size.height;
    // The tail's 6 points are taken from the width on its own side. At width 40 without a border,
    // a right-hand bubble has its body from 0 to 34 and its tip at 40; a left-hand one has its
    // body from 6 to 40 and its tip at 0.
    const double left = (right ? 0 : kTail) + inset, top = inset;
    const double bodyW = w - kTail - 2 * inset, bodyH = h - 2 * inset;
    const double r = kRadius;
    const double x0 = left, x1 = left + bodyW, y0 = top, y1 = top + bodyH;
    cairo_new_path(cr);
    // The outline runs clockwise from the top left, so the tail's points must go in between the
    // corners of their side in that direction: downwards on the right edge, upwards on the left.
    // Another order would make the outline cross itself.
    cairo_move_to(cr, x0 + r, y0);
    cairo_arc(cr, x1 - r, y0 + r, r, -M_PI / 2, 0);
    if (right) {
        cairo_line_to(cr, x1, kTailTop);
        cairo_line_to(cr, w - inset, kTailTip);
        cairo_line_to(cr, x1, kTailBottom);
    }
    cairo_arc(cr, x1 - r, y1 - r, r, 0, M_PI / 2);
    cairo_arc(cr, x0 + r, y1 - r, r, M_PI / 2, M_PI);
    if (!right) {
        cairo_line_to(cr, x0, kTailBottom);
        cairo_line_to(cr, inset, kTailTip);
        cairo_line_to(cr, x0, kTailTop);
    }
    cairo_arc(cr, x0 + r, y0 + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
    setColor(cr, colorOf(recipe, "color"));
    if (bordered) {
        // Keeps the path for the border, which is stroked over the fill.
        cairo_fill_preserve(cr);
        prepareStroke(cr);
        setColor(cr, colorOf(recipe, "border"));
        cairo_stroke(cr);
    } else {
        cairo_fill(cr);
    }
}

void drawVoice(cairo_t* cr, const Json& recipe, CGSize size) {
    const int level = std::clamp(recipe.value("level", 3), 1, 3);
    const bool right = recipe.value("side", std::string("left")) == "right";
    // Drawn opening to the right, mirrored for the right side.
    if (right) {
        // Maps x to width - x, so the code below knows only one direction. The restore in render
        // undoes the mirroring.
        cairo_translate(cr, size.width, 0);
        cairo_scale(cr, -1, 1);
    }
    const double cx = size.width * 0.2, cy = size.height / 2;
    setColor(cr, colorOf(recipe, "color"));
    cairo_arc(cr, cx, cy, size.width * 0.1, 0, 2 * M_PI);
    cairo_fill(cr);
    prepareStroke(cr);
    for (int i = 1; i < level; ++i) {
        // The radii are 0.35 and 0.6 of the width. Measured from the centre at 0.2, the outer arc
        // ends at 0.8, inside the image.
        const double radius = size.width * (0.1 + 0.25 * i);
        cairo_new_sub_path(cr);
        cairo_arc(cr, cx, cy, radius, -M_PI / 4, M_PI / 4);
        cairo_stroke(cr);
    }
}

void drawSignal(cairo_t* cr, const Json& recipe, CGSize size) {
    constexpr int kBars = 8;
    const int level = std::clamp(recipe.value("level", kBars), 0, kBars);
    const UIColor color = colorOf(recipe, "color");
    const double pitch = size.height / kBars;
    const double barH = pitch * 0.55;
    for (int i = 0; i < kBars; ++i) {
        // Bars count from the bottom, each centred in its slot. At height 80 a slot is 10 and a
        // bar 5.5 high, so bar 0 starts at 80 - 10 + 2.25 = 72.25.
        const double y = size.height - (i + 1) * pitch + (pitch - barH) / 2;
        // Widths grow from 0.3 of the image for the lowest bar to all of it for the top one. The
        // product with 0.7 comes first, so the division is not an integer one.
        const double w = size.width * (0.3 + 0.7 * i / (kBars - 1));
        roundedRect(cr, 0, y, w, barH, barH / 2);
        setColor(cr, color, i < level ? 1 : 0.25);
        cairo_fill(cr);
    }
}

void drawFailed(cairo_t* cr, const Json& recipe, CGSize size) {
    const double d = std::min(size.width, size.height), cx = size.width / 2, cy = size.height / 2;
    setColor(cr, colorOf(recipe, "color"));
    cairo_arc(cr, cx, cy, d / 2, 0, 2 * M_PI);
    cairo_fill(cr);
    setColor(cr, UIColor::whiteColor());
    prepareStroke(cr);
    // Has to follow prepareStroke, which sets the common width; here the line grows with the mark.
    cairo_set_line_width(cr, d * 0.12);
    cairo_move_to(cr, cx, cy - d * 0.25);
    // With d = 100 the line runs from 25 to 57 and its round cap reaches 63; the dot below covers
    // 68 to 82, which leaves a gap of 5.
    cairo_line_to(cr, cx, cy + d * 0.07);
    cairo_stroke(cr);
    cairo_arc(cr, cx, cy + d * 0.25, d * 0.07, 0, 2 * M_PI);
    cairo_fill(cr);
}

void drawPlay(cairo_t* cr, const Json& recipe, CGSize size) {
    const double d = std::min(size.width, size.height), cx = size.width / 2, cy = size.height / 2;
    const UIColor color = colorOf(recipe, "color", "#FFFFFF");
    cairo_arc(cr, cx, cy, d / 2 - kStroke / 2, 0, 2 * M_PI);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.35);
    // The disc's path is kept so that the ring follows exactly the same circle.
    cairo_fill_preserve(cr);
    prepareStroke(cr);
    setColor(cr, color);
    cairo_stroke(cr);
    // With d = 100 the corners lie at x 38, 38 and 72, which average about 49. The triangle
    // reaches further to the right so that its weight, not its box, is centred.
    cairo_move_to(cr, cx - d * 0.12, cy - d * 0.2);
    cairo_line_to(cr, cx - d * 0.12, cy + d * 0.2);
    cairo_line_to(cr, cx + d * 0.22, cy);
    cairo_close_path(cr);
    cairo_fill(cr);
}

void drawPacket(cairo_t* cr, const Json& recipe, CGSize size) {
    const UIColor color = colorOf(recipe, "color"), accent = colorOf(recipe, "accent");
    const bool open = recipe.value("open", false);
    const double w = size.width * 0.7, h = size.height * 0.9;
    const double x = (size.width - w) / 2, y = (size.height - h) / 2;
    roundedRect(cr, x, y, w, h, w * 0.1);
    setColor(cr, color, open ? 0.55 : 1);
    cairo_fill(cr);
    // The flap: closed it curves down over the body, open it curves up.
    const double flapY = y + h * 0.3;
    // The flap's outline has square top corners, so it is clipped to the rounded body. The restore
    // lifts the clip again before the seal is drawn.
    cairo_save(cr);
    roundedRect(cr, x, y, w, h, w * 0.1);
    cairo_clip(cr);
    cairo_move_to(cr, x, y);
    cairo_line_to(cr, x, flapY);
    cairo_curve_to(cr, x + w * 0.3, flapY + (open ? -h * 0.12 : h * 0.12), x + w * 0.7,
                   flapY + (open ? -h * 0.12 : h * 0.12), x + w, flapY);
    cairo_line_to(cr, x + w, y);
    cairo_close_path(cr);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.12);
    cairo_fill(cr);
    cairo_restore(cr);
    const double sealR = w * 0.17;
    // A curve whose two control points are both off by 0.12 h is off by three quarters of that,
    // 0.09 h, at its middle. The seal's centre therefore sits right on the flap's edge; change
    // both factors together.
    cairo_arc(cr, x + w / 2, flapY + (open ? -h * 0.09 : h * 0.09), sealR, 0, 2 * M_PI);
    setColor(cr, accent);
    if (open) {
        // An opened packet shows just the outline of its seal, a sealed one the full disc.
        prepareStroke(cr);
        cairo_stroke(cr);
    } else {
        cairo_fill(cr);
    }
}

// The top band's lower edge and the bands below follow one curve that dips
// by kDip at the middle.
constexpr double kDip = 36;

void drawPacketTop(cairo_t* cr, const Json& recipe, CGSize size) {
    const double w = size.width, edge = size.height - kDip;
    cairo_move_to(cr, 0, 0);
    cairo_line_to(cr, w, 0);
    cairo_line_to(cr, w, edge);
    // The curve reaches three quarters of its control offset, 0.75 × 1.33 × 36 ≈ 35.9, so its
    // lowest point just meets the image's bottom edge without being cut off.
    cairo_curve_to(cr, w * 0.7, edge + kDip * 1.33, w * 0.3, edge + kDip * 1.33, 0, edge);
    cairo_close_path(cr);
    setColor(cr, colorOf(recipe, "color"));
    cairo_fill(cr);
}

// Fills the whole image with one flat colour; `withShade` adds the darker area at the top, which
// the middle band has and the foot does not.
void drawPacketBand(cairo_t* cr, const Json& recipe, CGSize size, bool withShade) {
    const double w = size.width;
    cairo_rectangle(cr, 0, 0, w, size.height);
    setColor(cr, colorOf(recipe, "color"));
    cairo_fill(cr);
    if (!withShade) return;
    // The shadow the curved top band casts on the band.
    cairo_move_to(cr, 0, 0);
    // By the same three-quarter rule the shade is about 0.75 × 0.66 × 36 ≈ 17.8 points deep at the
    // middle and nothing at the sides.
    cairo_curve_to(cr, w * 0.3, kDip * 0.66, w * 0.7, kDip * 0.66, w, 0);
    cairo_close_path(cr);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.08);
    cairo_fill(cr);
}

void drawCoin(cairo_t* cr, const Json& recipe, CGSize size) {
    const double d = std::min(size.width, size.height), cx = size.width / 2, cy = size.height / 2;
    const UIColor accent = colorOf(recipe, "accent");
    cairo_arc(cr, cx, cy, d / 2, 0, 2 * M_PI);
    setColor(cr, colorOf(recipe, "color"));
    cairo_fill(cr);
    prepareStroke(cr);
    // A faint inner ring at 0.42 of the diameter, drawn before the text so that the text lies over
    // it.
    cairo_arc(cr, cx, cy, d / 2 - d * 0.08, 0, 2 * M_PI);
    setColor(cr, accent, 0.25);
    cairo_stroke(cr);
    drawCentredText(cr, "开", UIFont::boldSystemFontOfSize(d * 0.4), accent,
                    CGRectMake(0, 0, size.width, size.height));
}

void drawDashed(cairo_t* cr, const Json& recipe, CGSize size) {
    const double w = size.width, h = size.height, in = kStroke / 2;
    setColor(cr, colorOf(recipe, "color"));
    prepareStroke(cr);
    const double dashes[] = {4, 3};
    // Round caps lengthen each dash by 0.75 at both ends, so 4 on and 3 off appear as 5.5 drawn
    // and 1.5 open.
    cairo_set_dash(cr, dashes, 2, 0);
    roundedRect(cr, in, in, w - 2 * in, h - 2 * in, 6);
    cairo_stroke(cr);
    // Back to solid lines, or the sign would be dashed as well.
    cairo_set_dash(cr, nullptr, 0, 0);
    const double arm = std::min(w, h) * 0.18;
    cairo_move_to(cr, w / 2 - arm, h / 2);
    cairo_line_to(cr, w / 2 + arm, h / 2);
    // The horizontal arm alone is the minus; any "sign" other than "+" leaves the vertical one
    // out.
    if (recipe.value("sign", std::string("+")) == "+") {
        cairo_move_to(cr, w / 2, h / 2 - arm);
        cairo_line_to(cr, w / 2, h / 2 + arm);
    }
    cairo_stroke(cr);
}

// Picks the drawing routine for a recipe. A "glyph" takes precedence over "shape", and the table
// of shapes is built once, on first use. An unknown shape draws nothing, which gives a fully
// transparent image rather than a null one.
void drawRecipe(cairo_t* cr, const Json& recipe, CGSize size) {
    if (recipe.contains("glyph")) return drawGlyphRecipe(cr, recipe, size);
    static const std::map<std::string, std::function<void(cairo_t*, const Json&, CGSize)>,
                          std::less<>>
        shapes = {
            {"bubble", drawBubble},
            {"voice", drawVoice},
            {"signal", drawSignal},
            {"failed", drawFailed},
            {"play", drawPlay},
            {"packet", drawPacket},
            {"packetTop", drawPacketTop},
            {"packetMiddle",
             [](cairo_t* c, const Json& r, CGSize s) { drawPacketBand(c, r, s, true); }},
            {"packetBottom",
             [](cairo_t* c, const Json& r, CGSize s) { drawPacketBand(c, r, s, false); }},
            {"coin", drawCoin},
            {"dashed", drawDashed},
        };
    const auto it = shapes.find(recipe.value("shape", std::string()));
    if (it != shapes.end()) it->second(cr, recipe, size);
}

// Draws a recipe into a fresh image context on this thread's stack. `size` is in points: 20 × 20
// at scale 3 is drawn on 60 × 60 pixels, and passing the same scale to the finished image makes it
// report 20 × 20 again.
UIImageRef render(const Json& recipe, int scale) {
    const CGSize size = sizeOf(recipe);
    UIGraphicsBeginImageContextWithOptions(size, false, scale);
    const CGContextRef context = UIGraphicsGetCurrentContext();
    if (!context) return nullptr;
    context->withCairo([&](cairo_t* cr) {
        // Undoes what a shape leaves behind in the cairo state, such as the mirroring in drawVoice
        // or a line width.
        cairo_save(cr);
        drawRecipe(cr, recipe, size);
        cairo_restore(cr);
    });
    // The snapshot has to precede the end call, which pops the context.
    const CGImageRef pixels = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    return pixels ? UIImage::imageWithCGImage(pixels, scale) : nullptr;
}

}  // namespace

namespace platform::uikit {

// The names come out sorted, since the recipes are held in an ordered map.
std::vector<std::string> drawnImageNames() {
    auto& state = drawnImages();
    std::lock_guard lock(state.mutex);
    ensureLoaded(state);
    std::vector<std::string> names;
    for (const auto& [name, recipe] : state.recipes) names.push_back(name);
    return names;
}

// Answers in points from the recipe alone; nothing is drawn.
std::optional<CGSize> drawnImageSize(const std::string& name) {
    auto& state = drawnImages();
    std::lock_guard lock(state.mutex);
    ensureLoaded(state);
    const auto it = state.recipes.find(name);
    if (it == state.recipes.end()) return std::nullopt;
    return sizeOf(it->second);
}

UIImageRef drawnImage(const std::string& name, CGFloat scale) {
    // Drawings exist at whole scales from 1 up, which also keeps the cache key an integer: 2.4
    // gives 2, and 0 gives 1.
    const int pixelsPerPoint = std::max(1, static_cast<int>(std::lround(scale)));
    auto& state = drawnImages();
    Json recipe;
    {
        std::lock_guard lock(state.mutex);
        ensureLoaded(state);
        const auto it = state.recipes.find(name);
        if (it == state.recipes.end()) return nullptr;
        if (auto found = state.images.find({name, pixelsPerPoint}); found != state.images.end())
            return found->second;
        // Copied, because another thread may reload the catalogue and clear the map once the lock
        // is released.
        recipe = it->second;
    }
    // Drawn without the lock: text drawing takes the text engine's own.
    UIImageRef image = render(recipe, pixelsPerPoint);
    // A failed drawing is not cached, so the next request tries again.
    if (!image) return nullptr;
    std::lock_guard lock(state.mutex);
    // Two threads may have drawn the same image at once. emplace keeps the entry that came first,
    // so both callers get that one object and the later drawing is dropped.
    return state.images.emplace(std::make_pair(name, pixelsPerPoint), image).first->second;
}

}  // namespace platform::uikit

namespace platform::detail {

// Logs each missing name once per runtime, however often it is asked for. insert reports whether
// the name was new, and the logging itself happens after the lock is released.
void noteImageNamedMiss(const std::string& name) {
    auto& state = drawnImages();
    bool first = false;
    {
        std::lock_guard lock(state.mutex);
        first = state.misses.insert(name).second;
    }
    if (first) NSLog("images: no image named \"%s\"", name.c_str());
}

}  // namespace platform::detail

namespace platform::testing {

std::vector<std::string> imageNamedMisses() {
    auto& state = drawnImages();
    // The list is a sorted copy made under the lock, so later misses do not change it.
    std::lock_guard lock(state.mutex);
    return {state.misses.begin(), state.misses.end()};
}

}  // namespace platform::testing
