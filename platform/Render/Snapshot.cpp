#include "Render/Snapshot.h"

#include <cairo.h>

#include "UIKit/UIWindow.h"

namespace platform::render {

bool writePNG(cairo_surface_t* surface, const std::string& path) {
    if (!surface || path.empty()) return false;
    return cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
}

bool snapshotPNG(const Ref<CALayer>& layer, const std::string& path, const RenderOptions& options) {
    return writePNG(Renderer::renderLayerToSurface(layer, options).get(), path);
}

bool snapshotPNG(const Ref<UIView>& view, const std::string& path, const RenderOptions& options) {
    return writePNG(Renderer::renderView(view, options).get(), path);
}

bool snapshotPNG(const Ref<UIWindow>& window, const std::string& path,
                 const RenderOptions& options) {
    return writePNG(Renderer::renderWindow(window, options).get(), path);
}

bool snapshotApplicationPNG(const std::string& path, const RenderOptions& options) {
    return writePNG(Renderer::renderApplication(options).get(), path);
}

}  // namespace platform::render
