// The inset label: its natural size grows by the insets, and its text is
// drawn inside them.
#include <gtest/gtest.h>

#include "Render/Renderer.h"
#include "Vessa/XibView/VSALabel.h"
#include "platform/Render/RenderTestSupport.h"

namespace {

using VSALabelTest = rendertest::RenderTest;

// Compares the inset label with a plain UILabel holding the same text, so no font metrics are
// written into the expectations. One test compares natural sizes; the other renders both labels
// and finds the first dark column. In both, the inset label must differ from the plain one by
// exactly its insets.
TEST_F(VSALabelTest, NaturalSizeGrowsByTheInsets) {
    struct Row {
        CGFloat left, right, top, bottom;
    };
    // The last row has four different values, so a mix-up of two sides would show: its width grows
    // by 3 + 5 = 8 and its height by 7 + 11 = 18.
    const Row rows[] = {{0, 0, 0, 0}, {8, 8, 0, 0}, {0, 0, 4, 6}, {3, 5, 7, 11}};
    auto plain = alloc<UILabel>();
    plain->init();
    plain->setText("余额 ¥12.00");
    const CGSize natural = plain->intrinsicContentSize();
    // Without a real text width the sums below would say little about the label.
    ASSERT_GT(natural.width, 0);
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message()
                     << r.left << "," << r.right << "," << r.top << "," << r.bottom);
        auto label = alloc<VSALabel>();
        label->init();
        label->setText("余额 ¥12.00");
        label->setInsetLeft(r.left);
        label->setInsetRight(r.right);
        label->setInsetTop(r.top);
        label->setInsetBottom(r.bottom);
        // UIEdgeInsetsMake takes top, left, bottom, right, which is not the order of Row's fields.
        EXPECT_EQ(label->insets(), UIEdgeInsetsMake(r.top, r.left, r.bottom, r.right));
        const CGSize size = label->intrinsicContentSize();
        EXPECT_DOUBLE_EQ(size.width, natural.width + r.left + r.right);
        EXPECT_DOUBLE_EQ(size.height, natural.height + r.top + r.bottom);
    }
}

// The leftmost column with ink, in points, of a label drawn black on white.
int firstInkColumn(const Ref<UILabel>& label) {
    RenderOptions options;
    // At scale 1 a pixel is a point, so the column found can be compared with insets directly.
    options.scale = 1;
    auto surface = Renderer::renderView(label, options);
    const int w = int(label->bounds().size.width), h = int(label->bounds().size.height);
    for (int x = 0; x < w; ++x)
        for (int y = 0; y < h; ++y)
            if (rendertest::pixel(surface.get(), x, y).r < 128) return x;
    // No ink at all gives -1, which the caller must rule out before using the value as an offset.
    return -1;
}

TEST_F(VSALabelTest, TextIsDrawnInsideTheInsets) {
    struct Row {
        CGFloat left;
    };
    auto make = [](CGFloat left, bool inset) -> Ref<UILabel> {
        Ref<UILabel> label;
        if (inset) {
            auto l = alloc<VSALabel>();
            l->initWithFrame(CGRectMake(0, 0, 200, 40));
            l->setInsetLeft(left);
            label = l;
        } else {
            label = alloc<UILabel>();
            label->initWithFrame(CGRectMake(0, 0, 200, 40));
        }
        label->setBackgroundColor(UIColor::whiteColor());
        label->setTextColor(UIColor::blackColor());
        label->setText("HHHH");
        return label;
    };
    const int plain = firstInkColumn(make(0, false));
    ASSERT_GE(plain, 0);
    // With zero insets the text must start in the same column as the plain label's.
    EXPECT_EQ(firstInkColumn(make(0, true)), plain);
    for (const CGFloat left : {8.0, 30.0})
        EXPECT_EQ(firstInkColumn(make(left, true)), plain + int(left));
}

}  // namespace
