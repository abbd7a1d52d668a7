// Dragging the bubble: it stays wholly on screen, snaps on release to the
// side the finger is nearer with the margins of the screen mode, gives one
// haptic tick per entry into the cancel zone (strictly inside the radius)
// and spreads the corner, and is removed by a drop in the zone only while
// the removal switch is on.
#include <cmath>

#include "FloatingTestSupport.h"
#include "QuartzCore/CAShapeLayer.h"
#include "UIKit/UITouch.h"

namespace floatingtest {
namespace {

class XWFloatingDragTest : public FloatingTest {};

// The bubble is made once per process, so each screen gets a test of its own.
class XWFloatingScreenTest : public FloatingTest,
                             public ::testing::WithParamInterface<const platform::ScreenPreset*> {};

TEST_P(XWFloatingScreenTest, TheBubbleStartsAtItsPlaceAndTheCornerIsParked) {
    {
        start(*GetParam());
        openPage();
        const CGSize s = screenSize();
        const CGRect f = bubble()->frame();
        EXPECT_NEAR(f.origin.x, s.width - scaled(73), 1e-9);
        EXPECT_NEAR(f.origin.y, s.height - scaled(230), 1e-9);
        EXPECT_NEAR(f.size.width, scaled(58), 1e-9);
        EXPECT_NEAR(s.width - CGRectGetMaxX(f), scaled(15), 1e-9);
        EXPECT_TRUE(CGRectEqualToRect(corner()->frame(),
                                      CGRectMake(s.width, s.height, scaled(160), scaled(160))));
        EXPECT_EQ(bubble()->superview(), window);
        // The bubble lies above the corner.
        const auto& subviews = window->subviews();
        EXPECT_GT(std::find(subviews.begin(), subviews.end(), bubble()) -
                      std::find(subviews.begin(), subviews.end(), corner()),
                  0);
    }
}

INSTANTIATE_TEST_SUITE_P(Screens, XWFloatingScreenTest,
                         ::testing::Values(&platform::Screen375x667, &platform::Screen414x896));

TEST_F(XWFloatingDragTest, ADragKeepsTheBubbleWhollyOnScreen) {
    start();
    openPage();
    const CGFloat half = scaled(58) / 2;
    struct Row {
        CGPoint finger;
        CGPoint centre;
    };
    const Row rows[] = {
        {{-40, -40}, {half, half}},      {{500, 900}, {375 - half, 667 - half}},
        {{200, 300}, {200, 300}},        {{10, 400}, {half, 400}},
        {{200, 660}, {200, 667 - half}},
    };
    for (const Row& row : rows) {
        dragBubbleThrough({row.finger});
        EXPECT_TRUE(CGPointEqualToPoint(bubbleCentre(), row.centre))
            << row.finger.x << "," << row.finger.y << " -> " << bubbleCentre().x << ","
            << bubbleCentre().y;
        finger->touchUp(row.finger);
        settle();
    }
}

struct SnapRow {
    const platform::ScreenPreset* screen;
    CGFloat margin;  // design points
    CGPoint finger;
    bool left;
    bool top;  // the centre ends at the top margin, else at the bottom one
};

class XWFloatingSnapTest : public FloatingTest, public ::testing::WithParamInterface<SnapRow> {};

TEST_P(XWFloatingSnapTest, AReleaseSnapsToTheFingersSideWithinTheScreenModesMargins) {
    const SnapRow& row = GetParam();
    {
        start(*row.screen);
        openPage();
        dragBubbleThrough({CGPointMake(200, 300), row.finger});
        finger->touchUp(row.finger);
        settle();
        const CGSize s = screenSize();
        const CGFloat half = bubble()->bounds().size.width / 2;
        const CGFloat x = row.left ? scaled(15) + half : s.width - scaled(15) - half;
        const CGFloat y = row.top ? scaled(row.margin) : s.height - scaled(row.margin);
        EXPECT_NEAR(bubbleCentre().x, x, 1e-9) << row.screen->name << " " << row.finger.x;
        EXPECT_NEAR(bubbleCentre().y, y, 1e-9) << row.screen->name << " " << row.finger.y;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, XWFloatingSnapTest,
    ::testing::Values(SnapRow{&platform::Screen375x667, 80, {40, 20}, true, true},
                      SnapRow{&platform::Screen375x667, 80, {300, 660}, false, false},
                      // A release exactly in the middle snaps left.
                      SnapRow{&platform::Screen375x667, 80, {187.5, 30}, true, true},
                      SnapRow{&platform::Screen375x667, 80, {187.75, 30}, false, true},
                      // 375 × 812 at scale 3 is the 1125 × 2436 mode.
                      SnapRow{&platform::Screen375x812, 100, {30, 40}, true, true},
                      SnapRow{&platform::Screen375x812, 100, {350, 800}, false, false},
                      SnapRow{&platform::Screen414x896, 80, {20, 10}, true, true},
                      SnapRow{&platform::Screen414x896, 80, {400, 890}, false, false}));

// A centre whose distance to the screen's bottom-right corner, computed as
// the bubble computes it, is exactly the cancel radius.
CGPoint centreAtRadius(CGSize s, CGFloat r) {
    for (CGFloat dx = 60; dx <= 120; dx += 1) {
        const CGFloat x = s.width - dx;
        CGFloat y = s.height - std::sqrt(r * r - dx * dx);
        for (int i = 0; i < 200; ++i) y = std::nextafter(y, 0.0);
        for (int i = 0; i < 400; ++i, y = std::nextafter(y, s.height))
            if (std::hypot(s.width - x, s.height - y) == r) return CGPointMake(x, y);
    }
    ADD_FAILURE() << "no centre at exactly the radius";
    return CGPointZero;
}

TEST_F(XWFloatingDragTest, TheCancelZoneIsStrictlyInsideItsRadius) {
    start();
    openPage();
    XWFloatingWindowView::notAllowedToHide(true);
    const CGSize s = screenSize();
    const CGFloat r = XWFloatingWindowView::cancelRadius();
    EXPECT_DOUBLE_EQ(r, 131);
    const CGPoint onEdge = centreAtRadius(s, r);
    ASSERT_EQ(std::hypot(s.width - onEdge.x, s.height - onEdge.y), r);

    // Inside: tick and spread. Exactly on the radius: no change either way.
    dragBubbleThrough({CGPointMake(onEdge.x, onEdge.y + 1)});
    EXPECT_TRUE(bubble()->isShake());
    finger->touchMove(onEdge);
    EXPECT_TRUE(bubble()->isShake());
    finger->touchUp(onEdge);
    settle();
    EXPECT_TRUE(bubble()->isShowing()) << "a drop at exactly R removes nothing";

    dragBubbleThrough({CGPointMake(200, 200), onEdge});
    EXPECT_FALSE(bubble()->isShake());
    finger->touchUp(onEdge);
    settle();
    EXPECT_TRUE(bubble()->isShowing());
    EXPECT_EQ(platform::testing::Haptics::shared().impacts().size(), 1u);
}

struct TickRow {
    const char* name;
    bool removalOn;
    std::vector<CGPoint> path;
    size_t ticks;
    bool spreadAtEnd;
};

class XWFloatingTickTest : public FloatingTest, public ::testing::WithParamInterface<TickRow> {};

constexpr CGPoint kIn1{330, 620}, kIn2{340, 630}, kOut{150, 200};

TEST_P(XWFloatingTickTest, OneTickPerEntryIntoTheZoneAndTheCornerSpreadsWhileInside) {
    const TickRow& row = GetParam();
    {
        start();
        openPage();
        XWFloatingWindowView::notAllowedToHide(row.removalOn);
        dragBubbleThrough(row.path);
        EXPECT_EQ(platform::testing::Haptics::shared().impacts().size(), row.ticks) << row.name;
        for (auto style : platform::testing::Haptics::shared().impacts())
            EXPECT_EQ(style, UIImpactFeedbackStyle::Light);
        EXPECT_EQ(bubble()->isShake(), row.spreadAtEnd) << row.name;
        const CGFloat w = corner()->frame().size.width;
        const CGRect box = CGPathGetBoundingBox(corner()->shapeLayer()->path());
        // The quarter disc's arc reaches `radius` left of and above the
        // corner's bottom-right point.
        const CGFloat radius = row.spreadAtEnd ? w + 10 : w;
        EXPECT_NEAR(box.size.width, radius, 1e-6) << row.name;
        EXPECT_NEAR(box.origin.x, w - radius, 1e-6) << row.name;
        EXPECT_EQ(corner()->imageLayer()->animationForKey(kXWFloatingCornerScaleKey) != nullptr,
                  row.spreadAtEnd)
            << row.name;
        // The corner comes into view during a drag only with the switch on.
        settle(0.3);
        const CGSize s = screenSize();
        const CGFloat c = scaled(160);
        const CGRect expected = row.removalOn ? CGRectMake(s.width - c, s.height - c, c, c)
                                              : CGRectMake(s.width, s.height, c, c);
        EXPECT_TRUE(CGRectEqualToRect(corner()->frame(), expected)) << row.name;
        finger->touchUp(row.path.back());
        settle();
        EXPECT_TRUE(CGRectEqualToRect(corner()->frame(), CGRectMake(s.width, s.height, c, c)))
            << row.name << ": the corner parks again on release";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Paths, XWFloatingTickTest,
    ::testing::Values(TickRow{"in and around", true, {kOut, kIn1, kIn2, kIn1}, 1, true},
                      TickRow{"in, out, in", true, {kIn1, kOut, kIn2}, 2, true},
                      TickRow{"in, out", true, {kIn1, kIn2, kOut}, 1, false},
                      TickRow{"never in", true, {kOut, {100, 500}}, 0, false},
                      // The tick and the spread come even with the corner parked.
                      TickRow{"switch off", false, {kOut, kIn1, kOut, kIn2}, 2, true}));

class XWFloatingDropTest : public FloatingTest, public ::testing::WithParamInterface<bool> {};

TEST_P(XWFloatingDropTest, ADropInTheZoneRemovesTheBubbleOnlyWithTheSwitchOn) {
    const bool removalOn = GetParam();
    {
        start();
        openPage();
        XWFloatingWindowView::notAllowedToHide(removalOn);
        const CGPoint drop{335, 625};
        dragBubbleThrough({CGPointMake(200, 300), drop});
        finger->touchUp(drop);
        settle();
        EXPECT_EQ(bubble()->isShowing(), !removalOn);
        EXPECT_EQ(bubble()->superview() != nullptr, !removalOn);
        if (removalOn) {
            // No snap runs on a removed bubble: it stays where it was dropped.
            EXPECT_TRUE(CGPointEqualToPoint(bubbleCentre(), drop));
            EXPECT_EQ(bubble()->layer()->animationKeys().size(), 0u);
            EXPECT_EQ(corner()->superview(), window) << "the corner stays, parked";
        } else {
            EXPECT_NEAR(bubbleCentre().x, 375 - 15 - 29, 1e-9);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Switch, XWFloatingDropTest, ::testing::Bool());

TEST_F(XWFloatingDragTest, ACancelledDragParksTheCornerAndRemovesNothing) {
    start();
    openPage();
    XWFloatingWindowView::notAllowedToHide(true);
    dragBubbleThrough({CGPointMake(200, 300), CGPointMake(335, 625)});
    ASSERT_TRUE(bubble()->isShake());
    finger->touchCancel();
    settle();
    EXPECT_TRUE(bubble()->isShowing());
    EXPECT_FALSE(bubble()->isShake());
    EXPECT_TRUE(
        CGRectEqualToRect(corner()->frame(), CGRectMake(375, 667, scaled(160), scaled(160))));
}

}  // namespace
}  // namespace floatingtest
