#pragma once
// A drawing context on a cairo image surface. Core Graphics semantics are
// kept: user space starts with a bottom-left origin (bitmap contexts) unless
// the creator flips it (UIKit contexts), the current path is consumed by
// each drawing call, and images draw with their first row at the rect's
// max-y in user space.
//
// The CGContext… C names are thin wrappers that do nothing for a null
// context.
#include <functional>
#include <memory>
#include <vector>

#include "Core/NSObject.h"
#include "CoreGraphics/CGAffineTransform.h"
#include "CoreGraphics/CGColor.h"
#include "CoreGraphics/CGImage.h"
#include "CoreGraphics/CGPath.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

enum class CGBlendMode : int32_t {
    Normal = 0,
    Multiply = 1,
    Clear = 16,
    Copy = 17,
    SourceIn = 18,
    DestinationIn = 22,
};

enum class CGLineCap : int32_t { Butt = 0, Round = 1, Square = 2 };
enum class CGLineJoin : int32_t { Miter = 0, Round = 1, Bevel = 2 };
enum class CGInterpolationQuality : int32_t {
    Default = 0,
    None = 1,
    Low = 2,
    High = 3,
    Medium = 4
};
enum class CGPathDrawingMode : int32_t {
    Fill = 0,
    EOFill = 1,
    Stroke = 2,
    FillStroke = 3,
    EOFillStroke = 4,
};

class CGContext : public NSObject {
    PF_CLASS(CGContext, NSObject)
  public:
    ~CGContext() override;

    // Size of the backing surface in pixels.
    size_t pixelWidth() const { return width_; }
    size_t pixelHeight() const { return height_; }

    // ---- state ----
    void saveGState();
    // Does nothing without a matching saveGState.
    void restoreGState();
    void translateCTM(CGFloat tx, CGFloat ty);
    void scaleCTM(CGFloat sx, CGFloat sy);
    void rotateCTM(CGFloat angle);
    void concatCTM(const CGAffineTransform& t);
    // User space to device pixels with a bottom-left origin.
    CGAffineTransform getCTM() const;

    // ---- paint ----
    void setFillColorWithColor(const CGColor& color);
    void setStrokeColorWithColor(const CGColor& color);
    void setLineWidth(CGFloat width);
    void setLineCap(CGLineCap cap);
    void setLineJoin(CGLineJoin join);
    // Global alpha, clamped to [0, 1]; multiplies every drawing call.
    void setAlpha(CGFloat alpha);
    void setBlendMode(CGBlendMode mode);
    void setShouldAntialias(bool antialias);
    void setInterpolationQuality(CGInterpolationQuality quality);
    const CGColor& fillColor() const { return state().fill; }
    const CGColor& strokeColor() const { return state().stroke; }
    CGFloat alpha() const { return state().alpha; }
    CGBlendMode blendMode() const { return state().blend; }

    // ---- path ----
    void beginPath();
    void moveToPoint(CGFloat x, CGFloat y);
    void addLineToPoint(CGFloat x, CGFloat y);
    // `clockwise` in Core Graphics' y-up sense (CGMutablePath::addArc).
    void addArc(CGFloat x, CGFloat y, CGFloat radius, CGFloat startAngle, CGFloat endAngle,
                bool clockwise);
    void addPath(const CGPath* path);
    void addRect(CGRect rect);
    void closePath();
    bool isPathEmpty() const;

    // ---- drawing (each consumes the current path) ----
    void fillPath();
    void eoFillPath();
    void strokePath();
    void drawPath(CGPathDrawingMode mode);
    // The rectangle helpers leave the current path as it was.
    void fillRect(CGRect rect);
    void strokeRect(CGRect rect);
    // Makes the rectangle transparent (black in contexts without alpha),
    // whatever the blend mode; the clip still applies.
    void clearRect(CGRect rect);

    // ---- clipping ----
    void clip();
    void eoClip();
    void clipToRect(CGRect rect);
    // Limits drawing to `rect`, weighted by `mask`: its alpha, or for an
    // image without alpha its grey level (white paints, black masks). The
    // mask is placed like an image drawn into `rect`.
    void clipToMask(CGRect rect, const CGImage* mask);

    // ---- images ----
    // Scales `image` into `rect`, first row at the rect's max-y in user space.
    void drawImage(CGRect rect, const CGImage* image);

    // ---- backend ----
    // The cairo context for modules that draw with cairo directly (text).
    // Its user space is this context's. Pending pixel writes are taken in
    // first; call it for each drawing burst, or use withCairo, so the
    // context knows its pixels changed. Bracket state changes with
    // cairo_save / cairo_restore: line width, caps and joins are shared.
    cairo_t* cairoContext();
    void withCairo(const std::function<void(cairo_t*)>& draw);

  protected:
    // A context on a fresh surface of `width` × `height` pixels; `opaque`
    // surfaces have no alpha channel. The CTM starts as the identity with a
    // bottom-left origin.
    CGContext(size_t width, size_t height, bool opaque);

    // Bitmap contexts keep a byte buffer beside the surface: these run
    // before and after every call that changes pixels.
    virtual void willDraw() {}
    virtual void didDraw() {}
    // Applies drawing done through cairoContext() since the last call.
    void settleExternalDrawing();

    cairo_surface_t* surface_ = nullptr;
    cairo_t* cr_ = nullptr;
    size_t width_ = 0;
    size_t height_ = 0;

  private:
    struct State {
        CGColor fill = CGColor::gray(0, 1);
        CGColor stroke = CGColor::gray(0, 1);
        CGFloat alpha = 1;
        CGBlendMode blend = CGBlendMode::Normal;
        CGInterpolationQuality interpolation = CGInterpolationQuality::Default;
        // Device-sized A8 coverage from clipToMask, shared between saved states.
        std::shared_ptr<cairo_surface_t> mask;
    };
    enum class Shape { Fill, EOFill, Stroke };
    struct ImageSource {
        CGRect rect;
        const CGImage* image;
    };

    const State& state() const { return states_.back(); }
    State& state() { return states_.back(); }
    // Paints the colour or image through the current path drawn as `shape`;
    // keeps the path when `preserve`.
    void render(Shape shape, const CGColor* color, const ImageSource* image, bool preserve);
    void renderDirect(Shape shape, const CGColor* color, const ImageSource* image, bool preserve);
    void renderComposited(Shape shape, const CGColor* color, const ImageSource* image,
                          bool preserve);
    void setSource(cairo_t* cr, const CGColor* color, const ImageSource* image, double* alpha);
    void drawRectShape(CGRect rect, Shape shape, const CGColor* color);

    std::vector<State> states_{State{}};
    bool externalDrawing_ = false;
};

using CGContextRef = Ref<CGContext>;

inline void CGContextSaveGState(const CGContextRef& c) {
    if (c) c->saveGState();
}
inline void CGContextRestoreGState(const CGContextRef& c) {
    if (c) c->restoreGState();
}
inline void CGContextTranslateCTM(const CGContextRef& c, CGFloat tx, CGFloat ty) {
    if (c) c->translateCTM(tx, ty);
}
inline void CGContextScaleCTM(const CGContextRef& c, CGFloat sx, CGFloat sy) {
    if (c) c->scaleCTM(sx, sy);
}
inline void CGContextRotateCTM(const CGContextRef& c, CGFloat angle) {
    if (c) c->rotateCTM(angle);
}
inline void CGContextConcatCTM(const CGContextRef& c, const CGAffineTransform& t) {
    if (c) c->concatCTM(t);
}
inline CGAffineTransform CGContextGetCTM(const CGContextRef& c) {
    return c ? c->getCTM() : CGAffineTransformIdentity;
}
inline void CGContextSetFillColorWithColor(const CGContextRef& c, const CGColor& color) {
    if (c) c->setFillColorWithColor(color);
}
inline void CGContextSetStrokeColorWithColor(const CGContextRef& c, const CGColor& color) {
    if (c) c->setStrokeColorWithColor(color);
}
inline void CGContextSetLineWidth(const CGContextRef& c, CGFloat w) {
    if (c) c->setLineWidth(w);
}
inline void CGContextSetLineCap(const CGContextRef& c, CGLineCap cap) {
    if (c) c->setLineCap(cap);
}
inline void CGContextSetLineJoin(const CGContextRef& c, CGLineJoin join) {
    if (c) c->setLineJoin(join);
}
inline void CGContextSetAlpha(const CGContextRef& c, CGFloat a) {
    if (c) c->setAlpha(a);
}
inline void CGContextSetBlendMode(const CGContextRef& c, CGBlendMode mode) {
    if (c) c->setBlendMode(mode);
}
inline void CGContextSetShouldAntialias(const CGContextRef& c, bool on) {
    if (c) c->setShouldAntialias(on);
}
inline void CGContextSetInterpolationQuality(const CGContextRef& c, CGInterpolationQuality q) {
    if (c) c->setInterpolationQuality(q);
}
inline void CGContextBeginPath(const CGContextRef& c) {
    if (c) c->beginPath();
}
inline void CGContextMoveToPoint(const CGContextRef& c, CGFloat x, CGFloat y) {
    if (c) c->moveToPoint(x, y);
}
inline void CGContextAddLineToPoint(const CGContextRef& c, CGFloat x, CGFloat y) {
    if (c) c->addLineToPoint(x, y);
}
inline void CGContextAddArc(const CGContextRef& c, CGFloat x, CGFloat y, CGFloat radius,
                            CGFloat startAngle, CGFloat endAngle, int clockwise) {
    if (c) c->addArc(x, y, radius, startAngle, endAngle, clockwise != 0);
}
inline void CGContextAddPath(const CGContextRef& c, const CGPathRef& path) {
    if (c) c->addPath(path.get());
}
inline void CGContextAddRect(const CGContextRef& c, CGRect rect) {
    if (c) c->addRect(rect);
}
inline void CGContextClosePath(const CGContextRef& c) {
    if (c) c->closePath();
}
inline bool CGContextIsPathEmpty(const CGContextRef& c) {
    return !c || c->isPathEmpty();
}
inline void CGContextFillPath(const CGContextRef& c) {
    if (c) c->fillPath();
}
inline void CGContextEOFillPath(const CGContextRef& c) {
    if (c) c->eoFillPath();
}
inline void CGContextStrokePath(const CGContextRef& c) {
    if (c) c->strokePath();
}
inline void CGContextDrawPath(const CGContextRef& c, CGPathDrawingMode mode) {
    if (c) c->drawPath(mode);
}
inline void CGContextFillRect(const CGContextRef& c, CGRect rect) {
    if (c) c->fillRect(rect);
}
inline void CGContextStrokeRect(const CGContextRef& c, CGRect rect) {
    if (c) c->strokeRect(rect);
}
inline void CGContextClearRect(const CGContextRef& c, CGRect rect) {
    if (c) c->clearRect(rect);
}
inline void CGContextClip(const CGContextRef& c) {
    if (c) c->clip();
}
inline void CGContextEOClip(const CGContextRef& c) {
    if (c) c->eoClip();
}
inline void CGContextClipToRect(const CGContextRef& c, CGRect rect) {
    if (c) c->clipToRect(rect);
}
inline void CGContextClipToMask(const CGContextRef& c, CGRect rect, const CGImageRef& mask) {
    if (c) c->clipToMask(rect, mask.get());
}
inline void CGContextDrawImage(const CGContextRef& c, CGRect rect, const CGImageRef& image) {
    if (c) c->drawImage(rect, image.get());
}
