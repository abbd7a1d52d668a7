/*
 * Measures and draws text by building a temporary TextLayout for each call and keeping nothing
 * between calls. Measuring reads the layout's used rectangle or size, while drawing paints it on a
 * cairo context. Drawing in a rectangle wraps, drops lines that do not fit and clips; drawing at a
 * point sets no limits and no clip. Plain strings come with separate attributes, and attributed
 * strings go to the layout as they are.
 */
#include "UIKit/Text/NSStringDrawing.h"

#include <cairo.h>

namespace {

TextLayoutOptions measuring(CGSize size, NSStringDrawingOptions options) {
    TextLayoutOptions o;
    o.size = size;
    o.options = options;
    return o;
}

// Drawing in a rectangle: wrapped to its width, cut to the lines that fit
// its height.
TextLayoutOptions inRect(CGRect rect) {
    TextLayoutOptions o;
    o.size = rect.size;
    o.options = NSStringDrawingUsesLineFragmentOrigin;
    o.fitLinesToHeight = true;
    return o;
}

void drawClipped(const TextLayout& layout, cairo_t* cr, CGRect rect) {
    if (!cr) return;
    // The clip is part of the saved state, so the restore below keeps it from affecting what the
    // caller draws next.
    cairo_save(cr);
    const bool w = rect.size.width < kTextUnlimited, h = rect.size.height < kTextUnlimited;
    if (w || h) {
        // A side at or above kTextUnlimited is left open by spanning from minus to plus that
        // limit. A rectangle 200 wide with unlimited height clips x to 200 from its origin and
        // lets y run free.
        cairo_rectangle(
            cr, w ? rect.origin.x : -kTextUnlimited, h ? rect.origin.y : -kTextUnlimited,
            w ? rect.size.width : 2 * kTextUnlimited, h ? rect.size.height : 2 * kTextUnlimited);
        cairo_clip(cr);
    }
    layout.draw(cr, rect.origin);
    cairo_restore(cr);
}

}  // namespace

CGRect boundingRectWithSize(std::string_view string, CGSize size, NSStringDrawingOptions options,
                            const NSAttributes& attributes, const NSStringDrawingContext*) {
    return TextLayout(string, attributes, measuring(size, options)).usedRect();
}

CGRect boundingRectWithSize(const NSAttributedString& string, CGSize size,
                            NSStringDrawingOptions options, const NSStringDrawingContext*) {
    return TextLayout(string, measuring(size, options)).usedRect();
}

CGSize sizeWithAttributes(std::string_view string, const NSAttributes& attributes) {
    // The largest CGFloat on both sides means neither width nor height constrains the text.
    return TextLayout(string, attributes, measuring({CGFLOAT_MAX, CGFLOAT_MAX}, 0)).usedSize();
}

CGSize size(const NSAttributedString& string) {
    return TextLayout(string, measuring({CGFLOAT_MAX, CGFLOAT_MAX}, 0)).usedSize();
}

void drawInRect(std::string_view string, cairo_t* cr, CGRect rect, const NSAttributes& attributes) {
    // Checked here as well as in drawClipped, so that no layout is built when there is nothing to
    // draw on.
    if (!cr) return;
    TextLayoutOptions o = inRect(rect);
    drawClipped(TextLayout(string, attributes, o), cr, rect);
}

void drawInRect(const NSAttributedString& string, cairo_t* cr, CGRect rect) {
    if (!cr) return;
    TextLayoutOptions o = inRect(rect);
    drawClipped(TextLayout(string, o), cr, rect);
}

void drawAtPoint(std::string_view string, cairo_t* cr, CGPoint point,
                 const NSAttributes& attributes) {
    if (!cr) return;
    TextLayout(string, attributes, measuring({CGFLOAT_MAX, CGFLOAT_MAX}, 0)).draw(cr, point);
}

void drawAtPoint(const NSAttributedString& string, cairo_t* cr, CGPoint point) {
    if (!cr) return;
    TextLayout(string, measuring({CGFLOAT_MAX, CGFLOAT_MAX}, 0)).draw(cr, point);
}
