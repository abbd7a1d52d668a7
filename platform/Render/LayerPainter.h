#pragma once
// The walk over a layer tree (see Renderer.h for the drawing order).
typedef struct _cairo cairo_t;

class CALayer;

namespace platform::detail {

// Draws `layer` and what lies below it in the current user space of `cr`,
// which is taken as the layer's own space (bounds coordinates) when `root`,
// else as its superlayer's space. cairo's state is left as it was.
void paintLayer(cairo_t* cr, CALayer& layer, bool root);

// Whether painting `layer` (not hidden, as a sublayer) shows it and so
// brings its content up to date: a layer with no size and nothing outside
// its bounds, or one all but transparent, is skipped and keeps its pending
// redraw until it can be seen.
bool paintShowsLayer(const CALayer& layer);

}  // namespace platform::detail
