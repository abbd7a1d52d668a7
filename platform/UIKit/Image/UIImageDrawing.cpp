// Drawing images into UIKit contexts: upright with the orientation applied,
// as nine patches when resizable, and as a tinted shape for templates.
#include <algorithm>
#include <cmath>

#include "ImageIO/ImageTypes.h"
#include "UIKit/Graphics/UIGraphics.h"
#include "UIKit/Image/UIImage.h"
#include "UIKit/Image/UIImageOrientationMath.h"

namespace {

// Drawing happens in this square: the transform set beforehand carries it onto the target
// rectangle, so clip, fill and image share the same coordinates whatever the orientation.
constexpr CGRect kUnit{{0, 0}, {1, 1}};

// The image's alpha as a mask: the colour of a template does not matter.
CGImageRef alphaMaskOf(const CGImage& image) {
    // The alpha is copied into all four channels, so a pixel 0x80FF0000 becomes 0x80808080 and the
    // mask reads the same whichever channel is used.
    std::vector<uint32_t> words;
    words.reserve(image.argb32().size());
    for (uint32_t p : image.argb32()) {
        const uint32_t a = p >> 24;
        words.push_back(platform::imageio::packARGB(a, a, a, a));
    }
    return CGImage::create(image.width(), image.height(), std::move(words),
                           platform::detail::PixelLayout::ARGB32);
}

// Draws `image` (turned by `orientation`) into `rect`, or fills its shape
// with `tint`.
void drawOriented(CGContext& c, const CGImage& image, UIImageOrientation orientation, CGRect rect,
                  const UIColor* tint) {
    // Written as a negated comparison so that NaN sizes are dropped too, along with zero and
    // negative ones, which would give a collapsed or flipped transform.
    if (!(rect.size.width > 0) || !(rect.size.height > 0)) return;
    c.saveGState();
    // For Up and a rectangle at (10, 20) of 100 × 50, the transform sends the unit point (0, 1),
    // where the first row lies, to (10, 20), so the first row ends up on top.
    c.concatCTM(platform::detail::orientedUnitSquare(orientation, rect));
    if (tint) {
        CGImageRef mask = alphaMaskOf(image);
        // The clip has to be in place before the fill, as the fill covers the whole square and
        // only the mask gives it the image's shape. The closing restoreGState drops both clip and
        // transform.
        c.clipToMask(kUnit, mask.get());
        c.setFillColorWithColor(tint->CGColor());
        c.fillRect(kUnit);
    } else {
        c.drawImage(kUnit, &image);
    }
    c.restoreGState();
}

// One nine-patch cell: `patch` stretched over `cell`, or repeated at its
// natural size (`tileW` × `tileH` points; 0 = stretch along that axis).
void drawCell(CGContext& c, const CGImage& patch, CGRect cell, CGFloat tileW, CGFloat tileH,
              const UIColor* tint) {
    // Cells shrink to nothing when the caps use up the whole rectangle; they are skipped here.
    if (!(cell.size.width > 0) || !(cell.size.height > 0)) return;
    // A stretched axis takes the whole cell as its step, so the loops below run once along it.
    const CGFloat stepW = tileW > 0 ? tileW : cell.size.width;
    const CGFloat stepH = tileH > 0 ? tileH : cell.size.height;
    if (stepW >= cell.size.width && stepH >= cell.size.height) {
        drawOriented(c, patch, UIImageOrientation::Up,
                     CGRectMake(cell.origin.x, cell.origin.y, std::max(stepW, cell.size.width),
                                std::max(stepH, cell.size.height)),
                     tint);
        return;
    }
    c.saveGState();
    // The last copy in a row or column may be cut short: a cell 25 points wide with 10 point tiles
    // gets copies at 0, 10 and 20, and the clip keeps the third from running over the neighbouring
    // cell.
    c.clipToRect(cell);
    for (CGFloat y = cell.origin.y; y < cell.origin.y + cell.size.height; y += stepH) {
        for (CGFloat x = cell.origin.x; x < cell.origin.x + cell.size.width; x += stepW) {
            drawOriented(c, patch, UIImageOrientation::Up, CGRectMake(x, y, stepW, stepH), tint);
        }
    }
    c.restoreGState();
}

// Cap sizes that fit in `total`, shrunk together when they do not.
std::pair<CGFloat, CGFloat> fitCaps(CGFloat a, CGFloat b, CGFloat total) {
    // Negative caps count as zero. Caps that are too large keep their proportion: 30 and 10 in a
    // total of 20 are scaled by 0.5 to 15 and 5.
    a = std::max<CGFloat>(0, a);
    b = std::max<CGFloat>(0, b);
    if (a + b > total && a + b > 0) {
        const CGFloat k = total / (a + b);
        a *= k;
        b *= k;
    }
    return {a, b};
}

}  // namespace

void UIImage::drawNinePatch(CGContext& c, CGRect rect, const UIColor* tint) const {
    // The picture is turned before it is cut, so the insets apply to the sides as shown and the
    // cells can be drawn with orientation Up.
    CGImageRef upright = uprightCGImage();
    if (!upright) return;
    const auto W = static_cast<CGFloat>(upright->width());
    const auto H = static_cast<CGFloat>(upright->height());
    // Source caps in whole pixels, within the image.
    auto [L, R] =
        fitCaps(std::round(capInsets_.left * scale_), std::round(capInsets_.right * scale_), W);
    auto [T, B] =
        fitCaps(std::round(capInsets_.top * scale_), std::round(capInsets_.bottom * scale_), H);
    // Shrinking can leave fractions, so the caps are floored again to cut at whole pixels: 7 and 7
    // in a width of 9 become 4.5 each, then 4, which leaves one pixel for the middle.
    L = std::floor(L), R = std::floor(R), T = std::floor(T), B = std::floor(B);
    // Destination caps in points, within the rectangle.
    auto [l, r] = fitCaps(L / scale_, R / scale_, rect.size.width);
    // At scale 2, caps of 20 pixels are 10 points each; in a rectangle only 12 points wide they
    // shrink to 6 and the middle column vanishes.
    auto [t, b] = fitCaps(T / scale_, B / scale_, rect.size.height);

    // Four edges bound three columns or rows: cell i runs from entry i to entry i + 1, in source
    // pixels here and in destination points below.
    const CGFloat sx[4] = {0, L, W - R, W};
    const CGFloat sy[4] = {0, T, H - B, H};
    const CGFloat dx[4] = {rect.origin.x, rect.origin.x + l, rect.origin.x + rect.size.width - r,
                           rect.origin.x + rect.size.width};
    const CGFloat dy[4] = {rect.origin.y, rect.origin.y + t, rect.origin.y + rect.size.height - b,
                           rect.origin.y + rect.size.height};
    const bool tile = resizingMode_ == UIImageResizingMode::Tile;
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            const CGRect src =
                CGRectMake(sx[col], sy[row], sx[col + 1] - sx[col], sy[row + 1] - sy[row]);
            const CGRect dst =
                CGRectMake(dx[col], dy[row], dx[col + 1] - dx[col], dy[row + 1] - dy[row]);
            // Caps that meet leave no source pixels between them, so there is nothing to crop for
            // that cell.
            if (!(src.size.width > 0) || !(src.size.height > 0)) continue;
            CGImageRef patch = upright->cropped(src);
            if (!patch) continue;
            // Corners are drawn as they are; the middle column and row repeat
            // along the axis that grows.
            const CGFloat tileW = (tile && col == 1) ? src.size.width / scale_ : 0;
            // Dividing by the scale turns source pixels into points. The centre cell repeats both
            // ways, the edge cells only along their own side.
            const CGFloat tileH = (tile && row == 1) ? src.size.height / scale_ : 0;
            drawCell(c, *patch, dst, tileW, tileH, tint);
        }
    }
}

// Expects cgImage_ to be set, which drawInContext checks first. A plain image is turned by the
// transform while drawing, without an upright copy.
void UIImage::drawUpright(CGContext& c, CGRect rect, const UIColor* tint) const {
    if (resizable_) {
        drawNinePatch(c, rect, tint);
    } else {
        drawOriented(c, *cgImage_, orientation_, rect, tint);
    }
}

// The drawInRect and drawAtPoint calls below all end here. Without a context or pixels nothing is
// drawn.
void UIImage::drawInContext(const CGContextRef& context, CGRect rect, CGBlendMode blendMode,
                            CGFloat alpha, const UIColor* tintColor) const {
    if (!context || !cgImage_) return;
    // A negative size is turned into the same area with a positive one, so (10, 0, −10, 5) becomes
    // (0, 0, 10, 5); otherwise drawOriented would skip it.
    rect = CGRectStandardize(rect);
    if (CGRectIsEmpty(rect)) return;
    // Saved so that the blend mode and alpha do not carry over to whatever the caller draws next.
    context->saveGState();
    context->setBlendMode(blendMode);
    context->setAlpha(alpha);
    drawUpright(*context, rect, tintColor);
    context->restoreGState();
}

void UIImage::drawInRect(CGRect rect) const {
    drawInContext(UIGraphicsGetCurrentContext(), rect);
}

void UIImage::drawAtPoint(CGPoint point) const {
    const CGSize s = size();
    drawInRect(CGRectMake(point.x, point.y, s.width, s.height));
}

void UIImage::drawInRect(CGRect rect, CGBlendMode blendMode, CGFloat alpha) const {
    drawInContext(UIGraphicsGetCurrentContext(), rect, blendMode, alpha);
}

// AlwaysTemplate is tinted whatever the flag says, Automatic only when the caller asks for it, and
// any other mode keeps the image's own colours.
void UIImage::drawInRect(CGRect rect, const UIColor& tintColor, bool automaticIsTemplate) const {
    const bool isTemplate =
        renderingMode_ == UIImageRenderingMode::AlwaysTemplate ||
        (automaticIsTemplate && renderingMode_ == UIImageRenderingMode::Automatic);
    drawInContext(UIGraphicsGetCurrentContext(), rect, CGBlendMode::Normal, 1,
                  isTemplate ? &tintColor : nullptr);
}
