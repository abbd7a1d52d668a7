#pragma once
// Small cairo helpers the layer walk is built from: paths, the placement
// of contents images, and images as cairo surfaces.
#include <string_view>

#include "CoreGraphics/CGGeometry.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

class CGPath;
class CGImage;

namespace platform::detail {

// Adds `rect` with corners of `radius` (clamped to half the shorter side;
// zero or less: square corners) as a closed subpath.
void addRoundedRect(cairo_t* cr, CGRect rect, CGFloat radius);

// Adds the elements of `path` to the current cairo path. Quadratic segments
// become the equivalent cubic ones.
void addCGPath(cairo_t* cr, const CGPath& path);

// Where an image of `imageSize` points goes in `bounds` under `gravity`
// (the contentsGravity names); an unknown gravity resizes.
CGRect contentsRectForGravity(CGRect bounds, CGSize imageSize, std::string_view gravity);

// A surface reading the image's pixels in place; the image must outlive it.
// Null when cairo refuses (out of memory).
cairo_surface_t* surfaceForImage(const CGImage& image);

// Draws `image` scaled into `rect`, first row at the top (user space y
// down), edges kept sharp.
void drawImageInRect(cairo_t* cr, const CGImage& image, CGRect rect);

}  // namespace platform::detail
