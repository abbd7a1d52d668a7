#pragma once
// Immutable, shared images: pixels (a CGImage) with a scale (pixels per
// point) and an orientation saying how the stored pixels are turned for
// showing, or an animation of such images. Derived images (rendering mode,
// cap insets) are new objects sharing the pixels.
//
// Drawing goes to the current UIKit context (UIGraphicsGetCurrentContext),
// whose user space has a top-left origin: images appear upright there, with
// their orientation applied, unlike CGContextDrawImage.
#include <optional>
#include <string>
#include <vector>

#include "Core/NSObject.h"
#include "CoreGraphics/CGContext.h"
#include "CoreGraphics/CGImage.h"
#include "Foundation/NSData.h"
#include "UIKit/Graphics/UIColor.h"
#include "UIKit/Graphics/UIGeometry.h"

// How the stored pixels are shown, in the platform's numbering.
enum class UIImageOrientation : int {
    Up = 0,
    Down = 1,           // turned 180°
    Left = 2,           // turned 90° counter-clockwise
    Right = 3,          // turned 90° clockwise
    UpMirrored = 4,     // flipped horizontally
    DownMirrored = 5,   // flipped vertically
    LeftMirrored = 6,   // flipped horizontally, then turned 90° counter-clockwise
    RightMirrored = 7,  // flipped horizontally, then turned 90° clockwise
};

enum class UIImageRenderingMode : int { Automatic = 0, AlwaysOriginal = 1, AlwaysTemplate = 2 };
enum class UIImageResizingMode : int { Tile = 0, Stretch = 1 };

class UIImage;
using UIImageRef = Ref<const UIImage>;

class UIImage : public NSObject {
    PF_CLASS(UIImage, NSObject)
  public:
    // An image without pixels (what `[UIImage new]` gives).
    UIImage() = default;

    // ---- creation (null when nothing could be made) ----
    // "<name>", "<name>@2x", "<name>@3x" with ".png", then ".jpg", under the
    // main bundle's "images" folder; the variant for the screen's scale is
    // tried first, then the others. A name with its own extension is looked
    // up with that extension only. Names holding "/" or ".." are refused.
    // Found images are cached per resource root and name.
    static UIImageRef imageNamed(const std::string& name);
    // The file's scale is taken from an "@2x"/"@3x" suffix of its name.
    static UIImageRef imageWithContentsOfFile(const std::string& path);
    // JPEG, PNG, GIF or WebP; an animated GIF or WebP gives an animated
    // image (its frames in `images`, their total delay in `duration`).
    static UIImageRef imageWithData(const NSData& data, CGFloat scale = 1);
    static UIImageRef imageWithCGImage(const CGImageRef& image, CGFloat scale = 1,
                                       UIImageOrientation orientation = UIImageOrientation::Up);
    // Null for an empty list; the first image gives size and scale.
    static UIImageRef animatedImageWithImages(const std::vector<UIImageRef>& images,
                                              double duration);

    // ---- properties ----
    // Points: pixels / scale, width and height swapped for the quarter turns.
    CGSize size() const;
    CGFloat scale() const { return scale_; }
    // The stored pixels (not turned); null for an image without pixels.
    const CGImageRef& CGImage() const { return cgImage_; }
    UIImageOrientation imageOrientation() const { return orientation_; }
    // The frames of an animated image; empty for a still one.
    const std::vector<UIImageRef>& images() const { return images_; }
    // Seconds one cycle of the animation lasts; 0 for a still image.
    double duration() const { return duration_; }
    UIImageRenderingMode renderingMode() const { return renderingMode_; }
    UIEdgeInsets capInsets() const { return capInsets_; }
    UIImageResizingMode resizingMode() const { return resizingMode_; }
    // The name imageNamed found it by (kept by images derived from it);
    // empty for an image made any other way.
    const std::string& name() const { return name_; }

    // ---- derived images ----
    UIImageRef imageWithRenderingMode(UIImageRenderingMode mode) const;
    // A resizable image: the corners keep their size, the edges and centre
    // tile (or stretch) to fill the drawing rectangle. Insets in points.
    UIImageRef resizableImageWithCapInsets(
        UIEdgeInsets insets, UIImageResizingMode mode = UIImageResizingMode::Tile) const;

    // The pixels turned upright (the stored ones for Up); null without pixels.
    CGImageRef uprightCGImage() const;

    // ---- drawing into the current context (nothing without one) ----
    void drawInRect(CGRect rect) const;
    void drawAtPoint(CGPoint point) const;
    void drawInRect(CGRect rect, CGBlendMode blendMode, CGFloat alpha) const;
    // For views that tint templates: a template image (AlwaysTemplate, or
    // Automatic when `automaticIsTemplate`) is drawn as its alpha shape
    // filled with `tintColor`; any other image is drawn as it is.
    void drawInRect(CGRect rect, const UIColor& tintColor, bool automaticIsTemplate = false) const;
    // The same into a given context (a UIKit context: top-left user space).
    void drawInContext(const CGContextRef& context, CGRect rect,
                       CGBlendMode blendMode = CGBlendMode::Normal, CGFloat alpha = 1,
                       const UIColor* tintColor = nullptr) const;

  private:
    Ref<UIImage> derived() const;
    void drawUpright(CGContext& c, CGRect rect, const UIColor* tint) const;
    void drawNinePatch(CGContext& c, CGRect rect, const UIColor* tint) const;

    CGImageRef cgImage_;
    CGFloat scale_ = 1;
    UIImageOrientation orientation_ = UIImageOrientation::Up;
    std::vector<UIImageRef> images_;
    double duration_ = 0;
    UIImageRenderingMode renderingMode_ = UIImageRenderingMode::Automatic;
    UIEdgeInsets capInsets_;
    UIImageResizingMode resizingMode_ = UIImageResizingMode::Tile;
    bool resizable_ = false;
    std::string name_;
};

// JPEG at `compressionQuality` in [0, 1] (clamped; libjpeg quality
// max(1, round(q × 100))), and PNG. The upright pixels are encoded. Nothing
// for a null image or one without pixels.
[[nodiscard]] std::optional<NSData> UIImageJPEGRepresentation(const UIImageRef& image,
                                                              CGFloat compressionQuality);
[[nodiscard]] std::optional<NSData> UIImagePNGRepresentation(const UIImageRef& image);

namespace platform::testing {
// Empties the imageNamed cache (also done between tests).
void clearImageNamedCache();
}  // namespace platform::testing
