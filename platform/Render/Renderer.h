#pragma once
// Draws layer trees, views and windows with cairo.
//
// Each layer is drawn in this order: its shadow, its background colour in
// its rounded rectangle, its contents image (placed by contentsGravity),
// what the layer kind draws itself (a shape layer's path, a text layer's
// string), its sublayers (by zPosition, insertion order among equals),
// and its border on top, inside the bounds. The shadow is cast by the
// shadowPath, else by everything the layer draws, offset and blurred by
// shadowRadius. masksToBounds clips all of it, the shadow too, to the
// rounded bounds. A layer fainter than 1 or with a mask is drawn into a
// group first, then composited with its opacity through the mask's alpha
// (the mask placed in the layer's space, like a sublayer).
//
// Layers that are hidden, fainter than 0.01, or empty (zero size and no
// sublayer or path that could show outside the bounds) are skipped. A
// view that draws its own content (drawRect) is asked for it through its
// layer's delegate before the layer is drawn.
//
// Rendering belongs to the main thread, like every view and layer mutator.
#include <memory>
#include <optional>

#include "CoreGraphics/CGGeometry.h"
#include "Core/NSObject.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

class CALayer;
class CGContext;
class UIView;
class UIWindow;

struct RenderOptions {
    // Pixels per point; empty: the screen's scale.
    std::optional<CGFloat> scale;
};

namespace platform::detail {
struct CairoSurfaceRelease {
    void operator()(cairo_surface_t* surface) const;
};
}  // namespace platform::detail

// An ARGB32 image surface, destroyed with the pointer.
using RenderedSurface = std::unique_ptr<cairo_surface_t, platform::detail::CairoSurfaceRelease>;

class Renderer {
  public:
    // Draws `layer` and its tree into `context`, the layer's own space
    // (its bounds) mapped onto the context's user space, so bounds.origin
    // lands on the user-space origin. The root's position and transform do
    // not apply, nor does its hidden flag (a window not shown yet can be
    // drawn); its opacity and mask do. Null draws nothing. The context's
    // cairo clip applies; its Core Graphics alpha and mask clip do not.
    static void renderLayer(const Ref<CALayer>& layer, CGContext& context);

    // The same walk onto a cairo context, in the context's user space.
    static void renderLayer(const Ref<CALayer>& layer, cairo_t* cr);

    // The layer's bounds at `options.scale`, with a top-left origin; null for
    // a null layer or an empty size.
    static RenderedSurface renderLayerToSurface(const Ref<CALayer>& layer,
                                                const RenderOptions& options = {});

    // The view after a layout pass, its bounds at `options.scale`, drawn as
    // renderLayer draws its layer.
    static RenderedSurface renderView(const Ref<UIView>& view, const RenderOptions& options = {});
    static RenderedSurface renderWindow(const Ref<UIWindow>& window,
                                        const RenderOptions& options = {});

    // The screen: every visible window of the application, laid out, in the
    // order of its window list, each at its frame.
    static RenderedSurface renderApplication(const RenderOptions& options = {});
    // The same drawn into `reuse` when it has the screen's size at the
    // scale (cleared first), else into a new surface left in `reuse`: a
    // caller drawing every frame keeps one surface instead of making one a
    // frame. False when there is nothing to draw into.
    static bool renderApplicationInto(RenderedSurface& reuse, const RenderOptions& options = {});
};
