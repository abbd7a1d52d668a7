/*
 * Keeps a per-thread stack of drawing contexts, whose top is the current one, and creates bitmap
 * contexts to draw images in. Each entry remembers whether it was begun as an image context, so
 * the snapshot and end calls leave a context pushed by hand alone. Begin, draw, snapshot and end
 * must run in that order on one thread, since ending drops the entry that holds the bitmap. The
 * default scale belongs to the runtime instead, is shared by its threads and is therefore atomic.
 */
#include "UIKit/Graphics/UIGraphics.h"

#include <atomic>
#include <cmath>
#include <vector>

#include "Core/Runtime.h"

namespace {

struct Entry {
    CGContextRef context;
    bool imageContext = false;
};

std::vector<Entry>& contextStack() {
    thread_local std::vector<Entry> stack;
    return stack;
}

// The scale of the screen preset the runtime shows (its default preset is
// at 2); kept per runtime so a test's preset never leaks into the next.
struct ImageContextScale {
    std::atomic<CGFloat> scale{2};
};

std::atomic<CGFloat>& screenScale() {
    return platform::Runtime::current().slot<ImageContextScale>().scale;
}

}  // namespace

namespace platform::detail {
CGFloat imageContextScreenScale() {
    return screenScale().load();
}
void setImageContextScreenScale(CGFloat scale) {
    if (scale > 0) screenScale().store(scale);
}
}  // namespace platform::detail

CGContextRef UIGraphicsGetCurrentContext() {
    auto& stack = contextStack();
    return stack.empty() ? nullptr : stack.back().context;
}

void UIGraphicsPushContext(const CGContextRef& context) {
    if (context) contextStack().push_back({context, false});
}

void UIGraphicsPopContext() {
    auto& stack = contextStack();
    if (!stack.empty()) stack.pop_back();
}

void UIGraphicsBeginImageContextWithOptions(CGSize size, bool opaque, CGFloat scale) {
    if (scale <= 0) scale = platform::detail::imageContextScreenScale();
    // The 1e-9 absorbs floating-point noise: a product a hair above 20 gives 20 pixels, not 21,
    // while 20.5 still rounds up to 21.
    double w = std::ceil(size.width * scale - 1e-9);
    double h = std::ceil(size.height * scale - 1e-9);
    // Written as a negated test so that NaN sizes are refused too.
    if (!(w >= 1 && h >= 1)) return;
    CGBitmapInfo info = opaque ? (kCGImageAlphaNoneSkipFirst | kCGBitmapByteOrder32Little)
                               : (kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little);
    CGContextRef context =
        CGBitmapContextCreate(nullptr, static_cast<size_t>(w), static_cast<size_t>(h), 8, 0,
                              CGColorSpaceCreateDeviceRGB(), info);
    if (!context) return;
    // Top-left origin, in points.
    context->translateCTM(0, h);
    // Together the two steps map point y to pixel h - scale × y, so y = 0 is the top edge.
    context->scaleCTM(scale, -scale);
    contextStack().push_back({context, true});
}

CGImageRef UIGraphicsGetImageFromCurrentImageContext() {
    auto& stack = contextStack();
    if (stack.empty() || !stack.back().imageContext) return nullptr;
    return CGBitmapContextCreateImage(stack.back().context);
}

void UIGraphicsEndImageContext() {
    auto& stack = contextStack();
    if (!stack.empty() && stack.back().imageContext) stack.pop_back();
}
