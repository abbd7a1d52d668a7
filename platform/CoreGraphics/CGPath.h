#pragma once
// Paths: a list of move / line / quadratic / cubic / close elements. Arcs,
// ellipses and rounded rectangles are stored as cubic Bézier segments, so
// two paths built the same way compare equal element by element (path
// animations rely on that). Builders take an optional transform applied to
// the points they add.
#include <array>
#include <vector>

#include "Core/NSObject.h"
#include "CoreGraphics/CGAffineTransform.h"

enum class CGPathElementType : int32_t {
    MoveToPoint = 0,
    AddLineToPoint = 1,
    AddQuadCurveToPoint = 2,
    AddCurveToPoint = 3,
    CloseSubpath = 4,
};

struct CGPathElement {
    CGPathElementType type = CGPathElementType::MoveToPoint;
    // Move and line use points[0]; quad uses [0] control, [1] end; cubic
    // uses [0], [1] controls and [2] end.
    std::array<CGPoint, 3> points{};
    friend bool operator==(const CGPathElement&, const CGPathElement&) = default;
};

class CGPath : public NSObject {
    PF_CLASS(CGPath, NSObject)
  public:
    CGPath() = default;

    const std::vector<CGPathElement>& elements() const { return elements_; }
    bool isEmpty() const { return elements_.empty(); }
    // The point the next segment starts from; zero for an empty path.
    CGPoint currentPoint() const { return current_; }

    // The box of every point including curve control points; CGRectNull for
    // an empty path.
    CGRect boundingBox() const;
    // The tight box of the drawn outline (curve extrema, not controls).
    CGRect pathBoundingBox() const;
    // Whether `p` is inside the filled area, under the even-odd or non-zero
    // winding rule. Open subpaths count as closed, as when filling.
    bool containsPoint(CGPoint p, bool evenOdd, const CGAffineTransform* m = nullptr) const;

    bool isEqual(const NSObject* other) const override;
    friend bool operator==(const CGPath& a, const CGPath& b) { return a.elements_ == b.elements_; }

  protected:
    std::vector<CGPathElement> elements_;
    CGPoint current_{};
    CGPoint subpathStart_{};
};

class CGMutablePath : public CGPath {
    PF_CLASS(CGMutablePath, CGPath)
  public:
    CGMutablePath() = default;
    // A mutable copy of `other` (empty for null).
    static Ref<CGMutablePath> copyOf(const CGPath* other);

    void moveTo(CGPoint p, const CGAffineTransform* m = nullptr);
    void addLineTo(CGPoint p, const CGAffineTransform* m = nullptr);
    void addQuadCurve(CGPoint cp, CGPoint end, const CGAffineTransform* m = nullptr);
    void addCurve(CGPoint cp1, CGPoint cp2, CGPoint end, const CGAffineTransform* m = nullptr);
    void closeSubpath();
    // An arc of the circle at `center` from `startAngle` to `endAngle`
    // (radians, measured from +x towards +y). `clockwise` follows Core
    // Graphics' y-up sense: true runs towards decreasing angles. A line joins
    // the current point to the arc's start; with no current subpath the arc
    // starts a new one. A sweep of 2π or more draws the full circle.
    void addArc(CGPoint center, CGFloat radius, CGFloat startAngle, CGFloat endAngle,
                bool clockwise, const CGAffineTransform* m = nullptr);
    // The arc of `radius` tangent to the lines current→p1 and p1→p2, joined
    // to the current point by a line. Collinear points or a zero radius give
    // a line to p1. Without a current point it does nothing.
    void addArcToPoint(CGPoint p1, CGPoint p2, CGFloat radius,
                       const CGAffineTransform* m = nullptr);
    void addRect(CGRect r, const CGAffineTransform* m = nullptr);
    // Corner radii are clamped to half the width and half the height.
    void addRoundedRect(CGRect r, CGFloat cornerWidth, CGFloat cornerHeight,
                        const CGAffineTransform* m = nullptr);
    void addEllipseInRect(CGRect r, const CGAffineTransform* m = nullptr);
    void addPath(const CGPath* other, const CGAffineTransform* m = nullptr);

    // Elliptic-quadrant helper used by rounded shapes: the quarter of the
    // ellipse (center, rx, ry) from `startAngle`, a quarter turn in the
    // direction given by `increasing`.
    void addQuarterEllipse(CGPoint center, CGFloat rx, CGFloat ry, CGFloat startAngle,
                           bool increasing, const CGAffineTransform* m = nullptr);

  private:
    bool hasCurrentPoint() const;
    void push(CGPathElementType type, std::initializer_list<CGPoint> pts,
              const CGAffineTransform* m);
};

using CGPathRef = Ref<const CGPath>;
using CGMutablePathRef = Ref<CGMutablePath>;

// The C names. Every function accepts null paths and then does nothing.
inline CGMutablePathRef CGPathCreateMutable() {
    return alloc<CGMutablePath>();
}
inline CGMutablePathRef CGPathCreateMutableCopy(const CGPathRef& p) {
    return CGMutablePath::copyOf(p.get());
}
inline CGPathRef CGPathCreateCopy(const CGPathRef& p) {
    return p ? CGPathRef(CGMutablePath::copyOf(p.get())) : nullptr;
}
CGPathRef CGPathCreateWithRect(CGRect r, const CGAffineTransform* m);
CGPathRef CGPathCreateWithEllipseInRect(CGRect r, const CGAffineTransform* m);
CGPathRef CGPathCreateWithRoundedRect(CGRect r, CGFloat cw, CGFloat ch, const CGAffineTransform* m);

inline void CGPathMoveToPoint(const CGMutablePathRef& p, const CGAffineTransform* m, CGFloat x,
                              CGFloat y) {
    if (p) p->moveTo({x, y}, m);
}
inline void CGPathAddLineToPoint(const CGMutablePathRef& p, const CGAffineTransform* m, CGFloat x,
                                 CGFloat y) {
    if (p) p->addLineTo({x, y}, m);
}
inline void CGPathAddQuadCurveToPoint(const CGMutablePathRef& p, const CGAffineTransform* m,
                                      CGFloat cpx, CGFloat cpy, CGFloat x, CGFloat y) {
    if (p) p->addQuadCurve({cpx, cpy}, {x, y}, m);
}
inline void CGPathAddCurveToPoint(const CGMutablePathRef& p, const CGAffineTransform* m,
                                  CGFloat cp1x, CGFloat cp1y, CGFloat cp2x, CGFloat cp2y, CGFloat x,
                                  CGFloat y) {
    if (p) p->addCurve({cp1x, cp1y}, {cp2x, cp2y}, {x, y}, m);
}
inline void CGPathCloseSubpath(const CGMutablePathRef& p) {
    if (p) p->closeSubpath();
}
inline void CGPathAddArc(const CGMutablePathRef& p, const CGAffineTransform* m, CGFloat x,
                         CGFloat y, CGFloat radius, CGFloat startAngle, CGFloat endAngle,
                         bool clockwise) {
    if (p) p->addArc({x, y}, radius, startAngle, endAngle, clockwise, m);
}
inline void CGPathAddArcToPoint(const CGMutablePathRef& p, const CGAffineTransform* m, CGFloat x1,
                                CGFloat y1, CGFloat x2, CGFloat y2, CGFloat radius) {
    if (p) p->addArcToPoint({x1, y1}, {x2, y2}, radius, m);
}
inline void CGPathAddRect(const CGMutablePathRef& p, const CGAffineTransform* m, CGRect r) {
    if (p) p->addRect(r, m);
}
inline void CGPathAddRoundedRect(const CGMutablePathRef& p, const CGAffineTransform* m, CGRect r,
                                 CGFloat cw, CGFloat ch) {
    if (p) p->addRoundedRect(r, cw, ch, m);
}
inline void CGPathAddEllipseInRect(const CGMutablePathRef& p, const CGAffineTransform* m,
                                   CGRect r) {
    if (p) p->addEllipseInRect(r, m);
}
inline void CGPathAddPath(const CGMutablePathRef& p, const CGAffineTransform* m,
                          const CGPathRef& other) {
    if (p) p->addPath(other.get(), m);
}
inline bool CGPathIsEmpty(const CGPathRef& p) {
    return !p || p->isEmpty();
}
inline CGRect CGPathGetBoundingBox(const CGPathRef& p) {
    return p ? p->boundingBox() : CGRectNull;
}
inline CGRect CGPathGetPathBoundingBox(const CGPathRef& p) {
    return p ? p->pathBoundingBox() : CGRectNull;
}
inline CGPoint CGPathGetCurrentPoint(const CGPathRef& p) {
    return p ? p->currentPoint() : CGPointZero;
}
inline bool CGPathContainsPoint(const CGPathRef& p, const CGAffineTransform* m, CGPoint point,
                                bool eoFill) {
    return p && p->containsPoint(point, eoFill, m);
}
// Two null paths are equal; a null and a non-null path are not.
inline bool CGPathEqualToPath(const CGPathRef& a, const CGPathRef& b) {
    if (!a || !b) return !a && !b;
    return *a == *b;
}
