// Constraints between a scroll view and the views inside it: the scroll
// view's edges are those of its content, so a row of pages chained from its
// leading to its trailing edge lands in content coordinates whatever the
// offset, and decides the content size; its width and height stay the
// frame's.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AutoLayoutTestSupport.h"
#include "UIKit/UIScrollView.h"

namespace {

using namespace uikittest;
using A = NSLayoutAttribute;

struct PageRowCase {
    const char* name;
    int pages;
    CGPoint offset;  // where the scroll view is when the layout runs
};

class ScrollContentLayout : public UIKitTest, public ::testing::WithParamInterface<PageRowCase> {};

TEST_P(ScrollContentLayout, PagesChainedEdgeToEdgeSizeTheContent) {
    const PageRowCase& c = GetParam();
    auto root = makeView(CGRectMake(0, 0, 375, 667), "root");
    auto scroll = makeView<UIScrollView>(CGRectZero, "scroll");
    scroll->setTranslatesAutoresizingMaskIntoConstraints(false);
    root->addSubview(scroll);
    pin(scroll, A::Left, root, A::Left);
    pin(scroll, A::Right, root, A::Right);
    pin(scroll, A::Top, root, A::Top, 20);
    pin(scroll, A::Bottom, root, A::Bottom);
    scroll->setContentSize(CGSizeMake(5000, 5000));
    scroll->setContentOffset(c.offset);

    std::vector<Ref<UIView>> pages;
    for (int i = 0; i < c.pages; ++i) {
        auto page = constrainedSubview(scroll, "page" + std::to_string(i));
        if (i == 0)
            pin(scroll, A::Leading, page, A::Leading);
        else
            pin(page, A::Leading, pages.back(), A::Trailing);
        pin(page, A::Width, scroll, A::Width);
        pin(page, A::Top, scroll, A::Top);
        pin(page, A::Bottom, scroll, A::Bottom);
        pin(page, A::Height, scroll, A::Height);
        pages.push_back(page);
    }
    pin(scroll, A::Trailing, pages.back(), A::Trailing);
    root->layoutIfNeeded();

    EXPECT_EQ(scroll->frame(), CGRectMake(0, 20, 375, 647));
    for (int i = 0; i < c.pages; ++i)
        EXPECT_EQ(pages[i]->frame(), CGRectMake(375.0 * i, 0, 375, 647)) << nameOf(pages[i]);
    EXPECT_EQ(scroll->contentSize(), CGSizeMake(375.0 * c.pages, 647));
    // The offset is the scroll view's own; layout leaves it alone.
    EXPECT_EQ(scroll->contentOffset(), c.offset);
}

INSTANTIATE_TEST_SUITE_P(Rows, ScrollContentLayout,
                         ::testing::Values(PageRowCase{"OnePageAtRest", 1, {0, 0}},
                                           PageRowCase{"ThreePagesAtRest", 3, {0, 0}},
                                           PageRowCase{"ThreePagesScrolledOnePage", 3, {375, 0}},
                                           PageRowCase{"FivePagesMidDrag", 5, {812.5, 0}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(UIKitTest, OnlyTheTiedAxisOfTheContentSizeFollowsTheConstraints) {
    auto root = makeView(CGRectMake(0, 0, 300, 400), "root");
    auto scroll = makeView<UIScrollView>(CGRectMake(0, 0, 300, 400), "scroll");
    root->addSubview(scroll);
    scroll->setContentSize(CGSizeMake(300, 900));
    auto strip = constrainedSubview(scroll, "strip");
    pin(strip, A::Leading, scroll, A::Leading, 10);
    pin(scroll, A::Trailing, strip, A::Trailing, 10);
    pinSize(strip, A::Width, 700);
    pin(strip, A::Top, scroll, A::Top, 5);
    pinSize(strip, A::Height, 50);
    root->layoutIfNeeded();
    EXPECT_EQ(strip->frame(), CGRectMake(10, 5, 700, 50));
    // Nothing ties the bottom: the height stays what the code set.
    EXPECT_EQ(scroll->contentSize(), CGSizeMake(720, 900));
}

TEST_F(UIKitTest, AViewTiedToTheScrollViewsSiblingStillFloatsOverTheContent) {
    auto root = makeView(CGRectMake(0, 0, 300, 400), "root");
    auto scroll = makeView<UIScrollView>(CGRectMake(0, 100, 300, 300), "scroll");
    root->addSubview(scroll);
    scroll->setContentSize(CGSizeMake(300, 2000));
    scroll->setContentOffset(CGPointMake(0, 250));
    auto badge = constrainedSubview(scroll, "badge");
    pin(badge, A::Top, root, A::Top, 120);
    pin(badge, A::Left, root, A::Left, 8);
    pinSize(badge, A::Width, 40);
    pinSize(badge, A::Height, 20);
    root->layoutIfNeeded();
    // 20 below the scroll view's visible top, which is content y 250.
    EXPECT_EQ(badge->frame(), CGRectMake(8, 270, 40, 20));
    EXPECT_EQ(scroll->contentSize(), CGSizeMake(300, 2000));
}

}  // namespace
