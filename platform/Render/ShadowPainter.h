#pragma once
// Layer shadows: a shape's coverage, offset, blurred and painted in the
// shadow colour.
#include <cstdint>
#include <functional>

#include "CoreGraphics/CGColor.h"
#include "CoreGraphics/CGGeometry.h"

typedef struct _cairo cairo_t;

namespace platform::detail {

// Blurs an 8-bit coverage plane in place with three box passes each way,
// which come close to a Gaussian of standard deviation `sigma` pixels.
// Coverage outside the plane counts as zero.
void boxBlurApproximatingGaussian(uint8_t* pixels, int width, int height, int stride, double sigma);

struct ShadowStyle {
    CGColor color;
    CGFloat opacity = 0;
    CGFloat radius = 0;  // points; the blur's standard deviation
    CGSize offset;       // points, in the current user space
};

// Paints the shadow of what `drawShape` covers (it draws in the current
// user space of the cairo context it is given, with any opaque source),
// within the current clip of `cr`.
void paintShadow(cairo_t* cr, const ShadowStyle& style,
                 const std::function<void(cairo_t*)>& drawShape);

}  // namespace platform::detail
