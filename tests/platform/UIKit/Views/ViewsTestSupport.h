#pragma once
// Fixture of the label and image view tests: the renderer's harness (the
// repository's resources, so text finds the pinned fonts), views made in
// one call and values on a screen's pixel grid.
#include <cmath>

#include "UIKit/Graphics/UIGraphics.h"
#include "UIKit/UIScreen.h"
#include "platform/Render/RenderTestSupport.h"

namespace viewstest {

using namespace rendertest;

template <class T>
Ref<T> makeView(CGRect frame) {
    auto v = alloc<T>();
    v->initWithFrame(frame);
    return v;
}

// Whether `v` sits on the pixel grid of `scale`.
inline bool onGrid(CGFloat v, CGFloat scale) {
    return std::abs(v * scale - std::round(v * scale)) < 1e-9;
}

inline CGFloat ceilTo(CGFloat v, CGFloat scale) {
    return std::ceil(v * scale - 1e-6) / scale;
}

class ViewsTest : public RenderTest {
  protected:
    static RenderOptions atScale(CGFloat scale) {
        RenderOptions o;
        o.scale = scale;
        return o;
    }
};

// For tests whose text needs the pinned fonts: skipped without them, never
// passed.
class TextViewsTest : public ViewsTest {
  protected:
    void SetUp() override {
        if (!pinnedFontsPresent()) GTEST_SKIP() << kFontsMissing;
    }
};

}  // namespace viewstest
