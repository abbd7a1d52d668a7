#include "Display/LayerTreeWatch.h"

#include <cstring>
#include <optional>
#include <type_traits>

#include "QuartzCore/CALayer.h"
#include "Render/LayerPainter.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIWindow.h"

namespace platform::display {
namespace {

// FNV-1a over the bytes of plain values.
class Digest {
  public:
    template <class T>
    void add(const T& value) {
        static_assert(std::is_trivially_copyable_v<T>);
        unsigned char bytes[sizeof(T)];
        std::memcpy(bytes, &value, sizeof(T));
        for (unsigned char b : bytes) {
            hash_ ^= b;
            hash_ *= 1099511628211ULL;
        }
    }
    void add(const std::optional<CGColor>& color) {
        add(color.has_value());
        if (color) {
            add(color->components);
            add(color->model);
        }
    }
    uint64_t value() const { return hash_; }

  private:
    uint64_t hash_ = 14695981039346656037ULL;
};

void visit(const CALayer& layer, Digest& digest, bool& live) {
    digest.add(&layer);
    digest.add(layer.isHidden());
    if (layer.isHidden()) return;  // nothing below it is drawn
    // A pending redraw counts only where a frame would carry it out: a layer
    // the painter skips (no size, transparent) keeps it, and would otherwise
    // have every frame drawn while the app is idle.
    if (layer.hasAnimations() ||
        (layer.needsDisplay() && layer.delegate() && detail::paintShowsLayer(layer)))
        live = true;
    digest.add(layer.bounds());
    digest.add(layer.position());
    digest.add(layer.anchorPoint());
    digest.add(layer.transform());
    digest.add(layer.zPosition());
    digest.add(layer.opacity());
    digest.add(layer.backgroundColor());
    digest.add(layer.cornerRadius());
    digest.add(layer.masksToBounds());
    digest.add(layer.borderWidth());
    digest.add(layer.borderColor());
    digest.add(layer.shadowColor());
    digest.add(layer.shadowOpacity());
    digest.add(layer.shadowRadius());
    digest.add(layer.shadowOffset());
    digest.add(layer.shadowPath().get());
    digest.add(layer.contents().get());
    digest.add(layer.contentsScale());
    digest.add(layer.mask().get());
    if (const auto& mask = layer.mask()) visit(*mask, digest, live);
    // Nothing below a transparent layer is drawn either.
    if (layer.opacity() < 0.01f && !layer.hasAnimations()) return;
    digest.add(layer.sublayers().size());
    for (const auto& sub : layer.sublayers()) visit(*sub, digest, live);
}

}  // namespace

LayerTreeWatch::Reading LayerTreeWatch::read() {
    Digest digest;
    bool live = false;
    if (auto app = UIApplication::existingApplication()) {
        digest.add(app->windows().size());
        for (const auto& window : app->windows()) {
            digest.add(window->windowLevel());
            visit(*window->layer(), digest, live);
        }
        digest.add(app->keyWindow().get());
    }
    return {digest.value(), live};
}

bool LayerTreeWatch::changed() {
    const Reading now = read();
    const bool changed = !seen_ || now.live || now.digest != digest_;
    seen_ = true;
    digest_ = now.digest;
    return changed;
}

}  // namespace platform::display
