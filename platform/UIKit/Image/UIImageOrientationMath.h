#pragma once
// Where the stored pixels of an image go when its orientation is applied.
// Shared by drawing (as a transform) and by the upright copy (per pixel).
#include <cstddef>
#include <utility>

#include "CoreGraphics/CGAffineTransform.h"
#include "UIKit/Image/UIImage.h"

namespace platform::detail {

// Quarter turns show the picture with width and height exchanged.
inline bool swapsAxes(UIImageOrientation o) {
    return o == UIImageOrientation::Left || o == UIImageOrientation::Right ||
           o == UIImageOrientation::LeftMirrored || o == UIImageOrientation::RightMirrored;
}

// A stored position (s, t) in [0, 1]² (t down from the first row) shows at
// x0 + xs·s + xt·t, y0 + ys·s + yt·t, y down, in the unit square.
struct OrientationMap {
    double x0, xs, xt, y0, ys, yt;
};

inline OrientationMap orientationMap(UIImageOrientation o) {
    switch (o) {
        case UIImageOrientation::Up:
            return {0, 1, 0, 0, 0, 1};
        case UIImageOrientation::Down:
            return {1, -1, 0, 1, 0, -1};
        case UIImageOrientation::Left:  // first row on the left, first column at the bottom
            return {0, 0, 1, 1, -1, 0};
        case UIImageOrientation::Right:  // first row on the right, first column at the top
            return {1, 0, -1, 0, 1, 0};
        case UIImageOrientation::UpMirrored:
            return {1, -1, 0, 0, 0, 1};
        case UIImageOrientation::DownMirrored:
            return {0, 1, 0, 1, 0, -1};
        case UIImageOrientation::LeftMirrored:  // a transpose
            return {0, 0, 1, 0, 1, 0};
        case UIImageOrientation::RightMirrored:
            return {1, 0, -1, 1, -1, 0};
    }
    return {0, 1, 0, 0, 0, 1};
}

// The shown position of stored pixel (u, v) of a w × h image.
inline std::pair<size_t, size_t> orientedPixel(UIImageOrientation o, size_t u, size_t v, size_t w,
                                               size_t h) {
    const bool swap = swapsAxes(o);
    const double ow = static_cast<double>(swap ? h : w), oh = static_cast<double>(swap ? w : h);
    // Pixel centres, so the mapping is exact at both ends.
    const double s = (static_cast<double>(u) + 0.5) / static_cast<double>(w);
    const double t = (static_cast<double>(v) + 0.5) / static_cast<double>(h);
    const OrientationMap m = orientationMap(o);
    const double x = (m.x0 + m.xs * s + m.xt * t) * ow;
    const double y = (m.y0 + m.ys * s + m.yt * t) * oh;
    return {static_cast<size_t>(x), static_cast<size_t>(y)};
}

// The transform, for a context whose user space has y down, that makes an
// image drawn with Core Graphics semantics into the unit square (first row
// at y 1) show upright, oriented, in `rect`.
inline CGAffineTransform orientedUnitSquare(UIImageOrientation o, CGRect rect) {
    const OrientationMap m = orientationMap(o);
    // Core Graphics puts stored (s, t) at (p, q) = (s, 1 − t).
    const double w = rect.size.width, h = rect.size.height;
    return CGAffineTransformMake(w * m.xs, h * m.ys, -w * m.xt, -h * m.yt,
                                 rect.origin.x + w * (m.x0 + m.xt),
                                 rect.origin.y + h * (m.y0 + m.yt));
}

}  // namespace platform::detail
