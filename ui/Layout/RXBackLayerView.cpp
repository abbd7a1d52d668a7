#include "ui/Layout/RXBackLayerView.h"

#include "Core/MainThreadChecker.h"
#include "Core/Runtime.h"
#include "Vessa/Dispatch/Dispatch.h"
#include "ui/Category/UIViewGeometry.h"

namespace {

constexpr double kFirstChange = 5.0;
constexpr double kShortRetry = 2.0;
constexpr double kFadeDuration = 3.0;
constexpr double kPause = 1.0;
constexpr CGFloat kMinimumHeight = 64;
// Beyond every edge until the first layout sets the bounds.
constexpr CGFloat kOverhang = 20;

// Process-wide: built on the first addGradientLayer, and the position that
// every colour change of every background advances.
struct Palette {
    std::vector<CGColor> colours;
    size_t index = 1;
};

Palette& palette() {
    return platform::Runtime::current().slot<Palette>();
}

void buildPalette() {
    auto& p = palette();
    if (!p.colours.empty()) return;
    const int rgb[6][3] = {{55, 207, 242},  {55, 163, 242},  {68, 197, 255},
                           {134, 128, 255}, {173, 128, 255}, {142, 54, 212}};
    for (const auto& c : rgb)
        p.colours.push_back(CGColor::rgb(c[0] / 255.0, c[1] / 255.0, c[2] / 255.0, 1));
}

// Passes the fade's end on to the background. Weak, so that a running fade
// does not keep its background (which holds the layer that holds the fade)
// alive in a cycle.
class FadeForwarder : public CAAnimationDelegate {
  public:
    explicit FadeForwarder(const Ref<RXBackLayerView>& view) : view_(view) {}
    void animationDidStop(const Ref<CAAnimation>& anim, bool finished) override {
        if (auto view = view_.lock()) view->animationDidStop(anim, finished);
    }

  private:
    Weak<RXBackLayerView> view_;
};

}  // namespace

const std::vector<CGColor>& RXBackLayerView::colorRefArr() {
    return palette().colours;
}

size_t RXBackLayerView::paletteIndex() {
    return palette().index;
}

void RXBackLayerView::addGradientLayer() {
    if (PF_REQUIRE_MAIN("RXBackLayerView.addGradientLayer")) return;
    buildPalette();
    const auto& colours = palette().colours;
    auto layer = alloc<RXGradientLayer>();
    layer->setLocations({0.5, 1.0});
    layer->setStartPoint(CGPointMake(1, 0));
    layer->setEndPoint(CGPointMake(0, 1));
    const CGRect b = bounds();
    layer->setFrame(CGRectMake(-kOverhang, -kOverhang, b.size.width + 2 * kOverhang,
                               b.size.height + 2 * kOverhang));
    layer->setColors({colours[0], colours[1]});
    this->layer()->addSublayer(layer);
    setClipsToBounds(true);
    // The pending step keeps the view alive until it has run.
    Dispatch::after(kFirstChange, [view = self(), layer] { view->changeLayerColorRef(layer); });
    gradientLayer_ = layer;
}

void RXBackLayerView::changeLayerColorRef(const Ref<RXGradientLayer>& layer) {
    if (!layer) return;
    if (height(self()) < kMinimumHeight) {
        Dispatch::after(kShortRetry, [view = self()] {
            if (!view->gradientLayer_) return;
            view->gradientLayer_->removeAllAnimations();
            view->changeLayerColorRef(view->gradientLayer_);
        });
        return;
    }
    auto& p = palette();
    std::vector<CGColor> pair;
    for (size_t i = 0; i < 2; ++i) {
        p.index += i;
        if (p.index == p.colours.size()) p.index = 0;
        pair.push_back(p.colours[p.index]);
    }
    Dispatch::ui([view = self(), layer, pair] {
        // The cross-fade: the platform draws no transition between the two
        // pictures, but its timing drives the next step.
        auto fade = alloc<CAAnimation>();
        fade->setDuration(kFadeDuration);
        fade->setDelegate(std::make_shared<FadeForwarder>(view));
        layer->setColors(pair);
        layer->addAnimation(fade);
    });
}

void RXBackLayerView::removeGradientLayer() {
    if (PF_REQUIRE_MAIN("RXBackLayerView.removeGradientLayer")) return;
    if (!gradientLayer_) return;
    gradientLayer_->removeFromSuperlayer();
    gradientLayer_->removeAllAnimations();
    gradientLayer_ = nullptr;
}

void RXBackLayerView::layoutSubviews() {
    UIView::layoutSubviews();
    const CGRect b = bounds();
    layer()->setFrame(b);
    for (const auto& sub : layer()->sublayers()) {
        sub->setFrame(b);
        if (auto g = std::dynamic_pointer_cast<RXGradientLayer>(sub)) g->layoutGradient();
    }
}

void RXBackLayerView::animationDidStop(const Ref<CAAnimation>&, bool) {
    if (!gradientLayer_) return;
    Dispatch::ui([view = self()] {
        if (!view->gradientLayer_) return;
        view->gradientLayer_->removeAllAnimations();
        Dispatch::after(kPause, [view] { view->changeLayerColorRef(view->gradientLayer_); });
    });
}
