#pragma once
// The walk over a layer tree (see Renderer.h for the drawing order).
typedef struct _cairo cairo_t;

class CALayer;

namespace platform::detail {

// Draws `layer` and what lies below it in the current user space of `cr`,
// which is taken as the layer's own space (bounds coordinates) when `root`,
// else as its superlayer's space. cairo's state is left as it was.
void paintLayer(cairo_t* cr, CALayer& layer, bool root);

}  // namespace platform::detail
