/*
 * Supplies the arithmetic behind key path animation: reads a layer property as a CAAnimationValue,
 * blends or adds such values, and writes a result back. interpolateValue selects the mix overload
 * for the kind the variant holds, and the compound overloads work down to the scalar one.
 * layerValue and setLayerValue accept the same key paths with the same kind for each, so a new key
 * has to be added to both. The scale and rotation keys are derived from the transform matrix by
 * shared helpers, so a write measures the current state exactly as a read does. No state is kept
 * here.
 */
#include "QuartzCore/CAAnimationValue.h"

#include <cmath>

#include "CoreGraphics/CGPath.h"
#include "QuartzCore/CALayer.h"
#include "QuartzCore/CAShapeLayer.h"

namespace platform::detail {
namespace {

// The fraction is deliberately not clamped: mix(10, 20, 1.2) gives 22, which is how a spring's
// overshoot reaches points, sizes, colours and matrices.
double mix(double a, double b, double f) {
    return a + (b - a) * f;
}
CGPoint mix(CGPoint a, CGPoint b, double f) {
    return CGPointMake(mix(a.x, b.x, f), mix(a.y, b.y, f));
}
CGSize mix(CGSize a, CGSize b, double f) {
    return CGSizeMake(mix(a.width, b.width, f), mix(a.height, b.height, f));
}
CGRect mix(CGRect a, CGRect b, double f) {
    return CGRect{mix(a.origin, b.origin, f), mix(a.size, b.size, f)};
}
// Blends the four rgba() components separately, alpha included and without premultiplying. Halfway
// from (0, 0, 0, 0) to (1, 0, 0, 1) is therefore (0.5, 0, 0, 0.5).
CGColor mix(const CGColor& a, const CGColor& b, double f) {
    const auto x = a.rgba();
    const auto y = b.rgba();
    return CGColor::rgb(mix(x[0], y[0], f), mix(x[1], y[1], f), mix(x[2], y[2], f),
                        mix(x[3], y[3], f));
}
// Element by element: exact for the scales and translations the screens
// animate; a rotation is better animated through its own key path.
CATransform3D mix(const CATransform3D& a, const CATransform3D& b, double f) {
    // The walk depends on CATransform3D being sixteen consecutive CGFloat fields that start at
    // m11; the loop has to change if that layout does.
    CATransform3D r;
    const CGFloat* pa = &a.m11;
    const CGFloat* pb = &b.m11;
    CGFloat* pr = &r.m11;
    for (int i = 0; i < 16; ++i) pr[i] = mix(pa[i], pb[i], f);
    return r;
}
// Blends two paths point by point, which needs the same number of elements with the same type at
// each index. Lines from (0, 0) to (10, 0) and from (0, 0) to (10, 20) give a line ending at (10,
// 10) at 0.5. A null path on either side takes the switch at the half instead, so the result may
// be null.
Ref<const CGPath> mix(const Ref<const CGPath>& a, const Ref<const CGPath>& b, double f) {
    if (!a || !b || a->elements().size() != b->elements().size()) return f < 0.5 ? a : b;
    auto out = alloc<CGMutablePath>();
    for (size_t i = 0; i < a->elements().size(); ++i) {
        const CGPathElement& ea = a->elements()[i];
        const CGPathElement& eb = b->elements()[i];
        // A mismatch may turn up after some elements were already blended; the partial path is
        // dropped and one whole input is returned.
        if (ea.type != eb.type) return f < 0.5 ? a : b;
        const auto& p = ea.points;
        const auto& q = eb.points;
        switch (ea.type) {
            case CGPathElementType::MoveToPoint:
                out->moveTo(mix(p[0], q[0], f));
                break;
            case CGPathElementType::AddLineToPoint:
                out->addLineTo(mix(p[0], q[0], f));
                break;
            case CGPathElementType::AddQuadCurveToPoint:
                out->addQuadCurve(mix(p[0], q[0], f), mix(p[1], q[1], f));
                break;
            case CGPathElementType::AddCurveToPoint:
                out->addCurve(mix(p[0], q[0], f), mix(p[1], q[1], f), mix(p[2], q[2], f));
                break;
            case CGPathElementType::CloseSubpath:
                out->closeSubpath();
                break;
        }
    }
    return out;
}

// The uniform scale and the rotations the "transform.*" key paths read.
double scaleOf(const CATransform3D& t) {
    // Length of the first matrix row. Rotation leaves that length unchanged, so a layer scaled by
    // 2 and turned by any angle still reads 2; the y and z scales are not looked at.
    return std::sqrt(t.m11 * t.m11 + t.m12 * t.m12 + t.m13 * t.m13);
}
double rotationZOf(const CATransform3D& t) {
    // A uniform positive scale multiplies both arguments and cancels out. The angle comes back
    // between −π and π, so full turns are not remembered: a rotation of 3π/2 reads as −π/2.
    return std::atan2(t.m12, t.m11);
}
double rotationYOf(const CATransform3D& t) {
    return std::atan2(t.m31, t.m11);
}

}  // namespace

CAAnimationValue interpolateValue(const CAAnimationValue& from, const CAAnimationValue& to,
                                  double fraction) {
    // Equal indexes guarantee that the std::get<T> below finds the same kind in `to` and cannot
    // throw.
    if (from.index() != to.index()) return fraction < 0.5 ? from : to;
    return std::visit(
        [&](const auto& a) -> CAAnimationValue {
            using T = std::decay_t<decltype(a)>;
            return mix(a, std::get<T>(to), fraction);
        },
        from);
}

std::optional<CAAnimationValue> addValues(const CAAnimationValue& a, const CAAnimationValue& b,
                                          double signOfB) {
    // The same guarantee covers the std::get calls on `b` below. Colours, transforms and paths
    // match none of the branches and end in nullopt, which callers have to handle.
    if (a.index() != b.index()) return std::nullopt;
    // a + s·b is the interpolation from a towards a + b extended by s.
    if (const auto* x = std::get_if<double>(&a)) return *x + signOfB * std::get<double>(b);
    if (const auto* p = std::get_if<CGPoint>(&a)) {
        const CGPoint q = std::get<CGPoint>(b);
        return CGPointMake(p->x + signOfB * q.x, p->y + signOfB * q.y);
    }
    if (const auto* s = std::get_if<CGSize>(&a)) {
        const CGSize q = std::get<CGSize>(b);
        return CGSizeMake(s->width + signOfB * q.width, s->height + signOfB * q.height);
    }
    if (const auto* r = std::get_if<CGRect>(&a)) {
        const CGRect q = std::get<CGRect>(b);
        return CGRectMake(r->origin.x + signOfB * q.origin.x, r->origin.y + signOfB * q.origin.y,
                          r->size.width + signOfB * q.size.width,
                          r->size.height + signOfB * q.size.height);
    }
    return std::nullopt;
}

// Numeric properties are converted to double whatever their own type, because setLayerValue
// accepts scalars in that alternative alone.
std::optional<CAAnimationValue> layerValue(const CALayer& layer, std::string_view keyPath) {
    if (keyPath == "position") return layer.position();
    if (keyPath == "position.x") return double(layer.position().x);
    if (keyPath == "position.y") return double(layer.position().y);
    if (keyPath == "opacity") return double(layer.opacity());
    if (keyPath == "bounds") return layer.bounds();
    if (keyPath == "bounds.size") return layer.bounds().size;
    if (keyPath == "transform") return layer.transform();
    if (keyPath == "transform.scale") return scaleOf(layer.transform());
    if (keyPath == "transform.rotation" || keyPath == "transform.rotation.z")
        return rotationZOf(layer.transform());
    if (keyPath == "transform.rotation.y") return rotationYOf(layer.transform());
    if (keyPath == "cornerRadius") return double(layer.cornerRadius());
    if (keyPath == "backgroundColor") {
        // No colour animates from clear.
        return layer.backgroundColor().value_or(CGColor::rgb(0, 0, 0, 0));
    }
    if (keyPath == "path") {
        const auto* shape = dynamic_cast<const CAShapeLayer*>(&layer);
        if (shape && shape->path()) return shape->path();
    }
    return std::nullopt;
}

// True means that the key path and the kind of value matched, not that the layer now holds exactly
// `value`: the layer's setter still applies its own rules, such as the clamping of opacity to 0
// through 1.
bool setLayerValue(CALayer& layer, std::string_view keyPath, const CAAnimationValue& value) {
    const auto* d = std::get_if<double>(&value);
    if (keyPath == "position") {
        const auto* p = std::get_if<CGPoint>(&value);
        if (p) layer.setPosition(*p);
        return p != nullptr;
    }
    if (keyPath == "bounds") {
        const auto* r = std::get_if<CGRect>(&value);
        if (r) layer.setBounds(*r);
        return r != nullptr;
    }
    if (keyPath == "bounds.size") {
        const auto* s = std::get_if<CGSize>(&value);
        // Keeps the bounds origin, and goes through setBounds so that a size change still reaches
        // the layer's delegate.
        if (s) layer.setBounds(CGRect{layer.bounds().origin, *s});
        return s != nullptr;
    }
    if (keyPath == "transform") {
        const auto* t = std::get_if<CATransform3D>(&value);
        if (t) layer.setTransform(*t);
        return t != nullptr;
    }
    if (keyPath == "backgroundColor") {
        const auto* c = std::get_if<CGColor>(&value);
        if (c) layer.setBackgroundColor(*c);
        return c != nullptr;
    }
    if (keyPath == "path") {
        auto* shape = dynamic_cast<CAShapeLayer*>(&layer);
        const auto* p = std::get_if<Ref<const CGPath>>(&value);
        if (shape && p) shape->setPath(*p);
        return shape && p;
    }
    // The keys with compound values have all returned by now. What remains takes a scalar, so `d`
    // can be dereferenced freely below.
    if (!d) return false;
    const CATransform3D t = layer.transform();
    if (keyPath == "position.x") {
        layer.setPosition(CGPointMake(*d, layer.position().y));
    } else if (keyPath == "position.y") {
        layer.setPosition(CGPointMake(layer.position().x, *d));
    } else if (keyPath == "opacity") {
        layer.setOpacity(static_cast<float>(*d));
    } else if (keyPath == "cornerRadius") {
        layer.setCornerRadius(*d);
    } else if (keyPath == "transform.scale") {
        // Rescales what is there, so a rotation under the scale survives.
        const double s = scaleOf(t);
        // Applies the ratio of wanted to current scale: at 2 with a target of 3 the matrix is
        // scaled by 1.5. A current scale of 0 offers nothing to divide by, so a plain scale matrix
        // replaces the transform, and the rotation or translation it held is gone.
        layer.setTransform(s > 0 ? CATransform3DScale(t, *d / s, *d / s, *d / s)
                                 : CATransform3DMakeScale(*d, *d, *d));
    } else if (keyPath == "transform.rotation" || keyPath == "transform.rotation.z") {
        // Turns by the difference from the current angle, so writing the same value twice does not
        // rotate twice: at 0.5 with a target of 2 it adds 1.5 radians.
        layer.setTransform(CATransform3DRotate(t, *d - rotationZOf(t), 0, 0, 1));
    } else if (keyPath == "transform.rotation.y") {
        layer.setTransform(CATransform3DRotate(t, *d - rotationYOf(t), 0, 1, 0));
    } else {
        return false;
    }
    return true;
}

}  // namespace platform::detail
