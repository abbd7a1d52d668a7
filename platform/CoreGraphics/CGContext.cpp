/*
 * Draws paths, colours and images on a cairo image surface with Core Graphics rules. cairo itself
 * holds the CTM, path, clip and line settings, while a parallel stack holds colours, alpha, blend
 * mode, interpolation and clip mask; the two stacks must move together. Fills, strokes and image
 * draws all end in render(), which calls willDraw, takes either a direct cairo route or a
 * composited one through scratch surfaces, then calls didDraw. Drawing through the raw cairo
 * context is settled late, at the start of the next drawing call.
 */
#include "CoreGraphics/CGContext.h"

#include <cairo.h>

#include <algorithm>

namespace {

// cairo_matrix_init takes xx, yx, xy, yy, x0, y0, which is the order a, b, c, d, tx, ty, so no
// terms swap places.
cairo_matrix_t toCairo(const CGAffineTransform& t) {
    cairo_matrix_t m;
    cairo_matrix_init(&m, t.a, t.b, t.c, t.d, t.tx, t.ty);
    return m;
}

CGAffineTransform fromCairo(const cairo_matrix_t& m) {
    return {m.xx, m.yx, m.xy, m.yy, m.x0, m.y0};
}

cairo_operator_t cairoOperator(CGBlendMode mode) {
    switch (mode) {
        case CGBlendMode::Normal:
            return CAIRO_OPERATOR_OVER;
        case CGBlendMode::Multiply:
            return CAIRO_OPERATOR_MULTIPLY;
        case CGBlendMode::Clear:
            return CAIRO_OPERATOR_CLEAR;
        case CGBlendMode::Copy:
            return CAIRO_OPERATOR_SOURCE;
        case CGBlendMode::SourceIn:
            return CAIRO_OPERATOR_IN;
        case CGBlendMode::DestinationIn:
            return CAIRO_OPERATOR_DEST_IN;
    }
    // Reached only by a value outside the enumerators, which then paints like Normal.
    return CAIRO_OPERATOR_OVER;
}

// cairo lets these operators change pixels outside the shape; Core Graphics
// keeps every blend mode inside the shape.
bool isUnbounded(CGBlendMode mode) {
    // Drawn directly, SourceIn would also erase the destination outside the shape. cairo keeps
    // CLEAR and SOURCE within the shape, so Clear and Copy are not listed.
    return mode == CGBlendMode::SourceIn || mode == CGBlendMode::DestinationIn;
}

struct SurfaceDeleter {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
using SurfacePtr = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;

// A cairo surface reading the image's pixels in place; it must not outlive
// the image.
SurfacePtr imageSurface(const CGImage& image) {
    // cairo wants a mutable pointer, but the surface serves only as a source, so the image is not
    // written. The stride of w * 4 relies on rows being packed without padding.
    auto* data = reinterpret_cast<unsigned char*>(const_cast<uint32_t*>(image.argb32().data()));
    int w = static_cast<int>(image.width()), h = static_cast<int>(image.height());
    return SurfacePtr(cairo_image_surface_create_for_data(data, CAIRO_FORMAT_ARGB32, w, h, w * 4));
}

// Maps user space onto image pixels so that `rect` holds the whole image
// with its first row at the rect's max-y.
cairo_matrix_t imageMatrix(CGRect rect, const CGImage& image) {
    // Example: a 10 × 20 image in the rect (5, 5, 20, 40) gives sx = sy = 0.5, so y' = 22.5 -
    // 0.5y. The top edge y = 45 lands on row 0 and the bottom edge y = 5 on row 20. Both callers
    // turn empty rects away first, which keeps the divisions from a zero size.
    rect = CGRectStandardize(rect);
    double sx = image.width() / rect.size.width;
    double sy = image.height() / rect.size.height;
    cairo_matrix_t m;
    cairo_matrix_init(&m, sx, 0, 0, -sy, -CGRectGetMinX(rect) * sx, CGRectGetMaxY(rect) * sy);
    return m;
}

cairo_filter_t imageFilter(CGInterpolationQuality quality) {
    return quality == CGInterpolationQuality::None ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_GOOD;
}

}  // namespace

CGContext::CGContext(size_t width, size_t height, bool opaque) : width_(width), height_(height) {
    surface_ = cairo_image_surface_create(opaque ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32,
                                          static_cast<int>(width), static_cast<int>(height));
    cr_ = cairo_create(surface_);
    // Core Graphics' device space has its origin at the bottom left.
    cairo_matrix_t flip;
    // Gives y' = height - y: with a height of 100, user y = 0 lands on the bottom edge, 100, of
    // cairo's top-left device space.
    cairo_matrix_init(&flip, 1, 0, 0, -1, 0, static_cast<double>(height));
    cairo_set_matrix(cr_, &flip);
    // cairo would otherwise start with a line width of 2.
    cairo_set_line_width(cr_, 1);
    cairo_set_miter_limit(cr_, 10);
}

CGContext::~CGContext() {
    // The cairo context holds its own reference to the surface, so both handles have to be
    // released.
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
}

// ---- state ------------------------------------------------------------------

void CGContext::saveGState() {
    cairo_save(cr_);
    // Copies the top entry. The copy shares the mask surface through its pointer, which is fine
    // because clipToMask replaces a mask and does not edit it.
    states_.push_back(state());
}

void CGContext::restoreGState() {
    // The bottom entry is the initial state and must stay, since state() reads the last one. An
    // unmatched cairo_restore would also put cr_ into an error state that stops later drawing.
    if (states_.size() < 2) return;
    cairo_restore(cr_);
    states_.pop_back();
}

void CGContext::translateCTM(CGFloat tx, CGFloat ty) {
    cairo_translate(cr_, tx, ty);
}
void CGContext::scaleCTM(CGFloat sx, CGFloat sy) {
    if (sx == 0 || sy == 0) return;  // cairo cannot hold a singular matrix
    cairo_scale(cr_, sx, sy);
}
void CGContext::rotateCTM(CGFloat angle) {
    cairo_rotate(cr_, angle);
}
void CGContext::concatCTM(const CGAffineTransform& t) {
    // A zero determinant means a singular matrix, which would leave cr_ in a lasting error state,
    // so the call is ignored.
    if (t.a * t.d - t.b * t.c == 0) return;
    cairo_matrix_t m = toCairo(t);
    cairo_transform(cr_, &m);
}

CGAffineTransform CGContext::getCTM() const {
    cairo_matrix_t m;
    cairo_get_matrix(cr_, &m);
    // The stored matrix includes the constructor's flip to top-left pixels; a second flip cancels
    // it. In an untouched context of height 100, y becomes 100 - y and then y again, so the result
    // is the identity.
    CGAffineTransform flip{1, 0, 0, -1, 0, static_cast<CGFloat>(height_)};
    return CGAffineTransformConcat(fromCairo(m), flip);
}

// ---- paint ------------------------------------------------------------------

void CGContext::setFillColorWithColor(const CGColor& color) {
    state().fill = color;
}
void CGContext::setStrokeColorWithColor(const CGColor& color) {
    state().stroke = color;
}
void CGContext::setLineWidth(CGFloat width) {
    cairo_set_line_width(cr_, std::max(0.0, width));
}

void CGContext::setLineCap(CGLineCap cap) {
    switch (cap) {
        case CGLineCap::Butt:
            cairo_set_line_cap(cr_, CAIRO_LINE_CAP_BUTT);
            break;
        case CGLineCap::Round:
            cairo_set_line_cap(cr_, CAIRO_LINE_CAP_ROUND);
            break;
        case CGLineCap::Square:
            cairo_set_line_cap(cr_, CAIRO_LINE_CAP_SQUARE);
            break;
    }
}

void CGContext::setLineJoin(CGLineJoin join) {
    switch (join) {
        case CGLineJoin::Miter:
            cairo_set_line_join(cr_, CAIRO_LINE_JOIN_MITER);
            break;
        case CGLineJoin::Round:
            cairo_set_line_join(cr_, CAIRO_LINE_JOIN_ROUND);
            break;
        case CGLineJoin::Bevel:
            cairo_set_line_join(cr_, CAIRO_LINE_JOIN_BEVEL);
            break;
    }
}

void CGContext::setAlpha(CGFloat alpha) {
    state().alpha = std::clamp(alpha, 0.0, 1.0);
}
void CGContext::setBlendMode(CGBlendMode mode) {
    state().blend = mode;
}
void CGContext::setShouldAntialias(bool antialias) {
    cairo_set_antialias(cr_, antialias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
}
void CGContext::setInterpolationQuality(CGInterpolationQuality quality) {
    state().interpolation = quality;
}

// ---- path -------------------------------------------------------------------

void CGContext::beginPath() {
    cairo_new_path(cr_);
}
void CGContext::moveToPoint(CGFloat x, CGFloat y) {
    cairo_move_to(cr_, x, y);
}
void CGContext::addLineToPoint(CGFloat x, CGFloat y) {
    // cairo would treat a line without a current point as a move and start a subpath; here it is
    // dropped.
    if (cairo_has_current_point(cr_)) cairo_line_to(cr_, x, y);
}

void CGContext::addArc(CGFloat x, CGFloat y, CGFloat radius, CGFloat startAngle, CGFloat endAngle,
                       bool clockwise) {
    // The arc is built in a scratch path so that CGMutablePath settles its direction and curves.
    // Seeding that path with the current point lets it also add whatever joins that point to the
    // arc.
    auto arc = alloc<CGMutablePath>();
    bool joined = cairo_has_current_point(cr_);
    if (joined) {
        double cx, cy;
        cairo_get_current_point(cr_, &cx, &cy);
        arc->moveTo({cx, cy});
    }
    arc->addArc({x, y}, radius, startAngle, endAngle, clockwise);
    // With a current point the copy's first element only repeats it.
    const auto& els = arc->elements();
    // Replaying the seeded move would begin a new subpath and break the outline in two.
    for (size_t i = joined ? 1 : 0; i < els.size(); ++i) {
        const CGPathElement& e = els[i];
        const auto& p = e.points;
        switch (e.type) {
            case CGPathElementType::MoveToPoint:
                cairo_move_to(cr_, p[0].x, p[0].y);
                break;
            case CGPathElementType::AddLineToPoint:
                cairo_line_to(cr_, p[0].x, p[0].y);
                break;
            case CGPathElementType::AddCurveToPoint:
                cairo_curve_to(cr_, p[0].x, p[0].y, p[1].x, p[1].y, p[2].x, p[2].y);
                break;
            default:
                break;
        }
    }
}

// Appends to the current path. cairo transforms points by the CTM in force as they are added, so
// later CTM changes do not move them.
void CGContext::addPath(const CGPath* path) {
    if (!path) return;
    double cx = 0, cy = 0;
    for (const CGPathElement& e : path->elements()) {
        switch (e.type) {
            case CGPathElementType::MoveToPoint:
                cairo_move_to(cr_, e.points[0].x, e.points[0].y);
                break;
            case CGPathElementType::AddLineToPoint:
                cairo_line_to(cr_, e.points[0].x, e.points[0].y);
                break;
            case CGPathElementType::AddQuadCurveToPoint: {
                if (!cairo_has_current_point(cr_)) break;
                cairo_get_current_point(cr_, &cx, &cy);
                CGPoint cp = e.points[0], end = e.points[1];
                // cairo has only cubic curves, so each control point goes two thirds of the way
                // from an end point to the quadratic's one. From (0, 0) through (3, 6) to (6, 0),
                // they are (2, 4) and (4, 4), and the curve is exactly the same.
                cairo_curve_to(cr_, cx + 2.0 / 3.0 * (cp.x - cx), cy + 2.0 / 3.0 * (cp.y - cy),
                               end.x + 2.0 / 3.0 * (cp.x - end.x),
                               end.y + 2.0 / 3.0 * (cp.y - end.y), end.x, end.y);
                break;
            }
            case CGPathElementType::AddCurveToPoint:
                cairo_curve_to(cr_, e.points[0].x, e.points[0].y, e.points[1].x, e.points[1].y,
                               e.points[2].x, e.points[2].y);
                break;
            case CGPathElementType::CloseSubpath:
                cairo_close_path(cr_);
                break;
        }
    }
}

void CGContext::addRect(CGRect rect) {
    if (CGRectIsNull(rect)) return;
    rect = CGRectStandardize(rect);
    cairo_rectangle(cr_, rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
}

void CGContext::closePath() {
    if (cairo_has_current_point(cr_)) cairo_close_path(cr_);
}

bool CGContext::isPathEmpty() const {
    // The copy is ours to free. If cr_ is in an error state the copy has no data, so the path
    // counts as empty.
    cairo_path_t* path = cairo_copy_path(cr_);
    bool empty = path->num_data == 0;
    cairo_path_destroy(path);
    return empty;
}

// ---- drawing ----------------------------------------------------------------

void CGContext::fillPath() {
    render(Shape::Fill, &state().fill, nullptr, false);
}
void CGContext::eoFillPath() {
    render(Shape::EOFill, &state().fill, nullptr, false);
}
void CGContext::strokePath() {
    render(Shape::Stroke, &state().stroke, nullptr, false);
}

void CGContext::drawPath(CGPathDrawingMode mode) {
    switch (mode) {
        case CGPathDrawingMode::Fill:
            fillPath();
            break;
        case CGPathDrawingMode::EOFill:
            eoFillPath();
            break;
        case CGPathDrawingMode::Stroke:
            strokePath();
            break;
        case CGPathDrawingMode::FillStroke:
            // The fill keeps the path so that strokePath still has an outline to draw; the stroke
            // then consumes it.
            render(Shape::Fill, &state().fill, nullptr, true);
            strokePath();
            break;
        case CGPathDrawingMode::EOFillStroke:
            render(Shape::EOFill, &state().fill, nullptr, true);
            strokePath();
            break;
    }
}

void CGContext::drawRectShape(CGRect rect, Shape shape, const CGColor* color) {
    // Sets the caller's path aside, because render consumes whatever path is current. The copy
    // holds user-space points, so it must be appended under the same CTM; render leaves the CTM as
    // it was.
    cairo_path_t* saved = cairo_copy_path(cr_);
    cairo_new_path(cr_);
    addRect(rect);
    render(shape, color, nullptr, false);
    cairo_append_path(cr_, saved);
    cairo_path_destroy(saved);
}

void CGContext::fillRect(CGRect rect) {
    drawRectShape(rect, Shape::Fill, &state().fill);
}
void CGContext::strokeRect(CGRect rect) {
    drawRectShape(rect, Shape::Stroke, &state().stroke);
}

void CGContext::clearRect(CGRect rect) {
    CGBlendMode saved = state().blend;
    CGFloat savedAlpha = state().alpha;
    // The blend mode and alpha are swapped in place and put back after the draw. The Clear
    // operator ignores the fill colour, which is passed only because render needs a source. A clip
    // mask still weights the clearing.
    state().blend = CGBlendMode::Clear;
    state().alpha = 1;
    drawRectShape(rect, Shape::Fill, &state().fill);
    state().blend = saved;
    state().alpha = savedAlpha;
}

void CGContext::drawImage(CGRect rect, const CGImage* image) {
    if (!image || CGRectIsEmpty(rect)) return;
    cairo_path_t* saved = cairo_copy_path(cr_);
    cairo_new_path(cr_);
    addRect(rect);
    // Borrows the image pointer for this one call; nothing keeps it after render returns.
    ImageSource source{rect, image};
    render(Shape::Fill, nullptr, &source, false);
    cairo_append_path(cr_, saved);
    cairo_path_destroy(saved);
}

void CGContext::setSource(cairo_t* cr, const CGColor* color, const ImageSource* image,
                          double* alpha) {
    // Colours fold the global alpha into their own: 0.5 with a global 0.5 gives 0.25, and *alpha
    // is 1. An image pattern has no such slot, so its global alpha goes back to the caller to
    // apply while painting. Without a colour, `image` must be set.
    if (color) {
        auto c = color->rgba();
        cairo_set_source_rgba(cr, c[0], c[1], c[2], c[3] * state().alpha);
        *alpha = 1;
        return;
    }
    SurfacePtr surface = imageSurface(*image->image);
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(surface.get());
    cairo_matrix_t m = imageMatrix(image->rect, *image->image);
    cairo_pattern_set_matrix(pattern, &m);
    // Repeats the edge pixels so that filtering at the border does not mix in transparency. The
    // spread beyond the rect is cut off by the shape being painted.
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(pattern, imageFilter(state().interpolation));
    cairo_set_source(cr, pattern);
    // The cairo context now holds the pattern and the pattern holds the surface, so the local
    // handles can go. The pixels still belong to the image, so callers must drop this source
    // before the image goes away.
    cairo_pattern_destroy(pattern);
    *alpha = state().alpha;
}

void CGContext::render(Shape shape, const CGColor* color, const ImageSource* image, bool preserve) {
    // Must come before willDraw, so that earlier drawing through cairoContext() gets its didDraw
    // before this call's hooks start.
    settleExternalDrawing();
    willDraw();
    // Multiply without a mask goes direct; SourceIn, or any mode under a clip mask, needs the
    // composited route.
    if (!state().mask && !isUnbounded(state().blend)) {
        renderDirect(shape, color, image, preserve);
    } else {
        renderComposited(shape, color, image, preserve);
    }
    didDraw();
}

void CGContext::renderDirect(Shape shape, const CGColor* color, const ImageSource* image,
                             bool preserve) {
    cairo_save(cr_);
    double alpha = 1;
    setSource(cr_, color, image, &alpha);
    cairo_set_operator(cr_, cairoOperator(state().blend));
    cairo_set_fill_rule(
        cr_, shape == Shape::EOFill ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    // The path is not part of what cairo_save keeps, and the fill, stroke or clip below consumes
    // it, so it has to be copied to survive.
    cairo_path_t* path = preserve ? cairo_copy_path(cr_) : nullptr;
    // Strokes need no alpha branch: they come with a colour, for which setSource reports 1.
    if (shape == Shape::Stroke) {
        cairo_stroke(cr_);
    } else if (alpha >= 1) {
        cairo_fill(cr_);
    } else {
        // cairo_fill takes no alpha, so a translucent image is painted through the shape as a
        // temporary clip, which cairo_restore removes.
        cairo_clip(cr_);
        cairo_paint_with_alpha(cr_, alpha);
    }
    // Also drops the source set above, so cr_ no longer refers to the image's pixels.
    cairo_restore(cr_);
    if (path) {
        cairo_append_path(cr_, path);
        cairo_path_destroy(path);
    }
}

// The general form: coverage of the shape (times any clip mask) decides how
// much of `source op destination` replaces the destination. This keeps every
// blend mode inside the shape, as Core Graphics does.
void CGContext::renderComposited(Shape shape, const CGColor* color, const ImageSource* image,
                                 bool preserve) {
    int w = static_cast<int>(width_), h = static_cast<int>(height_);
    cairo_matrix_t ctm;
    cairo_get_matrix(cr_, &ctm);
    cairo_path_t* path = cairo_copy_path(cr_);

    // 1. Coverage of the shape.
    SurfacePtr coverage(cairo_image_surface_create(CAIRO_FORMAT_A8, w, h));
    cairo_t* cov = cairo_create(coverage.get());
    cairo_set_matrix(cov, &ctm);
    cairo_append_path(cov, path);
    // A new cairo context starts with defaults, so the settings that shape the outline are carried
    // over from cr_.
    cairo_set_antialias(cov, cairo_get_antialias(cr_));
    cairo_set_line_width(cov, cairo_get_line_width(cr_));
    cairo_set_line_cap(cov, cairo_get_line_cap(cr_));
    cairo_set_line_join(cov, cairo_get_line_join(cr_));
    cairo_set_miter_limit(cov, cairo_get_miter_limit(cr_));
    cairo_set_fill_rule(
        cov, shape == Shape::EOFill ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    cairo_set_source_rgba(cov, 0, 0, 0, 1);
    if (shape == Shape::Stroke) {
        cairo_stroke(cov);
    } else {
        cairo_fill(cov);
    }
    if (state().mask) {
        // The mask is in device pixels, so the CTM must not apply. DEST_IN multiplies the two:
        // coverage 0.5 under mask 0.5 becomes 0.25.
        cairo_identity_matrix(cov);
        cairo_set_operator(cov, CAIRO_OPERATOR_DEST_IN);
        cairo_set_source_surface(cov, state().mask.get(), 0, 0);
        cairo_paint(cov);
    }
    cairo_destroy(cov);

    // 2. The blend of the source with the destination everywhere.
    cairo_surface_flush(surface_);
    SurfacePtr result(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h));
    cairo_t* res = cairo_create(result.get());
    // Starts from an exact copy of the destination, drawn pixel for pixel under the identity
    // matrix, so that the blend below has something to work on without touching surface_.
    cairo_set_source_surface(res, surface_, 0, 0);
    cairo_set_operator(res, CAIRO_OPERATOR_SOURCE);
    cairo_paint(res);
    // Has to precede setSource, because cairo fixes a pattern to the matrix in force when the
    // source is set.
    cairo_set_matrix(res, &ctm);
    double alpha = 1;
    setSource(res, color, image, &alpha);
    cairo_set_operator(res, cairoOperator(state().blend));
    cairo_paint_with_alpha(res, alpha);
    cairo_destroy(res);

    // 3. Coverage-weighted replace, inside the clip.
    cairo_save(cr_);
    // Both scratch surfaces match the device pixel for pixel. The clip held by cr_ is unaffected
    // by the matrix and still limits the result.
    cairo_identity_matrix(cr_);
    cairo_set_source_surface(cr_, result.get(), 0, 0);
    cairo_set_operator(cr_, CAIRO_OPERATOR_SOURCE);
    // With SOURCE, the mask mixes old and new: coverage 0.25 keeps three quarters of the old pixel
    // and takes one quarter of the blended one. Where coverage is 0 the pixel stays as it was.
    cairo_mask_surface(cr_, coverage.get(), 0, 0);
    cairo_restore(cr_);

    // cairo_mask_surface leaves the path alone, so it is cleared here to match the direct route.
    cairo_new_path(cr_);
    if (preserve) cairo_append_path(cr_, path);
    cairo_path_destroy(path);
}

// ---- clipping ---------------------------------------------------------------

void CGContext::clip() {
    // The rule stays set on cr_ afterwards, so each clip method sets its own. The new clip
    // intersects the old one and consumes the path; restoreGState is what widens it again.
    cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
    cairo_clip(cr_);
}

void CGContext::eoClip() {
    cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_clip(cr_);
}

void CGContext::clipToRect(CGRect rect) {
    cairo_path_t* saved = cairo_copy_path(cr_);
    cairo_new_path(cr_);
    // A null rect adds nothing, and clipping to an empty path leaves no area to draw in.
    addRect(rect);
    clip();
    cairo_append_path(cr_, saved);
    cairo_path_destroy(saved);
}

void CGContext::clipToMask(CGRect rect, const CGImage* mask) {
    // Here an empty rect leaves the clip unchanged.
    if (!mask || CGRectIsEmpty(rect)) return;
    int w = static_cast<int>(width_), h = static_cast<int>(height_);
    // The mask's own coverage: alpha, or grey level for an opaque image.
    int mw = static_cast<int>(mask->width()), mh = static_cast<int>(mask->height());
    SurfacePtr alphaOnly(cairo_image_surface_create(CAIRO_FORMAT_A8, mw, mh));
    // cairo needs a flush before its pixels are written directly, and the mark_dirty after the
    // loop to notice the new bytes.
    cairo_surface_flush(alphaOnly.get());
    unsigned char* data = cairo_image_surface_get_data(alphaOnly.get());
    int stride = cairo_image_surface_get_stride(alphaOnly.get());
    bool useAlpha = platform::detail::layoutHasAlpha(mask->layout());
    for (int y = 0; y < mh; ++y) {
        for (int x = 0; x < mw; ++x) {
            uint32_t p = mask->argb32()[static_cast<size_t>(y) * mw + x];
            uint32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
            // cairo may pad A8 rows, so the target uses the stride while the source is packed by
            // width. The grey weights add up to 1000 and the 500 rounds: white gives 255, pure red
            // 76245 + 500 over 1000, so 76.
            data[y * stride + x] =
                useAlpha
                    ? static_cast<unsigned char>(p >> 24)
                    : static_cast<unsigned char>((r * 299u + g * 587u + b * 114u + 500u) / 1000u);
        }
    }
    cairo_surface_mark_dirty(alphaOnly.get());

    // A new surface starts at zero, so whatever lies outside the rect is blocked. The CTM applied
    // below is the one in force now; later changes do not move the mask.
    cairo_surface_t* combined = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
    cairo_t* c = cairo_create(combined);
    cairo_matrix_t ctm;
    cairo_get_matrix(cr_, &ctm);
    cairo_set_matrix(c, &ctm);
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(alphaOnly.get());
    cairo_matrix_t m = imageMatrix(rect, *mask);
    cairo_pattern_set_matrix(pattern, &m);
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(pattern, imageFilter(state().interpolation));
    cairo_set_source(c, pattern);
    cairo_pattern_destroy(pattern);
    CGRect r = CGRectStandardize(rect);
    cairo_rectangle(c, r.origin.x, r.origin.y, r.size.width, r.size.height);
    cairo_fill(c);
    // Successive masks multiply, so a further call can only narrow what is painted.
    if (state().mask) {
        cairo_identity_matrix(c);
        cairo_set_operator(c, CAIRO_OPERATOR_DEST_IN);
        cairo_set_source_surface(c, state().mask.get(), 0, 0);
        cairo_paint(c);
    }
    cairo_destroy(c);
    // Replaces the pointer and leaves the old surface intact, so states saved earlier still see
    // their own mask after a restore.
    state().mask = std::shared_ptr<cairo_surface_t>(combined, cairo_surface_destroy);
}

// ---- backend ----------------------------------------------------------------

cairo_t* CGContext::cairoContext() {
    settleExternalDrawing();
    willDraw();
    // willDraw has run, but the caller draws after this returns, so didDraw is left to
    // settleExternalDrawing.
    externalDrawing_ = true;
    return cr_;
}

void CGContext::withCairo(const std::function<void(cairo_t*)>& draw) {
    if (!draw) return;
    settleExternalDrawing();
    willDraw();
    // The drawing ends inside this call, so didDraw can follow at once and no flag is needed.
    draw(cr_);
    didDraw();
}

void CGContext::settleExternalDrawing() {
    if (!externalDrawing_) return;
    // Cleared before the hook runs, so a nested call from didDraw returns at once.
    externalDrawing_ = false;
    didDraw();
}
