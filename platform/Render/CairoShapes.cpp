/*
 * Turns rectangles, paths and images into cairo calls in the caller's current user space, with y
 * pointing down. The two path helpers only append to cairo's current path and leave filling,
 * stroking or clipping to the caller. For images, contentsRectForGravity works out a rectangle
 * without drawing, and drawImageInRect scales the pixels into such a rectangle through a
 * short-lived surface from surfaceForImage.
 */
#include "Render/CairoShapes.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "CoreGraphics/CGImage.h"
#include "CoreGraphics/CGPath.h"
#include "QuartzCore/CALayer.h"

namespace platform::detail {

void addRoundedRect(cairo_t* cr, CGRect rect, CGFloat radius) {
    const CGRect r = CGRectStandardize(rect);
    const double x = r.origin.x, y = r.origin.y, w = r.size.width, h = r.size.height;
    // A 100 by 40 rectangle with radius 30 gets 20, which makes its short ends half circles.
    radius = std::min(radius, std::min(w, h) / 2);
    // Written as a negation so that a NaN radius also gives square corners.
    if (!(radius > 0)) {
        cairo_rectangle(cr, x, y, w, h);
        return;
    }
    // Without a new subpath cairo would draw a line from the previous current point to the first
    // arc. The arcs run top right, bottom right, bottom left, top left, and cairo joins them with
    // the straight sides.
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - radius, y + radius, radius, -M_PI / 2, 0);
    cairo_arc(cr, x + w - radius, y + h - radius, radius, 0, M_PI / 2);
    cairo_arc(cr, x + radius, y + h - radius, radius, M_PI / 2, M_PI);
    cairo_arc(cr, x + radius, y + radius, radius, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

void addCGPath(cairo_t* cr, const CGPath& path) {
    for (const CGPathElement& e : path.elements()) {
        const auto& p = e.points;
        switch (e.type) {
            case CGPathElementType::MoveToPoint:
                cairo_move_to(cr, p[0].x, p[0].y);
                break;
            case CGPathElementType::AddLineToPoint:
                cairo_line_to(cr, p[0].x, p[0].y);
                break;
            case CGPathElementType::AddQuadCurveToPoint: {
                double x0 = p[0].x, y0 = p[0].y;
                // With no current point the curve starts at its control point, as cairo_curve_to
                // itself would do.
                if (cairo_has_current_point(cr)) cairo_get_current_point(cr, &x0, &y0);
                // Each cubic control point lies two thirds of the way from an end point to the
                // quadratic one. On one axis, a curve from 0 to 6 with control 3 gets the cubic
                // controls 2 and 4.
                cairo_curve_to(cr, x0 + 2.0 / 3.0 * (p[0].x - x0), y0 + 2.0 / 3.0 * (p[0].y - y0),
                               p[1].x + 2.0 / 3.0 * (p[0].x - p[1].x),
                               p[1].y + 2.0 / 3.0 * (p[0].y - p[1].y), p[1].x, p[1].y);
                break;
            }
            case CGPathElementType::AddCurveToPoint:
                cairo_curve_to(cr, p[0].x, p[0].y, p[1].x, p[1].y, p[2].x, p[2].y);
                break;
            case CGPathElementType::CloseSubpath:
                cairo_close_path(cr);
                break;
        }
    }
}

CGRect contentsRectForGravity(CGRect bounds, CGSize size, std::string_view gravity) {
    const double bx = bounds.origin.x, by = bounds.origin.y;
    const double bw = bounds.size.width, bh = bounds.size.height;
    const double iw = size.width, ih = size.height;
    if (gravity == kCAGravityResizeAspect || gravity == kCAGravityResizeAspectFill) {
        // An image without area has no aspect ratio, and the divisions below need nonzero sizes.
        if (!(iw > 0 && ih > 0)) return bounds;
        const double fit = std::min(bw / iw, bh / ih);
        const double fill = std::max(bw / iw, bh / ih);
        // For a 100 by 50 image in 200 by 200 bounds at the origin, fit is 2 and gives 200 by 100
        // at y 50; fill is 4 and gives 400 by 200 at x -100, reaching past the bounds on both
        // sides.
        const double s = gravity == kCAGravityResizeAspect ? fit : fill;
        const double w = iw * s, h = ih * s;
        return CGRectMake(bx + (bw - w) / 2, by + (bh - h) / 2, w, h);
    }
    // Natural size, placed by the named edges; centred on the others.
    double x = bx + (bw - iw) / 2, y = by + (bh - ih) / 2;
    if (gravity == kCAGravityCenter) return CGRectMake(x, y, iw, ih);
    const bool top =
        gravity == kCAGravityTop || gravity == kCAGravityTopLeft || gravity == kCAGravityTopRight;
    const bool bottom = gravity == kCAGravityBottom || gravity == kCAGravityBottomLeft ||
                        gravity == kCAGravityBottomRight;
    const bool left = gravity == kCAGravityLeft || gravity == kCAGravityTopLeft ||
                      gravity == kCAGravityBottomLeft;
    const bool right = gravity == kCAGravityRight || gravity == kCAGravityTopRight ||
                       gravity == kCAGravityBottomRight;
    if (!(top || bottom || left || right)) return bounds;  // resize, and anything unknown
    // A named edge replaces the centred value on its own axis only. A 20 by 10 image in 100 by 100
    // bounds at the origin goes to (40, 0) for top and to (80, 90) for bottom right.
    if (top) y = by;
    if (bottom) y = by + bh - ih;
    if (left) x = bx;
    if (right) x = bx + bw - iw;
    return CGRectMake(x, y, iw, ih);
}

cairo_surface_t* surfaceForImage(const CGImage& image) {
    const int w = static_cast<int>(image.width());
    const int h = static_cast<int>(image.height());
    // The pixels are premultiplied ARGB32 words, rows packed: cairo's own
    // layout. cairo only reads a surface used as a source.
    auto* data = reinterpret_cast<unsigned char*>(const_cast<uint32_t*>(image.argb32().data()));
    cairo_surface_t* s =
        cairo_image_surface_create_for_data(data, CAIRO_FORMAT_ARGB32, w, h, w * 4);
    // cairo reports failure through a surface in an error state, not a null pointer, so the status
    // has to be tested. On success the caller owns the surface and must destroy it.
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return nullptr;
    }
    return s;
}

void drawImageInRect(cairo_t* cr, const CGImage& image, CGRect rect) {
    const CGRect r = CGRectStandardize(rect);
    // A zero size on either side would divide by zero or give a scale cairo cannot invert.
    if (image.width() == 0 || image.height() == 0 || !(r.size.width > 0) || !(r.size.height > 0))
        return;
    cairo_surface_t* s = surfaceForImage(image);
    if (!s) return;
    cairo_save(cr);
    cairo_translate(cr, r.origin.x, r.origin.y);
    // One user unit becomes one image pixel, so the source and the rectangle below are in pixels.
    // A 50 by 50 image drawn into 100 by 25 is scaled by 2 and 0.5.
    cairo_scale(cr, r.size.width / double(image.width()), r.size.height / double(image.height()));
    cairo_set_source_surface(cr, s, 0, 0);
    // Pad rather than fade into transparency at the edges when scaling.
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_rectangle(cr, 0, 0, double(image.width()), double(image.height()));
    cairo_fill(cr);
    cairo_restore(cr);
    // Finishing ends the surface's use of the image's pixels even if cairo still holds a reference
    // to it; destroy then gives up the reference owned here.
    cairo_surface_finish(s);
    cairo_surface_destroy(s);
}

}  // namespace platform::detail
