#pragma once
// Pictures of layers, views, windows and the whole screen as PNG files, for
// people to look at and for golden-image tests.
#include <string>

#include "Render/Renderer.h"

namespace platform::render {

// Each writes the picture Renderer draws to `path` (the folder must exist)
// and says whether it was written. Nothing is written for a null or empty
// subject.
[[nodiscard]] bool snapshotPNG(const Ref<CALayer>& layer, const std::string& path,
                               const RenderOptions& options = {});
[[nodiscard]] bool snapshotPNG(const Ref<UIView>& view, const std::string& path,
                               const RenderOptions& options = {});
[[nodiscard]] bool snapshotPNG(const Ref<UIWindow>& window, const std::string& path,
                               const RenderOptions& options = {});
// The application's visible windows composed on the screen.
[[nodiscard]] bool snapshotApplicationPNG(const std::string& path,
                                          const RenderOptions& options = {});

// Writes a rendered surface; false for a null surface or a failed write.
[[nodiscard]] bool writePNG(cairo_surface_t* surface, const std::string& path);

}  // namespace platform::render
