// The floating window driven as a person would, through the automation
// API: swipes that leave the bubble at an edge, taps that close and open
// the page, and a picture of the cancel corner spread under a dragged
// bubble.
#include "Automation/Gestures.h"
#include "Automation/Query.h"
#include "FloatingTestSupport.h"

namespace floatingtest {
namespace {

class XWFloatingAutomationTest : public FloatingTest {};

TEST_F(XWFloatingAutomationTest, SwipesLeaveTheBubbleAtAnEdgeAndTapsOpenThePage) {
    start();
    openPage();
    const CGFloat half = scaled(58) / 2;
    struct Row {
        CGPoint to;
        CGPoint centre;
    };
    const Row rows[] = {
        {{300, 200}, {375 - 15 - half, 200}},
        {{60, 640}, {15 + half, 667 - 80}},
        {{120, 30}, {15 + half, 80}},
    };
    for (const Row& row : rows) {
        ASSERT_TRUE(automation::swipe(bubbleCentre(), row.to, 0.4));
        settle();
        EXPECT_NEAR(bubbleCentre().x, row.centre.x, 1e-9) << row.to.x << "," << row.to.y;
        EXPECT_NEAR(bubbleCentre().y, row.centre.y, 1e-9) << row.to.x << "," << row.to.y;
        EXPECT_EQ(nav->topViewController(), page) << "a swipe is no tap";
    }

    // A tap closes the page into the bubble, the next opens it again.
    ASSERT_TRUE(automation::tap(bubble()));
    settle();
    EXPECT_EQ(nav->topViewController(), home);
    EXPECT_TRUE(automation::isVisible(bubble()));
    ASSERT_TRUE(automation::tap(bubble()));
    settle();
    EXPECT_EQ(nav->topViewController(), page);
    EXPECT_TRUE(automation::isVisible(bubble()));
}

TEST_F(XWFloatingAutomationTest, PictureOfTheCancelCornerUnderADraggedBubble) {
    start();
    home->view()->setBackgroundColor(UIColor(0.96, 0.96, 0.98, 1));
    openPage();
    // Away from the page the corner may remove the bubble.
    ASSERT_TRUE(automation::tap(bubble()));
    settle();
    ASSERT_TRUE(XWFloatingWindowView::removalAllowed());
    dragBubbleThrough({CGPointMake(200, 400), CGPointMake(300, 560), CGPointMake(318, 585)});
    settle(0.3);
    ASSERT_TRUE(bubble()->isShake());
    EXPECT_NE(bubble()->layer()->contents(), nullptr) << "the away image draws the bubble";
    EXPECT_NE(corner()->imageLayer()->contents(), nullptr) << "the remove icon";
    const CGRect shown = corner()->frame();
    EXPECT_TRUE(CGRectEqualToRect(shown, CGRectMake(375 - 160, 667 - 160, 160, 160)));
    EXPECT_TRUE(window->snapshotPNG(rendertest::outputPath("floating-cancel-corner.png")));
    // The quarter disc is drawn in the away look's red at the screen's
    // corner, under the bubble.
    finger->touchUp(CGPointMake(318, 585));
    settle();
    EXPECT_FALSE(bubble()->isShowing());
}

}  // namespace
}  // namespace floatingtest
