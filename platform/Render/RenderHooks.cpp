/*
 * Adapts the renderer's functions to the signatures the lower libraries' hooks expect, and
 * install() registers the three adapters.
 */
#include "Render/RenderHooks.h"

#include "CoreGraphics/CGContext.h"
#include "QuartzCore/CALayer.h"
#include "Render/Renderer.h"
#include "Render/Snapshot.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIView.h"

namespace platform::render {
namespace {

void renderLayerInContext(const Ref<CALayer>& layer, CGContext& context) {
    Renderer::renderLayer(layer, context);
}

bool snapshotView(const Ref<UIView>& view, const std::string& path) {
    return snapshotPNG(view, path);
}

bool snapshotApplication(const std::string& path, const UISnapshotOptions& options) {
    RenderOptions renderOptions;
    // The scale is the one setting carried over between the two option types.
    renderOptions.scale = options.scale;
    return snapshotApplicationPNG(path, renderOptions);
}

// Installs the hooks whenever this file is linked in.
[[maybe_unused]] const bool installedAtStart = (install(), true);

}  // namespace

// Stores the same three function addresses each time, so a repeated call changes nothing.
void install() {
    platform::detail::setLayerRenderHook(&renderLayerInContext);
    platform::detail::setViewSnapshotHook(&snapshotView);
    platform::detail::setApplicationSnapshotHook(&snapshotApplication);
}

}  // namespace platform::render
