// What a plain table looks like: a pinned header over scrolled rows, the
// separators and the section index, at 375×667.
#include "TableTestSupport.h"

namespace tabletest {
namespace {

TEST_F(TableTest, DrawsPinnedHeaderSeparatorsAndIndex) {
    source->rows = {12, 12, 12};
    source->headerTitles = {{0, "A 组"}, {1, "B 组"}, {2, "C 组"}};
    source->indexTitles = std::vector<std::string>{"A", "B", "C"};
    makeTable();
    table->setContentOffset(CGPointMake(0, 200));
    layout();
    ASSERT_TRUE(window->snapshotPNG(rendertest::outputPath("table-plain.png")));

    RenderOptions options;
    options.scale = 1;
    auto surface = Renderer::renderWindow(window, options);
    // The pinned header's grey fills the top.
    EXPECT_TRUE(rendertest::near(rendertest::pixel(surface.get(), 200, 5),
                                 rendertest::RGBA{247, 247, 247, 255}, 3));
    // A separator line runs under a row from the inset, not before it.
    const CGRect row = table->convertRectToView(table->rectForRowAtIndexPath({0, 8}), nullptr);
    const int lineY = int(CGRectGetMaxY(row)) - 1;
    EXPECT_TRUE(rendertest::near(rendertest::pixel(surface.get(), 100, lineY),
                                 rendertest::RGBA{199, 199, 204, 255}, 40));
    EXPECT_TRUE(
        rendertest::near(rendertest::pixel(surface.get(), 5, lineY), rendertest::kWhite, 3));
}

}  // namespace
}  // namespace tabletest
