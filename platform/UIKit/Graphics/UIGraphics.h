#pragma once
// The current drawing context, a stack per thread, and image contexts.
// Image contexts are UIKit contexts: their user space has a top-left origin
// in points, scaled to pixels by the context's scale.
#include "CoreGraphics/CGBitmapContext.h"

// The top of this thread's context stack, or null.
CGContextRef UIGraphicsGetCurrentContext();
// Null contexts are not pushed.
void UIGraphicsPushContext(const CGContextRef& context);
// Does nothing on an empty stack.
void UIGraphicsPopContext();

// Pushes a new image context of `size` points at `scale` pixels per point
// (0: the screen's scale). An opaque context has no alpha channel. A size
// that rounds to no pixels pushes nothing.
void UIGraphicsBeginImageContextWithOptions(CGSize size, bool opaque, CGFloat scale);
inline void UIGraphicsBeginImageContext(CGSize size) {
    UIGraphicsBeginImageContextWithOptions(size, false, 1);
}
// A snapshot of the current image context, or null when the current context
// is not an image context. (The images work wraps this in a UIImage with the
// context's scale.)
CGImageRef UIGraphicsGetImageFromCurrentImageContext();
// Pops the current context if it is an image context.
void UIGraphicsEndImageContext();

namespace platform::detail {
// The scale an image context uses when asked for scale 0. The screen
// stand-in sets it; 2 until then.
CGFloat imageContextScreenScale();
void setImageContextScreenScale(CGFloat scale);
}  // namespace platform::detail
