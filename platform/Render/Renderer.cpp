/*
 * Renders layers, views, windows or the whole application, either into a caller's cairo context or
 * into a new image surface. Surfaces are sized in pixels as points times scale, and their contexts
 * are scaled so that painting stays in points. Views and windows are laid out before their layers
 * are painted, and the context is destroyed and the surface flushed before the result is handed
 * back. A null surface means there was nothing to render or no surface could be made.
 */
#include "Render/Renderer.h"

#include <cairo.h>

#include <cmath>

#include "CoreGraphics/CGContext.h"
#include "QuartzCore/CALayer.h"
#include "Render/LayerPainter.h"
#include "Render/StatusBar.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIKeyboard.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIWindow.h"

namespace platform::detail {
void CairoSurfaceRelease::operator()(cairo_surface_t* surface) const {
    // Gives up one reference; cairo frees the surface with the last one, so a context still
    // drawing on it keeps it alive.
    cairo_surface_destroy(surface);
}
}  // namespace platform::detail

namespace {

CGFloat scaleFor(const RenderOptions& options) {
    if (options.scale && *options.scale > 0) return *options.scale;
    return UIScreen::mainScreen()->scale();
}

// A transparent surface of `size` points at `scale`, with a context whose
// user space is in points, origin top-left. Null for an empty size.
RenderedSurface newSurface(CGSize size, CGFloat scale, cairo_t** cr) {
    // The small subtraction keeps rounding noise from adding a pixel: 200.0000000001 stays 200,
    // while 200.4 still becomes 201.
    const double w = std::ceil(size.width * scale - 1e-9);
    const double h = std::ceil(size.height * scale - 1e-9);
    // The negated test also turns away NaN before the casts to int. 32767 is the largest side
    // cairo accepts for an image surface.
    if (!(w >= 1 && h >= 1) || w > 32767 || h > 32767) return nullptr;
    RenderedSurface surface(
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(w), static_cast<int>(h)));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
    *cr = cairo_create(surface.get());
    cairo_scale(*cr, scale, scale);
    return surface;
}

RenderedSurface renderRoot(const Ref<CALayer>& layer, const RenderOptions& options) {
    if (!layer) return nullptr;
    cairo_t* cr = nullptr;
    RenderedSurface surface = newSurface(layer->bounds().size, scaleFor(options), &cr);
    if (!surface) return nullptr;
    // Painted as root, so the top-left of the layer's bounds lands on pixel (0, 0), and its own
    // position, transform and hidden flag are ignored.
    platform::detail::paintLayer(cr, *layer, true);
    cairo_destroy(cr);
    // cairo requires a flush before the pixels are read directly.
    cairo_surface_flush(surface.get());
    return surface;
}

}  // namespace

void Renderer::renderLayer(const Ref<CALayer>& layer, CGContext& context) {
    if (!layer) return;
    context.withCairo([&](cairo_t* cr) { renderLayer(layer, cr); });
}

void Renderer::renderLayer(const Ref<CALayer>& layer, cairo_t* cr) {
    if (!layer || !cr) return;
    cairo_save(cr);
    platform::detail::paintLayer(cr, *layer, true);
    cairo_restore(cr);
}

RenderedSurface Renderer::renderLayerToSurface(const Ref<CALayer>& layer,
                                               const RenderOptions& options) {
    return renderRoot(layer, options);
}

RenderedSurface Renderer::renderView(const Ref<UIView>& view, const RenderOptions& options) {
    if (!view) return nullptr;
    // Layout may change the layer's bounds, which renderRoot reads to size the surface.
    view->layoutIfNeeded();
    return renderRoot(view->layer(), options);
}

RenderedSurface Renderer::renderWindow(const Ref<UIWindow>& window, const RenderOptions& options) {
    RenderedSurface surface = renderView(window, options);
    // The keyboard has a window of its own; a picture of the key window
    // shows it on top, where a person would see it.
    Ref<UIWindow> keyboard = platform::Keyboard::current().window();
    // A null window gives a null surface, and that is tested first, so the window is not
    // dereferenced.
    if (!surface || !window->isKeyWindow() || !keyboard || keyboard->isHidden()) return surface;
    keyboard->layoutIfNeeded();
    cairo_t* cr = cairo_create(surface.get());
    const CGFloat scale = scaleFor(options);
    // A new context starts at one unit per pixel, so the scale the surface was made with has to be
    // applied again.
    cairo_scale(cr, scale, scale);
    // The picture's origin is the window's top-left corner on the screen.
    const CGRect frame = window->frame();
    // The keyboard is placed by its screen position. With the window at y 100 and the keyboard at
    // y 500, it appears 400 points down the picture.
    cairo_translate(cr, -frame.origin.x, -frame.origin.y);
    platform::detail::paintLayer(cr, *keyboard->layer(), false);
    cairo_destroy(cr);
    cairo_surface_flush(surface.get());
    return surface;
}

RenderedSurface Renderer::renderApplication(const RenderOptions& options) {
    RenderedSurface surface;
    if (!renderApplicationInto(surface, options)) return nullptr;
    return surface;
}

// Reuses the caller's surface when its pixel size still fits, so repeated frames need no new
// allocation. Otherwise the surface is replaced, and it is null when the result is false. Without
// an application the result is still true, with a transparent picture.
bool Renderer::renderApplicationInto(RenderedSurface& surface, const RenderOptions& options) {
    const CGSize size = UIScreen::mainScreen()->bounds().size;
    const CGFloat scale = scaleFor(options);
    cairo_t* cr = nullptr;
    // Must round exactly as newSurface does, or a surface made there would not match here and
    // would be replaced on each call.
    const int w = int(std::ceil(size.width * scale - 1e-9));
    const int h = int(std::ceil(size.height * scale - 1e-9));
    if (surface && cairo_image_surface_get_width(surface.get()) == w &&
        cairo_image_surface_get_height(surface.get()) == h) {
        cr = cairo_create(surface.get());
        // Wipes the previous frame, which would otherwise show through wherever the new one is
        // transparent. OVER is put back for normal painting.
        cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
        cairo_paint(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
        cairo_scale(cr, scale, scale);
    } else {
        surface = newSurface(size, scale, &cr);
        if (!surface) return false;
    }
    if (Ref<UIApplication> app = UIApplication::existingApplication()) {
        // Copied: a layout pass may add or drop windows.
        const std::vector<Ref<UIWindow>> windows = app->windows();
        // Later windows are painted over earlier ones, each laid out just before it is painted.
        for (const Ref<UIWindow>& window : windows) {
            if (!window || window->isHidden()) continue;
            window->layoutIfNeeded();
            // Each window at its frame on the screen.
            platform::detail::paintLayer(cr, *window->layer(), false);
        }
        // Above every window, as the device's own bar.
        platform::render::paintStatusBar(cr);
    }
    cairo_destroy(cr);
    cairo_surface_flush(surface.get());
    return true;
}
