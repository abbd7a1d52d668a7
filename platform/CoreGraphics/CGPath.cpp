/*
 * Stores paths as a flat list of elements and answers geometric questions by replaying it. Points
 * are transformed when they are appended, so the list, the current point and the subpath start all
 * share the final coordinate space. Appending funnels through push(), which keeps those two points
 * in step with the list. Arcs, ellipses and rounded corners are reduced to cubic curves, so the
 * queries only deal with moves, lines, curves and closes.
 */
#include "CoreGraphics/CGPath.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr CGFloat kTwoPi = 2 * std::numbers::pi;
constexpr CGFloat kHalfPi = std::numbers::pi / 2;

// A null matrix means the identity.
CGPoint apply(CGPoint p, const CGAffineTransform* m) {
    return m ? CGPointApplyAffineTransform(p, *m) : p;
}

CGPoint lerp(CGPoint a, CGPoint b, CGFloat t) {
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
}

CGPoint cubicAt(CGPoint p0, CGPoint p1, CGPoint p2, CGPoint p3, CGFloat t) {
    CGFloat u = 1 - t;
    // Bernstein weights; they add up to 1, with t = 0 giving p0 and t = 1 giving p3.
    CGFloat a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
    return {a * p0.x + b * p1.x + c * p2.x + d * p3.x, a * p0.y + b * p1.y + c * p2.y + d * p3.y};
}

// Parameters in (0, 1) where one coordinate of the cubic has a zero
// derivative: the candidates for its extrema.
void cubicExtremaTimes(CGFloat p0, CGFloat p1, CGFloat p2, CGFloat p3, std::vector<CGFloat>& out) {
    // Derivative / 3 = a t^2 + b t + c.
    CGFloat a = -p0 + 3 * p1 - 3 * p2 + p3;
    CGFloat b = 2 * (p0 - 2 * p1 + p2);
    CGFloat c = p1 - p0;
    // The ends are left out because the caller adds the end points itself.
    auto keep = [&out](CGFloat t) {
        if (t > 0 && t < 1) out.push_back(t);
    };
    // With no quadratic term the derivative is a line with at most one root. Dividing by 2 * a
    // below would blow up here. Curves raised from a quadratic land in this branch, up to
    // rounding.
    if (std::fabs(a) < 1e-12) {
        if (std::fabs(b) > 1e-12) keep(-c / b);
        return;
    }
    CGFloat disc = b * b - 4 * a * c;
    // No real root means this coordinate runs one way along the whole curve.
    if (disc < 0) return;
    CGFloat s = std::sqrt(disc);
    keep((-b + s) / (2 * a));
    keep((-b - s) / (2 * a));
}

// Accumulates points into min and max edges. It starts inverted, so the first point sets all four
// edges, and a box that received no point is recognised by x1 > x2 and becomes CGRectNull.
struct Box {
    CGFloat x1 = INFINITY, y1 = INFINITY, x2 = -INFINITY, y2 = -INFINITY;
    void add(CGPoint p) {
        x1 = std::min(x1, p.x);
        y1 = std::min(y1, p.y);
        x2 = std::max(x2, p.x);
        y2 = std::max(y2, p.y);
    }
    CGRect rect() const { return x1 > x2 ? CGRectNull : CGRectMake(x1, y1, x2 - x1, y2 - y1); }
};

// Cubic control points of a quadratic segment.
void quadAsCubic(CGPoint p0, CGPoint cp, CGPoint end, CGPoint& c1, CGPoint& c2) {
    c1 = lerp(p0, cp, 2.0 / 3.0);
    c2 = lerp(end, cp, 2.0 / 3.0);
}

}  // namespace

// ---- CGPath ---------------------------------------------------------------

CGRect CGPath::boundingBox() const {
    Box box;
    for (const CGPathElement& e : elements_) {
        switch (e.type) {
            case CGPathElementType::MoveToPoint:
            case CGPathElementType::AddLineToPoint:
                box.add(e.points[0]);
                break;
            case CGPathElementType::AddQuadCurveToPoint:
                box.add(e.points[0]);
                box.add(e.points[1]);
                break;
            case CGPathElementType::AddCurveToPoint:
                for (const CGPoint& p : e.points) box.add(p);
                break;
            case CGPathElementType::CloseSubpath:
                break;
        }
    }
    return box.rect();
}

// Tight box of the drawn outline. Within a curve, a coordinate peaks either at an end or where its
// derivative is zero, so adding those points is enough. For the quadratic (0,0), (5,10), (10,0)
// the y derivative vanishes at t = 0.5, where y is 5.
CGRect CGPath::pathBoundingBox() const {
    Box box;
    // Elements store no start point, so the replay tracks it, along with the point a close returns
    // to.
    CGPoint cur{}, start{};
    std::vector<CGFloat> times;
    for (const CGPathElement& e : elements_) {
        switch (e.type) {
            case CGPathElementType::MoveToPoint:
                cur = start = e.points[0];
                box.add(cur);
                break;
            case CGPathElementType::AddLineToPoint:
                cur = e.points[0];
                box.add(cur);
                break;
            case CGPathElementType::AddQuadCurveToPoint:
            case CGPathElementType::AddCurveToPoint: {
                CGPoint c1, c2, end;
                if (e.type == CGPathElementType::AddQuadCurveToPoint) {
                    end = e.points[1];
                    quadAsCubic(cur, e.points[0], end, c1, c2);
                } else {
                    c1 = e.points[0];
                    c2 = e.points[1];
                    end = e.points[2];
                }
                times.clear();
                cubicExtremaTimes(cur.x, c1.x, c2.x, end.x, times);
                cubicExtremaTimes(cur.y, c1.y, c2.y, end.y, times);
                // Times found for x and for y are mixed: each yields a point on the curve, so it
                // can never enlarge the box wrongly.
                for (CGFloat t : times) box.add(cubicAt(cur, c1, c2, end, t));
                box.add(end);
                cur = end;
                break;
            }
            case CGPathElementType::CloseSubpath:
                // Adds no point, since the start went into the box with its move; only the cursor
                // has to go back for segments that follow.
                cur = start;
                break;
        }
    }
    return box.rect();
}

// Counts signed crossings of a ray from the point towards larger x. Upward edges add 1 and
// downward edges subtract 1, so the non-zero rule tests the sum and the even-odd rule its parity,
// which equals that of the number of crossings. The matrix maps the point, not the path.
bool CGPath::containsPoint(CGPoint p, bool evenOdd, const CGAffineTransform* m) const {
    p = apply(p, m);
    // Flatten each subpath into a closed polygon and take the winding number.
    int winding = 0;
    CGPoint cur{}, start{};
    bool open = false;
    auto edge = [&](CGPoint a, CGPoint b) {
        // Half-open in y: the lower end counts and the upper does not, so a ray through a shared
        // vertex is not counted twice, and horizontal edges count for nothing. The cross product
        // then tells whether the crossing lies on the ray's side.
        if (a.y <= p.y && b.y > p.y) {
            if ((b.x - a.x) * (p.y - a.y) - (p.x - a.x) * (b.y - a.y) > 0) ++winding;
        } else if (b.y <= p.y && a.y > p.y) {
            if ((b.x - a.x) * (p.y - a.y) - (p.x - a.x) * (b.y - a.y) < 0) --winding;
        }
    };
    // Fills treat unclosed subpaths as closed, so the missing edge is supplied here. Clearing the
    // flag stops an explicit close from being followed by a second closing edge.
    auto closeUp = [&] {
        if (open) edge(cur, start);
        cur = start;
        open = false;
    };
    // Chords per curve: more steps follow the curve more closely near its outline, at a cost for
    // each curve.
    constexpr int kSteps = 32;
    for (const CGPathElement& e : elements_) {
        switch (e.type) {
            case CGPathElementType::MoveToPoint:
                closeUp();
                cur = start = e.points[0];
                open = true;
                break;
            case CGPathElementType::AddLineToPoint:
                edge(cur, e.points[0]);
                cur = e.points[0];
                open = true;
                break;
            case CGPathElementType::AddQuadCurveToPoint:
            case CGPathElementType::AddCurveToPoint: {
                CGPoint c1, c2, end;
                if (e.type == CGPathElementType::AddQuadCurveToPoint) {
                    end = e.points[1];
                    quadAsCubic(cur, e.points[0], end, c1, c2);
                } else {
                    c1 = e.points[0];
                    c2 = e.points[1];
                    end = e.points[2];
                }
                CGPoint prev = cur;
                for (int i = 1; i <= kSteps; ++i) {
                    CGPoint next =
                        i == kSteps ? end : cubicAt(cur, c1, c2, end, CGFloat(i) / kSteps);
                    edge(prev, next);
                    prev = next;
                }
                cur = end;
                open = true;
                break;
            }
            case CGPathElementType::CloseSubpath:
                closeUp();
                break;
        }
    }
    closeUp();
    return evenOdd ? (winding % 2 != 0) : winding != 0;
}

bool CGPath::isEqual(const NSObject* other) const {
    // A null pointer or an object of another class fails the cast and compares unequal.
    auto* path = dynamic_cast<const CGPath*>(other);
    return path && *this == *path;
}

// ---- CGMutablePath --------------------------------------------------------

Ref<CGMutablePath> CGMutablePath::copyOf(const CGPath* other) {
    auto copy = alloc<CGMutablePath>();
    if (other) copy->addPath(other);
    return copy;
}

// Stays true after a close, because closing moves the current point back to the subpath start.
bool CGMutablePath::hasCurrentPoint() const {
    return !elements_.empty();
}

// Appends one element and updates the tracked points. The caller must pass as many points as the
// type needs, in untransformed space, and must have checked for a current point where the segment
// requires one.
void CGMutablePath::push(CGPathElementType type, std::initializer_list<CGPoint> pts,
                         const CGAffineTransform* m) {
    CGPathElement e;
    e.type = type;
    size_t i = 0;
    for (CGPoint p : pts) e.points[i++] = apply(p, m);
    elements_.push_back(e);
    switch (type) {
        case CGPathElementType::MoveToPoint:
            // Read from the element, not from the arguments, so the tracked points are the
            // transformed ones.
            current_ = subpathStart_ = e.points[0];
            break;
        case CGPathElementType::AddLineToPoint:
            current_ = e.points[0];
            break;
        case CGPathElementType::AddQuadCurveToPoint:
            current_ = e.points[1];
            break;
        case CGPathElementType::AddCurveToPoint:
            current_ = e.points[2];
            break;
        case CGPathElementType::CloseSubpath:
            current_ = subpathStart_;
            break;
    }
}

void CGMutablePath::moveTo(CGPoint p, const CGAffineTransform* m) {
    push(CGPathElementType::MoveToPoint, {p}, m);
}

void CGMutablePath::addLineTo(CGPoint p, const CGAffineTransform* m) {
    if (!hasCurrentPoint()) return;  // a segment needs a start point
    push(CGPathElementType::AddLineToPoint, {p}, m);
}

void CGMutablePath::addQuadCurve(CGPoint cp, CGPoint end, const CGAffineTransform* m) {
    if (!hasCurrentPoint()) return;
    push(CGPathElementType::AddQuadCurveToPoint, {cp, end}, m);
}

void CGMutablePath::addCurve(CGPoint cp1, CGPoint cp2, CGPoint end, const CGAffineTransform* m) {
    if (!hasCurrentPoint()) return;
    push(CGPathElementType::AddCurveToPoint, {cp1, cp2, end}, m);
}

void CGMutablePath::closeSubpath() {
    // Skips a repeated close, which would add an element without changing the shape.
    if (!hasCurrentPoint() || elements_.back().type == CGPathElementType::CloseSubpath) return;
    push(CGPathElementType::CloseSubpath, {}, nullptr);
}

// Appends one cubic for a quarter turn from a0. The curve really begins at the current point, so
// callers must already stand at the quarter's start point; only an empty path gets a move there.
void CGMutablePath::addQuarterEllipse(CGPoint c, CGFloat rx, CGFloat ry, CGFloat a0,
                                      bool increasing, const CGAffineTransform* m) {
    CGFloat a1 = increasing ? a0 + kHalfPi : a0 - kHalfPi;
    // Tangent length that makes the cubic follow the arc closely, about 0.5523 for a quarter. It
    // turns negative when the angle decreases, which reverses both control points without a
    // separate case.
    CGFloat k = 4.0 / 3.0 * std::tan((a1 - a0) / 4);
    CGPoint p0{c.x + rx * std::cos(a0), c.y + ry * std::sin(a0)};
    CGPoint p1{c.x + rx * std::cos(a1), c.y + ry * std::sin(a1)};
    CGPoint cp1{p0.x - k * rx * std::sin(a0), p0.y + k * ry * std::cos(a0)};
    CGPoint cp2{p1.x + k * rx * std::sin(a1), p1.y - k * ry * std::cos(a1)};
    if (!hasCurrentPoint()) moveTo(p0, m);
    push(CGPathElementType::AddCurveToPoint, {cp1, cp2, p1}, m);
}

// Clockwise here means decreasing angles. The sweep is reduced to one turn, the start is joined to
// the path, and the arc is then split into cubics of at most about a quarter turn.
void CGMutablePath::addArc(CGPoint center, CGFloat radius, CGFloat startAngle, CGFloat endAngle,
                           bool clockwise, const CGAffineTransform* m) {
    // Measured in the direction of travel, so both directions share the reduction below. From 0 to
    // pi/2 clockwise gives -pi/2, which wraps to 3 pi/2 and is negated to -3 pi/2.
    CGFloat sweep = clockwise ? startAngle - endAngle : endAngle - startAngle;
    // Tested before the remainder, which would turn a full circle into a sweep of 0.
    if (sweep >= kTwoPi) {
        sweep = kTwoPi;
    } else {
        sweep = std::fmod(sweep, kTwoPi);
        if (sweep < 0) sweep += kTwoPi;
    }
    if (clockwise) sweep = -sweep;

    CGPoint start{center.x + radius * std::cos(startAngle),
                  center.y + radius * std::sin(startAngle)};
    // An open subpath is joined to the arc by a line; an empty path or a closed subpath starts a
    // new one instead.
    if (hasCurrentPoint() && elements_.back().type != CGPathElementType::CloseSubpath) {
        push(CGPathElementType::AddLineToPoint, {start}, m);
    } else {
        moveTo(start, m);
    }
    // Comes after the join, so an empty arc still moves the current point to its start.
    if (sweep == 0 || radius == 0) return;

    // The small slack absorbs rounding, so a quarter turn slightly above pi/2 stays one segment
    // instead of two. A sweep of 3 pi/2 gives 3.
    int segments = std::max(1, static_cast<int>(std::ceil(std::fabs(sweep) / kHalfPi - 1e-9)));
    CGFloat step = sweep / segments;
    CGFloat k = 4.0 / 3.0 * std::tan(step / 4);
    CGFloat a0 = startAngle;
    for (int i = 0; i < segments; ++i) {
        // The last end angle is computed from the whole sweep, so errors from repeated additions
        // do not reach the end point.
        CGFloat a1 = (i == segments - 1) ? startAngle + sweep : a0 + step;
        CGPoint p0{center.x + radius * std::cos(a0), center.y + radius * std::sin(a0)};
        CGPoint p1{center.x + radius * std::cos(a1), center.y + radius * std::sin(a1)};
        CGPoint cp1{p0.x - k * radius * std::sin(a0), p0.y + k * radius * std::cos(a0)};
        CGPoint cp2{p1.x + k * radius * std::sin(a1), p1.y - k * radius * std::cos(a1)};
        push(CGPathElementType::AddCurveToPoint, {cp1, cp2, p1}, m);
        a0 = a1;
    }
}

// Rounds the corner at p1 with an arc touching the lines p1-p0 and p1-p2. For (0,0), (10,0),
// (10,10) and radius 5, the tangent points are (5,0) and (10,5), the centre is (5,5) and the arc
// runs from -pi/2 to 0.
void CGMutablePath::addArcToPoint(CGPoint p1, CGPoint p2, CGFloat radius,
                                  const CGAffineTransform* m) {
    if (!hasCurrentPoint()) return;
    // The current point is stored transformed; work in untransformed space.
    CGPoint p0 = current_;
    if (m) p0 = CGPointApplyAffineTransform(p0, CGAffineTransformInvert(*m));
    CGFloat v1x = p0.x - p1.x, v1y = p0.y - p1.y;
    CGFloat v2x = p2.x - p1.x, v2y = p2.y - p1.y;
    CGFloat l1 = std::hypot(v1x, v1y), l2 = std::hypot(v2x, v2y);
    CGFloat cross = v1x * v2y - v1y * v2x;
    // Without a real corner no circle touches both lines, so a line to p1 is drawn. Scaling the
    // tolerance by both lengths makes this a test of the angle, independent of the size of the
    // drawing. It also keeps the divisions below away from zero.
    if (radius <= 0 || l1 == 0 || l2 == 0 || std::fabs(cross) < 1e-12 * l1 * l2) {
        push(CGPathElementType::AddLineToPoint, {p1}, m);
        return;
    }
    v1x /= l1, v1y /= l1, v2x /= l2, v2y /= l2;
    // Rounding can push the dot product just past 1 or -1, where acos returns NaN.
    CGFloat cosTheta = std::clamp(v1x * v2x + v1y * v2y, -1.0, 1.0);
    CGFloat theta = std::acos(cosTheta);  // angle at p1 between the two lines
    // Distance from p1 to both tangent points. It is not limited by l1 or l2, so a large radius
    // can place them beyond p0 or p2.
    CGFloat dist = radius / std::tan(theta / 2);
    CGPoint t1{p1.x + v1x * dist, p1.y + v1y * dist};
    CGPoint t2{p1.x + v2x * dist, p1.y + v2y * dist};
    // The centre lies along the bisector, radius away from both tangents.
    CGFloat bx = v1x + v2x, by = v1y + v2y;
    CGFloat bl = std::hypot(bx, by);
    CGFloat cd = radius / std::sin(theta / 2);
    CGPoint c{p1.x + bx / bl * cd, p1.y + by / bl * cd};
    CGFloat a0 = std::atan2(t1.y - c.y, t1.x - c.x);
    CGFloat a1 = std::atan2(t2.y - c.y, t2.x - c.x);
    // Turning left (cross < 0 in y-up terms) runs the arc towards increasing
    // angles; pick the short way round.
    CGFloat sweep = a1 - a0;
    while (sweep > std::numbers::pi) sweep -= kTwoPi;
    while (sweep < -std::numbers::pi) sweep += kTwoPi;
    // addArc supplies the line from the current point to t1. The direction flag has to match the
    // sign of the sweep, or the arc would go the long way round.
    addArc(c, radius, a0, a0 + sweep, sweep < 0, m);
}

void CGMutablePath::addRect(CGRect r, const CGAffineTransform* m) {
    r = CGRectStandardize(r);
    // A null rectangle adds nothing, whereas an empty one still adds its four corners.
    if (CGRectIsNull(r)) return;
    moveTo({CGRectGetMinX(r), CGRectGetMinY(r)}, m);
    push(CGPathElementType::AddLineToPoint, {{CGRectGetMaxX(r), CGRectGetMinY(r)}}, m);
    push(CGPathElementType::AddLineToPoint, {{CGRectGetMaxX(r), CGRectGetMaxY(r)}}, m);
    push(CGPathElementType::AddLineToPoint, {{CGRectGetMinX(r), CGRectGetMaxY(r)}}, m);
    closeSubpath();
}

void CGMutablePath::addRoundedRect(CGRect r, CGFloat cw, CGFloat ch, const CGAffineTransform* m) {
    r = CGRectStandardize(r);
    if (CGRectIsNull(r)) return;
    // Limits each radius to half its side so that opposite corners cannot overlap: a 100 by 20
    // rectangle with radii of 15 uses rx 15 and ry 10.
    CGFloat rx = std::min(cw, r.size.width / 2);
    CGFloat ry = std::min(ch, r.size.height / 2);
    if (rx <= 0 || ry <= 0) {
        addRect(r, m);
        return;
    }
    CGFloat x1 = CGRectGetMinX(r), x2 = CGRectGetMaxX(r);
    CGFloat y1 = CGRectGetMinY(r), y2 = CGRectGetMaxY(r);
    // Walks from the min-y edge through max x, max y and min x. Each line ends exactly where the
    // next quarter begins, as addQuarterEllipse requires, and the four start angles rise by a
    // quarter turn.
    moveTo({x1 + rx, y1}, m);
    push(CGPathElementType::AddLineToPoint, {{x2 - rx, y1}}, m);
    addQuarterEllipse({x2 - rx, y1 + ry}, rx, ry, -kHalfPi, true, m);
    push(CGPathElementType::AddLineToPoint, {{x2, y2 - ry}}, m);
    addQuarterEllipse({x2 - rx, y2 - ry}, rx, ry, 0, true, m);
    push(CGPathElementType::AddLineToPoint, {{x1 + rx, y2}}, m);
    addQuarterEllipse({x1 + rx, y2 - ry}, rx, ry, kHalfPi, true, m);
    push(CGPathElementType::AddLineToPoint, {{x1, y1 + ry}}, m);
    addQuarterEllipse({x1 + rx, y1 + ry}, rx, ry, std::numbers::pi, true, m);
    closeSubpath();
}

void CGMutablePath::addEllipseInRect(CGRect r, const CGAffineTransform* m) {
    r = CGRectStandardize(r);
    if (CGRectIsNull(r)) return;
    CGPoint c{CGRectGetMidX(r), CGRectGetMidY(r)};
    CGFloat rx = r.size.width / 2, ry = r.size.height / 2;
    // Starts at angle 0, the first quarter's start point, so the four quarters join up and end
    // back here.
    moveTo({c.x + rx, c.y}, m);
    for (int i = 0; i < 4; ++i) addQuarterEllipse(c, rx, ry, i * kHalfPi, true, m);
    closeSubpath();
}

// Appends through push(), so the current point and subpath start end up as those of the last
// subpath added. Moves are kept, so the added subpaths stay separate from the existing ones.
void CGMutablePath::addPath(const CGPath* other, const CGAffineTransform* m) {
    if (!other) return;
    // Copy first: adding a path to itself must not read what it appends.
    std::vector<CGPathElement> source = other->elements();
    for (const CGPathElement& e : source) {
        switch (e.type) {
            case CGPathElementType::MoveToPoint:
                moveTo(e.points[0], m);
                break;
            case CGPathElementType::AddLineToPoint:
                push(e.type, {e.points[0]}, m);
                break;
            case CGPathElementType::AddQuadCurveToPoint:
                push(e.type, {e.points[0], e.points[1]}, m);
                break;
            case CGPathElementType::AddCurveToPoint:
                push(e.type, {e.points[0], e.points[1], e.points[2]}, m);
                break;
            case CGPathElementType::CloseSubpath:
                // A close has no points to transform; it returns to the subpath start, which is
                // already in final space.
                push(e.type, {}, nullptr);
                break;
        }
    }
}

// A null rectangle gives an empty path, not a null reference.
CGPathRef CGPathCreateWithRect(CGRect r, const CGAffineTransform* m) {
    auto p = alloc<CGMutablePath>();
    p->addRect(r, m);
    return p;
}

CGPathRef CGPathCreateWithEllipseInRect(CGRect r, const CGAffineTransform* m) {
    auto p = alloc<CGMutablePath>();
    p->addEllipseInRect(r, m);
    return p;
}

// Radii of zero or less yield a plain rectangle, through addRoundedRect().
CGPathRef CGPathCreateWithRoundedRect(CGRect r, CGFloat cw, CGFloat ch,
                                      const CGAffineTransform* m) {
    auto p = alloc<CGMutablePath>();
    p->addRoundedRect(r, cw, ch, m);
    return p;
}
