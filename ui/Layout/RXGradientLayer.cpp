/*
 * Renders a linear gradient into a bitmap and sets that as the layer's contents. Each setter
 * stores its value and repaints at once, while a change of bounds is picked up when layoutGradient
 * is called. paint projects the centre of each pixel onto the line from start to end, colourAt
 * blends the colour at that position, and pack turns it into a 32-bit pixel.
 */
#include "ui/Layout/RXGradientLayer.h"

#include <algorithm>
#include <cmath>

#include "Core/MainThreadChecker.h"
#include "CoreGraphics/CGImage.h"

namespace {
// Pixels per point of the painted gradient: smooth colour needs few, and
// the renderer stretches the contents over the bounds.
constexpr CGFloat kPixelsPerPoint = 1;
// A side longer than 512 points still gets 512 pixels, so a 1024-point width has one pixel for
// every two points.
constexpr size_t kMaxSide = 512;

// Red, green and blue are multiplied by alpha before packing: pure red at alpha 0.5 becomes
// 0x80800000, as 127.5 rounds up to 128.
uint32_t pack(const CGColor& c) {
    const auto rgba = c.rgba();
    auto byte = [](CGFloat v) { return uint32_t(std::lround(std::clamp<CGFloat>(v, 0, 1) * 255)); };
    const CGFloat a = rgba[3];
    return byte(a) << 24 | byte(rgba[0] * a) << 16 | byte(rgba[1] * a) << 8 | byte(rgba[2] * a);
}
}  // namespace

void RXGradientLayer::setColors(std::vector<CGColor> colors) {
    if (PF_REQUIRE_MAIN("RXGradientLayer.setColors")) return;
    colors_ = std::move(colors);
    paint();
}

void RXGradientLayer::setLocations(std::vector<CGFloat> locations) {
    if (PF_REQUIRE_MAIN("RXGradientLayer.setLocations")) return;
    locations_ = std::move(locations);
    paint();
}

void RXGradientLayer::setStartPoint(CGPoint point) {
    if (PF_REQUIRE_MAIN("RXGradientLayer.setStartPoint")) return;
    start_ = point;
    paint();
}

void RXGradientLayer::setEndPoint(CGPoint point) {
    if (PF_REQUIRE_MAIN("RXGradientLayer.setEndPoint")) return;
    end_ = point;
    paint();
}

void RXGradientLayer::layoutGradient() {
    const CGSize size = bounds().size;
    if (size.width != painted_.width || size.height != painted_.height) paint();
}

// Needs at least one colour, which paint ensures by returning early on an empty list.
CGColor RXGradientLayer::colourAt(CGFloat t) const {
    const size_t n = colors_.size();
    // A colour without a location of its own falls back to the even spread: the second of three
    // sits at 1/2.
    auto stop = [&](size_t i) {
        if (i < locations_.size()) return locations_[i];
        return n > 1 ? CGFloat(i) / CGFloat(n - 1) : CGFloat(0);
    };
    if (t <= stop(0)) return colors_.front();
    for (size_t i = 1; i < n; ++i) {
        const CGFloat a = stop(i - 1), b = stop(i);
        if (t <= b) {
            // Here t lies past the previous stop, so with stops at 0 and 0.5 a t of 0.2 gives 0.4
            // of the way. Two stops at one position make a hard edge.
            const CGFloat f = b > a ? (t - a) / (b - a) : 1;
            const auto x = colors_[i - 1].rgba(), y = colors_[i].rgba();
            return CGColor::rgb(x[0] + (y[0] - x[0]) * f, x[1] + (y[1] - x[1]) * f,
                                x[2] + (y[2] - x[2]) * f, x[3] + (y[3] - x[3]) * f);
        }
    }
    return colors_.back();
}

void RXGradientLayer::paint() {
    const CGSize size = bounds().size;
    // Recorded before the early return, so layoutGradient does not keep repainting an empty layer
    // of unchanged size.
    painted_ = size;
    if (colors_.empty() || size.width <= 0 || size.height <= 0) {
        setContents(nullptr);
        return;
    }
    const size_t w =
        std::clamp<size_t>(size_t(std::ceil(size.width * kPixelsPerPoint)), 1, kMaxSide);
    const size_t h =
        std::clamp<size_t>(size_t(std::ceil(size.height * kPixelsPerPoint)), 1, kMaxSide);
    // The axis in points, so that lines of equal colour stand square to it
    // whatever the aspect ratio.
    const CGFloat ax = start_.x * size.width, ay = start_.y * size.height;
    const CGFloat dx = (end_.x - start_.x) * size.width, dy = (end_.y - start_.y) * size.height;
    const CGFloat len2 = dx * dx + dy * dy;
    std::vector<uint32_t> pixels(w * h);
    for (size_t y = 0; y < h; ++y) {
        for (size_t x = 0; x < w; ++x) {
            const CGFloat px = (CGFloat(x) + 0.5) * size.width / CGFloat(w);
            const CGFloat py = (CGFloat(y) + 0.5) * size.height / CGFloat(h);
            // When start and end coincide there is no axis to project on, and the whole layer
            // takes the colour at 0.
            const CGFloat t = len2 > 0 ? ((px - ax) * dx + (py - ay) * dy) / len2 : 0;
            pixels[y * w + x] = pack(colourAt(std::clamp<CGFloat>(t, 0, 1)));
        }
    }
    setContents(CGImage::create(w, h, std::move(pixels), platform::detail::PixelLayout::ARGB32));
}

void RXGradientLayer::copyModelTo(CALayer& to) const {
    CALayer::copyModelTo(to);
    auto& g = static_cast<RXGradientLayer&>(to);
    // The fields are assigned directly because each setter would paint again.
    g.colors_ = colors_;
    g.locations_ = locations_;
    g.start_ = start_;
    g.end_ = end_;
    g.painted_ = painted_;
}
