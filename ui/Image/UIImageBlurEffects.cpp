/*
 * Builds blurred, recoloured and tinted copies of images. The presets all lead to
 * applyBlurWithRadius, which validates its input, has makeEffectImage produce the changed pixels,
 * then layers original, effect and tint in a fresh context. makeEffectImage passes pixels back and
 * forth between two bitmap contexts, using each as source and target in turn. The work relies on
 * UIKit's stack of current contexts, so every context opened must be ended in reverse order, and
 * an image read before its context ends.
 */
#include "ui/Image/UIImageBlurEffects.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "Accelerate/vImage.h"
#include "CoreGraphics/CGBitmapContext.h"
#include "Foundation/NSLog.h"
#include "UIKit/Graphics/UIGraphics.h"
#include "UIKit/Image/UIImageGraphics.h"
#include "UIKit/UIScreen.h"
#include "ui/Image/UIImageExtensions.h"

namespace {

// FLT_EPSILON: anything closer to "no change" than this is no change.
constexpr CGFloat kEffectEpsilon = 1.1920928955078125e-07;

// Accepts a null image, which is described with a zero size.
std::string describe(const UIImageRef& image) {
    char text[96];
    const CGSize size = image ? image->size() : CGSizeZero;
    std::snprintf(text, sizeof text, "<UIImage: %p>, {%g, %g}",
                  static_cast<const void*>(image.get()), size.width, size.height);
    return text;
}

// A UIKit image context turned back to a bottom-left origin, so that a
// bitmap drawn into it lands upright.
CGContextRef beginFlippedContext(CGSize size, CGFloat scale) {
    UIGraphicsBeginImageContextWithOptions(size, false, scale);
    const CGContextRef context = UIGraphicsGetCurrentContext();
    if (!context) return nullptr;
    // Together the two calls map y to height − y: 0 lands at the height and the height at 0. On
    // success the context stays on the stack and the caller must end it.
    context->scaleCTM(1, -1);
    context->translateCTM(0, -size.height);
    return context;
}

// The buffer borrows the context's memory and copies nothing, so it is usable only while that
// context lives. Its width and height are in pixels, not points.
vImage_Buffer bufferOf(const CGContextRef& context) {
    vImage_Buffer buffer;
    buffer.data = CGBitmapContextGetData(context);
    buffer.width = CGBitmapContextGetWidth(context);
    buffer.height = CGBitmapContextGetHeight(context);
    buffer.rowBytes = CGBitmapContextGetBytesPerRow(context);
    return buffer;
}

// The saturation matrix for pixels stored B G R A (premultiplied), in the
// fixed point of a 256 divisor. Row i is what source channel i adds to
// each destination channel.
void saturationMatrix(CGFloat s, int16_t out[16]) {
    // The weights 0.0722, 0.7152 and 0.2126 are the luminance shares of blue, green and red. A
    // factor of 1 gives the identity (256 on the diagonal), and 0 gives the three colours the same
    // grey. At 1.8 the blue result takes 446 from blue, −146 from green and −44 from red; these
    // add up to 256, so a grey keeps its level. The last row leaves alpha alone.
    const float m[16] = {
        float(0.0722 + 0.9278 * s),
        float(0.0722 - 0.0722 * s),
        float(0.0722 - 0.0722 * s),
        0,
        float(0.7152 - 0.7152 * s),
        float(0.7152 + 0.2848 * s),
        float(0.7152 - 0.7152 * s),
        0,
        float(0.2126 - 0.2126 * s),
        float(0.2126 - 0.2126 * s),
        float(0.2126 + 0.7873 * s),
        0,
        0,
        0,
        0,
        1,
    };
    for (int i = 0; i < 16; ++i) out[i] = static_cast<int16_t>(std::lroundf(m[i] * 256.0f));
}

// The blurred and/or saturation-changed pixels of the image, or null.
UIImageRef makeEffectImage(const UIImageRef& image, CGFloat blurRadius, bool blur,
                           CGFloat saturation, bool saturate) {
    // At least one of blur and saturate must be true: with neither, nothing is written to the
    // output context and the result is blank.
    const CGSize size = image->size();
    const CGFloat scale = UIScreen::mainScreen()->scale();
    const CGRect rect = CGRectMake(0, 0, size.width, size.height);

    const CGContextRef input = beginFlippedContext(size, scale);
    if (!input) return nullptr;
    input->drawImage(rect, image->CGImage().get());
    vImage_Buffer in = bufferOf(input);

    const CGContextRef output = beginFlippedContext(size, scale);
    if (!output) {
        // Just the input context is on the stack here, so one end balances it.
        UIGraphicsEndImageContext();
        return nullptr;
    }
    vImage_Buffer out = bufferOf(output);

    if (blur) {
        const uint32_t box = blurBoxSize(blurRadius, scale);
        // Three passes go in to out, out to in, in to out, so the blurred pixels finish in out. An
        // even number of passes would leave them in in, and the steps below would read the wrong
        // buffer.
        vImageBoxConvolve_ARGB8888(&in, &out, nullptr, 0, 0, box, box, nullptr, kvImageEdgeExtend);
        vImageBoxConvolve_ARGB8888(&out, &in, nullptr, 0, 0, box, box, nullptr, kvImageEdgeExtend);
        vImageBoxConvolve_ARGB8888(&in, &out, nullptr, 0, 0, box, box, nullptr, kvImageEdgeExtend);
    }
    bool resultInInput = false;
    if (saturate) {
        int16_t matrix[16];
        saturationMatrix(saturation, matrix);
        if (blur) {
            // After a blur the source is out, so the matrix writes back into in and the result
            // sits in the input context. Without a blur the untouched pixels are still in in, and
            // the result goes to out.
            vImageMatrixMultiply_ARGB8888(&out, &in, matrix, 256, nullptr, nullptr, kvImageNoFlags);
            resultInInput = true;
        } else {
            vImageMatrixMultiply_ARGB8888(&in, &out, matrix, 256, nullptr, nullptr, kvImageNoFlags);
        }
    }
    // The output context is on top of the stack, the input one under it.
    UIImageRef effect;
    // The current-context call reads the top of the stack, so a result in the input context can be
    // fetched only once the output one is ended. Both paths end both contexts.
    if (!resultInInput) effect = UIGraphicsGetUIImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    if (resultInInput) effect = UIGraphicsGetUIImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    return effect;
}

}  // namespace

uint32_t blurBoxSize(CGFloat radius, CGFloat scale) {
    const double r = radius * scale;
    // Radius 20 at scale 2 gives r = 40 and 75.7, floored to 75, already odd. Radius 10 at scale 2
    // gives 38.1, floored to 38 and raised to 39. An odd side gives the box a centre pixel, which
    // vImage requires; a tiny radius ends at 1, which changes nothing.
    auto box = static_cast<uint32_t>(std::floor(r * 3.0 * std::sqrt(2 * M_PI) / 4 + 0.5));
    if (box % 2 == 0) box += 1;
    return box;
}

UIImageRef applyBlurWithRadius(const UIImageRef& image, CGFloat blurRadius,
                               const std::optional<UIColor>& tintColor,
                               CGFloat saturationDeltaFactor, const UIImageRef& maskImage) {
    if (!image) return nullptr;
    const CGSize size = image->size();
    if (size.width < 1 || size.height < 1) {
        NSLog("*** error: invalid size: (%.2f x %.2f). Both dimensions must be >= 1: %s",
              size.width, size.height, describe(image).c_str());
        return nullptr;
    }
    if (!image->CGImage()) {
        NSLog("*** error: image must be backed by a CGImage: %s", describe(image).c_str());
        return nullptr;
    }
    if (maskImage && !maskImage->CGImage()) {
        NSLog("*** error: maskImage must be backed by a CGImage: %s", describe(maskImage).c_str());
        return nullptr;
    }

    // A zero or negative radius counts as no blur. When the saturation factor is 1 as well, the
    // pixel work is skipped and just the original and the tint are drawn.
    const bool blur = blurRadius > kEffectEpsilon;
    const bool saturate = std::fabs(saturationDeltaFactor - 1.0) > kEffectEpsilon;
    UIImageRef effect = image;
    if (blur || saturate) {
        effect = makeEffectImage(image, blurRadius, blur, saturationDeltaFactor, saturate);
        if (!effect) return nullptr;
    }

    const CGRect rect = CGRectMake(0, 0, size.width, size.height);
    const CGContextRef output = beginFlippedContext(size, UIScreen::mainScreen()->scale());
    if (!output) return nullptr;
    // The original goes down first, so it shows through wherever the mask holds the effect back.
    output->drawImage(rect, image->CGImage().get());
    // A saturation change without a blur shows too: the changed copy is the
    // point of the call.
    if (blur || saturate) {
        // Saving and restoring the state confines the mask's clip to the effect; otherwise the
        // tint below would be clipped too.
        output->saveGState();
        if (maskImage) output->clipToMask(rect, maskImage->CGImage().get());
        output->drawImage(rect, effect->CGImage().get());
        output->restoreGState();
    }
    if (tintColor) {
        output->saveGState();
        output->setFillColorWithColor(tintColor->CGColor());
        output->fillRect(rect);
        output->restoreGState();
    }
    UIImageRef result = UIGraphicsGetUIImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    return result;
}

UIImageRef applyBlurWithRadius(const UIImageRef& image, CGFloat blurRadius,
                               const std::optional<UIColor>& tintColor,
                               CGFloat saturationDeltaFactor, const UIImageRef& maskImage,
                               CGRect frame) {
    if (!image) return nullptr;
    // The piece is cut out before the effect runs, so its blur extends the piece's own edges and
    // takes in no pixels from outside the frame. The mask is likewise stretched over the piece,
    // not the whole image.
    const UIImageRef piece = croppedImageAtFrame(image, frame);
    const UIImageRef blurred =
        piece ? applyBlurWithRadius(piece, blurRadius, tintColor, saturationDeltaFactor, maskImage)
              : nullptr;
    return addImageToImage(image, blurred, frame);
}

UIImageRef applyLightEffect(const UIImageRef& image) {
    return applyBlurWithRadius(image, 30, UIColor::colorWithWhite(1.0, 0.3), 1.8, nullptr);
}

UIImageRef applyExtraLightEffect(const UIImageRef& image) {
    return applyBlurWithRadius(image, 20, UIColor::colorWithWhite(0.97, 0.82), 1.8, nullptr);
}

UIImageRef applyDarkEffect(const UIImageRef& image) {
    return applyBlurWithRadius(image, 20, UIColor::colorWithWhite(0.11, 0.73), 1.8, nullptr);
}

UIImageRef applyTintEffectWithColor(const UIImageRef& image, const UIColor& color) {
    constexpr CGFloat kTintAlpha = 0.6;
    // The colour itself is the fallback: if its components can't be read, it is used with its own
    // alpha. Otherwise its alpha is replaced, so opaque red (1, 0, 0, 1) becomes (1, 0, 0, 0.6).
    // Greys take their own branch because they are read as white and alpha.
    UIColor tint = color;
    CGFloat white = 0, red = 0, green = 0, blue = 0, alpha = 0;
    if (color.model == UIColor::Model::Gray) {
        if (color.getWhite(&white, &alpha)) tint = UIColor::colorWithWhite(white, kTintAlpha);
    } else if (color.getRed(&red, &green, &blue, &alpha)) {
        tint = UIColor(red, green, blue, kTintAlpha);
    }
    return applyBlurWithRadius(image, 20, tint, 1.4, nullptr);
}

UIImageRef blurImage(const UIImageRef& image) {
    return blurImageWithRadius(image, 20);
}

UIImageRef blurImageWithRadius(const UIImageRef& image, CGFloat radius) {
    // A clear tint is still filled over the image, but being fully transparent it leaves the
    // pixels as they are.
    return applyBlurWithRadius(image, radius, UIColor::clearColor(), 1.4, nullptr);
}

UIImageRef blurImageWithMask(const UIImageRef& image, const UIImageRef& maskImage) {
    return applyBlurWithRadius(image, 20, UIColor::clearColor(), 1.4, maskImage);
}

UIImageRef blurImageAtFrame(const UIImageRef& image, CGRect frame) {
    return applyBlurWithRadius(image, 20, UIColor::clearColor(), 1.4, nullptr, frame);
}
