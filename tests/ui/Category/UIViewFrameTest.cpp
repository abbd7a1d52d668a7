// Frame helpers on real views, with and without a rotation: the frame
// extension reads the bounds' size and the geometry extension the frame's,
// and every setter keeps the fields it does not name.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "Testing/Harness.h"
#include "ui/Category/UIViewFrame.h"
#include "ui/Category/UIViewGeometry.h"

namespace {

// Each test gets a new harness_, built before its body runs and destroyed after it, so the views a
// test holds in locals are gone before the harness is.
class UIViewFrameTest : public ::testing::Test {
  protected:
    // The view has no superview, so its frame depends on nothing but the rectangle given and the
    // transform set later.
    Ref<UIView> view(CGRect frame) {
        auto v = alloc<UIView>();
        v->initWithFrame(frame);
        return v;
    }
    platform::testing::Harness harness_;
};

// The tolerance absorbs rounding from scale factors such as 100 / 300; the row name tells which
// case failed.
void expectRect(CGRect got, CGRect want, const std::string& row) {
    EXPECT_NEAR(got.origin.x, want.origin.x, 1e-9) << row;
    EXPECT_NEAR(got.origin.y, want.origin.y, 1e-9) << row;
    EXPECT_NEAR(got.size.width, want.size.width, 1e-9) << row;
    EXPECT_NEAR(got.size.height, want.size.height, 1e-9) << row;
}

// Names differing only in case read different things: Width and High take the bounds' size, width
// and height the frame's. Unrotated they agree, so only the turned view tells them apart.
TEST_F(UIViewFrameTest, ReadersOfAPlainAndARotatedView) {
    auto v = view(CGRectMake(10, 20, 100, 40));
    EXPECT_EQ(X(v), 10);
    EXPECT_EQ(Y(v), 20);
    EXPECT_EQ(Width(v), 100);
    EXPECT_EQ(High(v), 40);
    EXPECT_EQ(MaxWidth(v), 110);
    EXPECT_EQ(MaxHigh(v), 60);
    EXPECT_EQ(right(v), 110);
    EXPECT_EQ(bottom(v), 60);
    EXPECT_EQ(bottomRight(v), CGPointMake(110, 60));
    EXPECT_EQ(bottomLeft(v), CGPointMake(10, 60));
    EXPECT_EQ(topRight(v), CGPointMake(110, 20));

    // A quarter turn about the centre (60, 40): the frame becomes the
    // 40 × 100 box (40, -10, 40, 100) while the bounds stay 100 × 40.
    v->setTransform(CGAffineTransformMakeRotation(M_PI / 2));
    // Compared with a tolerance from here on, because the cosine of M_PI / 2 is not exactly zero
    // in floating point.
    EXPECT_NEAR(Width(v), 100, 1e-9);
    EXPECT_NEAR(High(v), 40, 1e-9);
    EXPECT_NEAR(width(v), 40, 1e-9);
    EXPECT_NEAR(height(v), 100, 1e-9);
    EXPECT_NEAR(X(v), 40, 1e-9);
    // Mixing the two sources gives 40 + 100 = 140 and -10 + 40 = 30, while the turned frame's own
    // edges lie at 80 and 90.
    EXPECT_NEAR(MaxWidth(v), 140, 1e-9);  // frame x + bounds width
    EXPECT_NEAR(MaxHigh(v), 30, 1e-9);    // frame y + bounds height
}

// Setting an edge moves the view and keeps its size: a right edge of 100 with width 50 gives x =
// 50, and a bottom of 100 with height 40 gives y = 60.
TEST_F(UIViewFrameTest, SettersKeepWhatTheyDoNotName) {
    struct Row {
        std::string name;
        CGRect start;
        std::function<void(const Ref<UIView>&)> set;
        CGRect want;
    };
    const std::vector<Row> rows = {
        {"setMj_x", {5, 6, 7, 8}, [](auto& v) { setMj_x(v, 50); }, {50, 6, 7, 8}},
        {"setMj_y", {5, 6, 7, 8}, [](auto& v) { setMj_y(v, 60); }, {5, 60, 7, 8}},
        {"setMj_w 0", {5, 6, 7, 8}, [](auto& v) { setMj_w(v, 0); }, {5, 6, 0, 8}},
        {"setMj_h", {5, 6, 7, 8}, [](auto& v) { setMj_h(v, 80); }, {5, 6, 7, 80}},
        {"setRight", {10, 0, 50, 20}, [](auto& v) { setRight(v, 100); }, {50, 0, 50, 20}},
        {"setBottom", {0, 10, 30, 40}, [](auto& v) { setBottom(v, 100); }, {0, 60, 30, 40}},
        {"setOrigin",
         {1, 2, 3, 4},
         [](auto& v) {
             setOrigin(v, {9, 9});
         },
         {9, 9, 3, 4}},
        {"setSize",
         {1, 2, 3, 4},
         [](auto& v) {
             setSize(v, {9, 9});
         },
         {1, 2, 9, 9}},
        {"setLeft", {1, 2, 3, 4}, [](auto& v) { setLeft(v, 7); }, {7, 2, 3, 4}},
        {"setTop", {1, 2, 3, 4}, [](auto& v) { setTop(v, 7); }, {1, 7, 3, 4}},
        {"setWidth", {1, 2, 3, 4}, [](auto& v) { setWidth(v, 7); }, {1, 2, 7, 4}},
        {"setHeight", {1, 2, 3, 4}, [](auto& v) { setHeight(v, 7); }, {1, 2, 3, 7}},
        {"scaleBy keeps the corner",
         {10, 10, 20, 20},
         [](auto& v) { scaleBy(v, 2); },
         {10, 10, 40, 40}},
        {"moveBy moves the centre",
         {10, 10, 20, 20},
         [](auto& v) {
             // The centre goes from (20, 20) to (25, 15), which takes the origin to (15, 5).
             moveBy(v, {5, -5});
         },
         {15, 5, 20, 20}},
        // The height test is strict, the width test is not.
        {"fit 200x100",
         {3, 4, 200, 100},
         [](auto& v) {
             // The width is over by a factor of two, so both sides are halved and the origin
             // stays.
             fitInSize(v, {100, 100});
         },
         {3, 4, 100, 50}},
        {"fit 150x300",
         {0, 0, 150, 300},
         [](auto& v) {
             // The height decides here: 100 / 300 takes the width from 150 to 50.
             fitInSize(v, {100, 100});
         },
         {0, 0, 50, 100}},
        {"fit 80x60",
         {0, 0, 80, 60},
         [](auto& v) {
             // A view that already fits is left alone, not enlarged to fill the box.
             fitInSize(v, {100, 100});
         },
         {0, 0, 80, 60}},
        {"fit 100x50",
         {0, 0, 100, 50},
         [](auto& v) {
             // A width equal to the limit passes the non-strict test, but the factor is then 1 and
             // nothing changes.
             fitInSize(v, {100, 100});
         },
         {0, 0, 100, 50}},
        {"fit height 0",
         {0, 0, 300, 0},
         [](auto& v) {
             // Only the width ratio may be used here, as a factor of 100 / 0 would not be finite.
             fitInSize(v, {100, 100});
         },
         {0, 0, 100, 0}},
    };
    for (const Row& row : rows) {
        // A new view per row keeps one setter's effect out of the next.
        auto v = view(row.start);
        row.set(v);
        expectRect(v->frame(), row.want, row.name);
    }
}

// The new origin is the point minus the midpoint. From (0, 0) that is 50 - 10 = 40, which centres
// the rectangle; from (10, 10) it is 50 - 20 = 30, which leaves the centre at 40.
TEST_F(UIViewFrameTest, MoveToCenterUsesTheRectanglesOwnMidpoint) {
    expectRect(CGRectMoveToCenter(CGRectMake(0, 0, 20, 20), CGPointMake(50, 50)),
               CGRectMake(40, 40, 20, 20), "at the origin");
    // Not centred on the point: moved by point − midpoint.
    expectRect(CGRectMoveToCenter(CGRectMake(10, 10, 20, 20), CGPointMake(50, 50)),
               CGRectMake(30, 30, 20, 20), "off the origin");
}

}  // namespace
