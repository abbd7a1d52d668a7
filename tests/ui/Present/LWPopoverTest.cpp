// Bottom and centred presentation: frames on the container, the start of
// each transition reported before its animation runs, the cover's tap, and
// pictures of both forms.
#include "ui/Present/UIViewControllerLWPopover.h"

#include "UIKit/UILabel.h"
#include "ui/Present/PresentTestSupport.h"

namespace presentwidgets {
namespace {

class PopoverTest : public WidgetsTest {
  public:
    // Builds a white controller with one line of text to present. The label is 260 wide at x 20,
    // which leaves equal margins of 20 in the 300-point centred panel.
    Ref<vctest::LoggingController> sheet(const std::string& text) {
        auto vc = controller("sheet");
        vc->view()->setBackgroundColor(UIColor::whiteColor());
        auto label = alloc<UILabel>();
        label->initWithFrame(CGRectMake(20, 20, 260, 24));
        label->setText(text);
        vc->view()->addSubview(label);
        return vc;
    }
    // The handle writes into the fixture's list through `this`, so it may only run while the test
    // object lives. "YES" stands for the start of a presentation and "NO" for the start of a
    // dismissal.
    LWPopoverAnimator::CompleteHandle recorder() {
        return [this](bool presented) {
            // Where the presented view stands when the handle runs.
            heard.push_back(presented ? "YES" : "NO");
        };
    }
    // Any style other than the centre one takes the bottom path. The bottom form is given only a
    // height, 185, and its width comes from the container, while the centred form is given its
    // full size.
    void present(const Ref<UIViewController>& vc, uint64_t style) {
        if (style == kLWPopoverCenter)
            lw_centerPresentController(*screen, vc, CGSizeMake(300, 200), recorder());
        else
            lw_bottomPresentController(*screen, vc, 185, recorder());
    }
    std::vector<std::string> heard;
};

TEST_F(PopoverTest, FramesOnTheContainer) {
    struct Row {
        const platform::ScreenPreset& preset;
        uint64_t style;
        CGRect frame;
    };
    // Bottom frames sit at height minus 185: 667 - 185 = 482 and 896 - 185 = 711. Centred ones
    // halve the space left over: (375 - 300) / 2 = 37.5 and (667 - 200) / 2 = 233.5.
    const Row rows[] = {
        {platform::Screen375x667, kLWPopoverBottom, CGRectMake(0, 482, 375, 185)},
        {platform::Screen375x667, kLWPopoverCenter, CGRectMake(37.5, 233.5, 300, 200)},
        {platform::Screen414x896, kLWPopoverBottom, CGRectMake(0, 711, 414, 185)},
        {platform::Screen414x896, kLWPopoverCenter, CGRectMake(57, 348, 300, 200)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.preset.name) + " style " + std::to_string(row.style));
        // This also replaces `screen` with a fresh controller, so every row presents from one that
        // has nothing on it yet.
        useScreen(row.preset);
        auto vc = sheet("退出登录");
        present(vc, row.style);
        settle();
        EXPECT_EQ(vc->view()->frame(), row.frame);
        // Both frames agree only if the container starts at the window's origin.
        EXPECT_EQ(inWindow(vc->view()), row.frame);
        auto controller = popoverAnimator(*screen)->presentationController();
        ASSERT_TRUE(controller);
        // The cover lies under the presented view, over the whole container.
        const auto& cover = controller->coverView();
        EXPECT_EQ(cover->superview(), controller->containerView());
        // The front of the subview list is the lowest in drawing order, so the cover cannot hide
        // the sheet.
        EXPECT_EQ(controller->containerView()->subviews().front(), cover);
        EXPECT_EQ(cover->frame(), window->bounds());
        EXPECT_DOUBLE_EQ(cover->alpha(), 1);
        // The presentation has to end before the next row, because `useScreen` drops the
        // controller that is presenting.
        screen->dismissViewControllerAnimated(false);
        settle();
    }
}

TEST_F(PopoverTest, EachTransitionReportsItsStartBeforeItsAnimationRuns) {
    struct Row {
        uint64_t style;
        // The presented layer's offset or opacity at the start, as drawn.
        std::function<void(const Ref<UIView>&)> atStart;
    };
    // The checks read the presentation layer, which holds what is drawn during an animation. The
    // bottom sheet starts at 482 + 185 = 667, just under the lower edge of the screen.
    const Row rows[] = {
        {kLWPopoverBottom,
         [](const Ref<UIView>& v) {
             // Slides up from 185 points below its place.
             EXPECT_NEAR(v->layer()->presentationLayer()->frame().origin.y, 482 + 185, 1e-6);
         }},
        {kLWPopoverCenter,
         [](const Ref<UIView>& v) {
             // The centred form starts fully transparent, so its transition is a fade.
             EXPECT_NEAR(v->layer()->presentationLayer()->opacity(), 0, 1e-6);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("style " + std::to_string(row.style));
        heard.clear();
        auto vc = sheet("退出登录");
        present(vc, row.style);
        // Nothing has settled yet, so the handle must have run inside the call that presents.
        EXPECT_EQ(heard, std::vector<std::string>{"YES"});
        row.atStart(vc->view());
        EXPECT_TRUE(vc->isBeingPresented());
        settle();
        // The list is unchanged after settling: the end of the animation is not reported.
        EXPECT_EQ(heard, std::vector<std::string>{"YES"});

        screen->dismissViewControllerAnimated(true);
        // The dismissal is reported in the same way, inside the call and while the view is still
        // in the window.
        EXPECT_EQ(heard, (std::vector<std::string>{"YES", "NO"}));
        EXPECT_TRUE(vc->isBeingDismissed());
        // Part way through the dismissal the view must still be attached. It leaves its superview
        // only once the animation has ended.
        platform::testing::advance(0.15);
        EXPECT_EQ(vc->view()->superview() != nullptr, true);
        settle();
        EXPECT_EQ(vc->view()->superview(), nullptr);
        EXPECT_EQ(screen->presentedViewController(), nullptr);
        EXPECT_EQ(heard, (std::vector<std::string>{"YES", "NO"}));
    }
}

TEST_F(PopoverTest, ACoverTapDismissesAndATapOnTheSheetDoesNot) {
    auto vc = sheet("退出登录");
    present(vc, kLWPopoverBottom);
    settle();
    // The sheet covers y 482 to 667, so 600 falls on it and 200 falls on the cover above.
    finger.tap(CGPointMake(187, 600));  // on the sheet
    settle();
    EXPECT_EQ(screen->presentedViewController(), vc);
    finger.tap(CGPointMake(187, 200));  // on the cover
    settle();
    EXPECT_EQ(screen->presentedViewController(), nullptr);
    EXPECT_EQ(heard, (std::vector<std::string>{"YES", "NO"}));
}

TEST_F(PopoverTest, WithoutAHandleNothingIsCalledAndTheNextPresentationReplacesTheAnimator) {
    auto vc = sheet("退出登录");
    lw_bottomPresentController(*screen, vc, 185, nullptr);
    settle();
    // Holding this reference keeps the first animator alive, so the comparison below cannot be
    // fooled by a new object at the same address.
    auto first = popoverAnimator(*screen);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->popoverType(), kLWPopoverBottom);
    finger.tap(CGPointMake(187, 200));
    settle();
    EXPECT_EQ(screen->presentedViewController(), nullptr);
    // The second presentation uses the other form, so both the animator's identity and its type
    // must change.
    lw_centerPresentController(*screen, sheet("二"), CGSizeMake(300, 200), nullptr);
    settle();
    EXPECT_NE(popoverAnimator(*screen), first);
    EXPECT_EQ(popoverAnimator(*screen)->popoverType(), kLWPopoverCenter);
    EXPECT_TRUE(heard.empty());
}

TEST_F(PopoverTest, PicturesOfTheSheetAndThePanel) {
    auto bottom = sheet("确定退出当前账号吗？");
    present(bottom, kLWPopoverBottom);
    settle();
    EXPECT_TRUE(snapshot("present-bottom-sheet.png"));
    // Dismissing without animation and settling clears the sheet away, so the second picture shows
    // the panel alone.
    screen->dismissViewControllerAnimated(false);
    settle();
    auto centre = sheet("居中面板");
    present(centre, kLWPopoverCenter);
    settle();
    EXPECT_TRUE(snapshot("present-centre-panel.png"));
}

}  // namespace
}  // namespace presentwidgets
