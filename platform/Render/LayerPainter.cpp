#include "Render/LayerPainter.h"

#include <cairo.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "CoreGraphics/CGImage.h"
#include "CoreGraphics/CGPath.h"
#include "CoreText/TextLayout.h"
#include "QuartzCore/CALayer.h"
#include "QuartzCore/CAShapeLayer.h"
#include "QuartzCore/CATextLayer.h"
#include "Render/CairoShapes.h"
#include "Render/ShadowPainter.h"
#include "UIKit/Text/UIFont.h"

namespace platform::detail {
namespace {

bool visible(const std::optional<CGColor>& color) {
    return color && color->alpha() > 0;
}

void setSource(cairo_t* cr, const CGColor& color) {
    const auto c = color.rgba();
    cairo_set_source_rgba(cr, c[0], c[1], c[2], c[3]);
}

// A layer of zero size still shows what lies outside its bounds: its
// sublayers, and a shape layer's path (shape layers are often given a path
// and no size).
bool drawsOutsideBounds(const CALayer& layer) {
    if (layer.masksToBounds()) return false;
    if (!layer.sublayers().empty()) return true;
    const auto* shape = dynamic_cast<const CAShapeLayer*>(&layer);
    return shape && shape->path() && !shape->path()->isEmpty();
}

void paintShape(cairo_t* cr, const CAShapeLayer& shape) {
    const CGPathRef& path = shape.path();
    if (!path || path->isEmpty()) return;
    cairo_save(cr);
    cairo_new_path(cr);
    addCGPath(cr, *path);
    if (visible(shape.fillColor())) {
        cairo_set_fill_rule(cr, shape.fillRule() == kCAFillRuleEvenOdd ? CAIRO_FILL_RULE_EVEN_ODD
                                                                       : CAIRO_FILL_RULE_WINDING);
        setSource(cr, *shape.fillColor());
        cairo_fill_preserve(cr);
    }
    if (visible(shape.strokeColor()) && shape.lineWidth() > 0) {
        cairo_set_line_width(cr, shape.lineWidth());
        const std::string& cap = shape.lineCap();
        cairo_set_line_cap(cr, cap == kCALineCapRound    ? CAIRO_LINE_CAP_ROUND
                               : cap == kCALineCapSquare ? CAIRO_LINE_CAP_SQUARE
                                                         : CAIRO_LINE_CAP_BUTT);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
        setSource(cr, *shape.strokeColor());
        cairo_stroke_preserve(cr);
    }
    cairo_new_path(cr);
    cairo_restore(cr);
}

// How far along the free width a line moves: 0 left, 0.5 centred, 1 right.
double alignmentShare(const std::string& mode) {
    if (mode == kCAAlignmentRight) return 1;
    if (mode == kCAAlignmentCenter) return 0.5;
    return 0;
}

// The string is not wrapped (lines end only at line breaks). Each line is
// aligned in the layer's width, and the text is cut at the bounds, as the
// layer's backing store would cut it.
void paintText(cairo_t* cr, const CATextLayer& text) {
    const CGRect b = text.bounds();
    if (text.string().empty() || !(text.fontSize() > 0) || !(b.size.width > 0) ||
        !(b.size.height > 0))
        return;
    TextLayoutOptions options;
    options.options = NSStringDrawingUsesLineFragmentOrigin;
    const double share = alignmentShare(text.alignmentMode());
    // Lines are aligned against the widest one, and that block in the bounds.
    options.alignment = share == 1     ? NSTextAlignment::Right
                        : share == 0.5 ? NSTextAlignment::Center
                                       : NSTextAlignment::Left;
    options.defaultFont = UIFont::fontWithName(text.font(), text.fontSize())
                              .value_or(UIFont::systemFontOfSize(text.fontSize()));
    options.defaultColor = UIColor::colorWithCGColor(text.foregroundColor());
    TextLayout layout(text.string(), NSAttributes{}, options);
    const CGRect used = layout.usedRect();
    const CGPoint origin = CGPointMake(
        b.origin.x + (b.size.width - used.size.width) * share - used.origin.x, b.origin.y);
    cairo_save(cr);
    cairo_rectangle(cr, b.origin.x, b.origin.y, b.size.width, b.size.height);
    cairo_clip(cr);
    layout.draw(cr, origin);
    cairo_restore(cr);
}

// The border lies inside the bounds, its outer edge on the rounded corners.
void paintBorder(cairo_t* cr, const CALayer& layer) {
    const CGFloat width = layer.borderWidth();
    if (!(width > 0) || !visible(layer.borderColor())) return;
    const CGRect b = CGRectStandardize(layer.bounds());
    cairo_save(cr);
    cairo_new_path(cr);
    setSource(cr, *layer.borderColor());
    if (2 * width >= std::min(b.size.width, b.size.height)) {
        // Nothing is left inside: the border covers the whole shape.
        addRoundedRect(cr, b, layer.cornerRadius());
        cairo_fill(cr);
    } else {
        cairo_set_line_width(cr, width);
        addRoundedRect(cr, CGRectInset(b, width / 2, width / 2),
                       std::max<CGFloat>(0, layer.cornerRadius() - width / 2));
        cairo_stroke(cr);
    }
    cairo_restore(cr);
}

// Everything of the layer but its shadow, in its own space.
void paintBody(cairo_t* cr, CALayer& layer) {
    const CGRect b = layer.bounds();
    if (visible(layer.backgroundColor())) {
        cairo_new_path(cr);
        addRoundedRect(cr, b, layer.cornerRadius());
        setSource(cr, *layer.backgroundColor());
        cairo_fill(cr);
    }
    if (const CGImageRef& image = layer.contents()) {
        const CGFloat scale = layer.contentsScale() > 0 ? layer.contentsScale() : 1;
        const CGSize natural =
            CGSizeMake(CGFloat(image->width()) / scale, CGFloat(image->height()) / scale);
        drawImageInRect(cr, *image, contentsRectForGravity(b, natural, layer.contentsGravity()));
    }
    if (const auto* shape = dynamic_cast<const CAShapeLayer*>(&layer)) paintShape(cr, *shape);
    if (const auto* text = dynamic_cast<const CATextLayer*>(&layer)) paintText(cr, *text);

    std::vector<Ref<CALayer>> sublayers = layer.sublayers();
    std::stable_sort(sublayers.begin(), sublayers.end(),
                     [](const Ref<CALayer>& a, const Ref<CALayer>& b) {
                         return a->zPosition() < b->zPosition();
                     });
    for (const Ref<CALayer>& sublayer : sublayers) paintLayer(cr, *sublayer, false);

    paintBorder(cr, layer);
}

// A rectangle of the layer's space that holds everything paintBody draws
// (the bounds, and contents placed beyond them), grown so a clip to it cuts
// no edge pixel; nullopt when sublayers or a path may reach further.
std::optional<CGRect> bodyExtent(const CALayer& layer) {
    CGRect r = CGRectStandardize(layer.bounds());
    if (drawsOutsideBounds(layer)) return std::nullopt;
    if (const CGImageRef& image = layer.contents(); image && !layer.masksToBounds()) {
        const CGFloat scale = layer.contentsScale() > 0 ? layer.contentsScale() : 1;
        const CGSize natural =
            CGSizeMake(CGFloat(image->width()) / scale, CGFloat(image->height()) / scale);
        r = CGRectUnion(r,
                        contentsRectForGravity(layer.bounds(), natural, layer.contentsGravity()));
    }
    return CGRectInset(r, -2, -2);
}

void paintWithShadow(cairo_t* cr, CALayer& layer) {
    const bool hasShadow = layer.shadowOpacity() > 0 && visible(layer.shadowColor());
    if (!hasShadow) {
        paintBody(cr, layer);
        return;
    }
    ShadowStyle style{*layer.shadowColor(), layer.shadowOpacity(), layer.shadowRadius(),
                      layer.shadowOffset()};
    if (const CGPathRef& path = layer.shadowPath()) {
        paintShadow(cr, style, [&](cairo_t* pc) {
            addCGPath(pc, *path);
            cairo_fill(pc);
        });
        paintBody(cr, layer);
        return;
    }
    // Without a path the shadow follows what the layer draws. The group
    // covers only that where it is known: a group of the whole clip makes
    // the shadow's blur as large as the screen.
    cairo_save(cr);
    if (const auto extent = bodyExtent(layer)) {
        cairo_new_path(cr);
        cairo_rectangle(cr, extent->origin.x, extent->origin.y, extent->size.width,
                        extent->size.height);
        cairo_clip(cr);
    }
    cairo_push_group(cr);
    paintBody(cr, layer);
    cairo_pattern_t* body = cairo_pop_group(cr);
    cairo_restore(cr);
    paintShadow(cr, style, [&](cairo_t* pc) { cairo_mask(pc, body); });
    cairo_set_source(cr, body);
    cairo_paint(cr);
    cairo_pattern_destroy(body);
}

bool invertible(const cairo_matrix_t& m) {
    cairo_matrix_t copy = m;
    return cairo_matrix_invert(&copy) == CAIRO_STATUS_SUCCESS;
}

}  // namespace

bool paintShowsLayer(const CALayer& layer) {
    if (layer.opacity() < 0.01f) return false;
    const CGRect b = layer.bounds();
    const bool empty = !(b.size.width > 0 && b.size.height > 0);
    return !empty || drawsOutsideBounds(layer);
}

void paintLayer(cairo_t* cr, CALayer& layer, bool root) {
    if (layer.hasAnimations()) {
        // Mid-animation the picture shows what is on screen: the model's
        // content, brought up to date first, with the animated values of
        // this moment. The copy has no animations, so this recurses once.
        if (layer.needsDisplay() && layer.delegate()) layer.displayIfNeeded();
        const Ref<CALayer> shown = layer.presentationLayer();
        paintLayer(cr, *shown, root);
        return;
    }
    if (!root && layer.isHidden()) return;
    if (!paintShowsLayer(layer)) return;
    if (layer.needsDisplay() && layer.delegate()) layer.displayIfNeeded();
    const CGRect b = layer.bounds();

    cairo_save(cr);
    if (root) {
        cairo_translate(cr, -b.origin.x, -b.origin.y);
    } else {
        const CGAffineTransform t = layer.transformToSuperlayer();
        cairo_matrix_t m;
        cairo_matrix_init(&m, t.a, t.b, t.c, t.d, t.tx, t.ty);
        // A layer turned edge-on (a y-rotation of 90°) has no area; a
        // singular matrix would also put cairo into an error state.
        if (!invertible(m)) {
            cairo_restore(cr);
            return;
        }
        cairo_transform(cr, &m);
    }

    const float opacity = layer.opacity();
    const Ref<CALayer> mask = layer.mask();
    const bool group = opacity < 1 || mask;
    if (group) cairo_push_group(cr);

    if (layer.masksToBounds()) {
        cairo_save(cr);
        cairo_new_path(cr);
        addRoundedRect(cr, b, layer.cornerRadius());
        cairo_clip(cr);
        paintWithShadow(cr, layer);
        cairo_restore(cr);
    } else {
        paintWithShadow(cr, layer);
    }

    if (group) {
        cairo_pattern_t* content = cairo_pop_group(cr);
        if (mask) {
            // The mask sits in the layer's space, as a sublayer would.
            cairo_push_group(cr);
            paintLayer(cr, *mask, false);
            cairo_pattern_t* coverage = cairo_pop_group(cr);
            if (opacity < 1) cairo_push_group(cr);
            cairo_set_source(cr, content);
            cairo_mask(cr, coverage);
            if (opacity < 1) {
                cairo_pop_group_to_source(cr);
                cairo_paint_with_alpha(cr, opacity);
            }
            cairo_pattern_destroy(coverage);
        } else {
            cairo_set_source(cr, content);
            cairo_paint_with_alpha(cr, opacity);
        }
        cairo_pattern_destroy(content);
    }
    cairo_restore(cr);
}

}  // namespace platform::detail
