// The progress overlay and the toast over a real window on the virtual
// clock: one overlay per call, the front-most hidden first, delayed hides,
// touches taken or let through, the box's layout, and toasts that replace
// each other and end after their time.
#include "Kits/Overlay/ProgressOverlay.h"
#include "Kits/Overlay/Toast.h"
#include "UIKit/UIButton.h"
#include "platform/UIKit/Controllers/ControllersTestSupport.h"

namespace {

using ::ProgressOverlay;

// Target for the button's action; its count shows whether a touch got through to the button.
class TapCounter : public NSObject {
    PF_CLASS(TapCounter, NSObject)
  public:
    int taps = 0;
    void tapped() { ++taps; }
};

class OverlayTest : public vctest::ControllersTest {
  public:
    void SetUp() override {
        vctest::ControllersTest::SetUp();
        screen = controller("screen");
        show(screen);
        button = alloc<UIButton>();
        button->initWithFrame(CGRectMake(100, 300, 175, 60));
        button->addTarget(counter, &TapCounter::tapped, UIControlEvents::TouchUpInside);
        screen->view()->addSubview(button);
        settle();
    }
    // Overlays and toasts are added to this view, above the button, so they can come between a
    // finger and the button.
    Ref<UIView> view() { return screen->view(); }
    // Counts what is still attached, including an overlay that is fading out.
    size_t overlayCount() { return ProgressOverlay::overlaysForView(view()).size(); }

    Ref<vctest::LoggingController> screen;
    Ref<UIButton> button;
    // Made with the fixture, so it exists before SetUp hands it to the button.
    Ref<TapCounter> counter = alloc<TapCounter>();
};

TEST_F(OverlayTest, ShowAndHideWorkOnTheFrontMostOverlay) {
    auto first = ProgressOverlay::showAddedTo(view(), true);
    auto second = ProgressOverlay::showAddedTo(view(), true);
    EXPECT_EQ(overlayCount(), 2u);
    // The one shown last is in front and is the one found.
    EXPECT_EQ(ProgressOverlay::overlayForView(view()), second);
    EXPECT_EQ(first->frame(), view()->bounds());

    EXPECT_TRUE(ProgressOverlay::hideForView(view(), true));
    // The fade takes 0.3 s; until then the overlay is still there.
    platform::testing::advance(0.2);
    EXPECT_EQ(overlayCount(), 2u);
    // 0.2 s and 0.2 s pass the 0.3 s fade, so the second overlay is gone and the first one, which
    // was never hidden, remains.
    settle(0.2);
    EXPECT_EQ(ProgressOverlay::overlaysForView(view()), std::vector<Ref<ProgressOverlay>>{first});

    EXPECT_TRUE(ProgressOverlay::hideForView(view(), false));
    // Without animation the overlay leaves within the call, so no settling is needed.
    EXPECT_EQ(overlayCount(), 0u);
    // The result tells whether there was an overlay to hide: none is left here, and a null view
    // has none.
    EXPECT_FALSE(ProgressOverlay::hideForView(view(), false));
    EXPECT_FALSE(ProgressOverlay::hideForView(nullptr, false));
}

TEST_F(OverlayTest, ADelayedHideWaitsOnTheClockAndAShowCancelsIt) {
    auto overlay = ProgressOverlay::showAddedTo(view(), false);
    overlay->hide(true, 2.0);
    // Just short of the 2.0 s delay, so the fade has not begun.
    settle(1.9);
    EXPECT_EQ(overlayCount(), 1u);
    settle(0.5);  // 2.0 s delay + 0.3 s fade
    EXPECT_EQ(overlayCount(), 0u);

    auto again = ProgressOverlay::showAddedTo(view(), false);
    again->hide(false, 1.0);
    again->show(false);  // shown again before its time: the hide is off
    // Well past the 1.0 s at which the cancelled hide would have struck.
    settle(3);
    EXPECT_EQ(overlayCount(), 1u);
    EXPECT_TRUE(again->isShowing());
}

TEST_F(OverlayTest, TheOverlayTakesTheTouchesUnlessTurnedOff) {
    auto overlay = ProgressOverlay::showAddedTo(view(), false);
    // The overlay covers the whole view, so it takes this touch although the button is under it.
    finger.tap(centerOf(button));
    EXPECT_EQ(counter->taps, 0);

    // A view with interaction off is passed over when a touch looks for its target, so the same
    // tap now reaches the button.
    overlay->setUserInteractionEnabled(false);
    finger.tap(centerOf(button));
    EXPECT_EQ(counter->taps, 1);
}

TEST_F(OverlayTest, TheBoxIsCentredWithItsOffsetAndAtLeastItsMinimumSize) {
    auto overlay = ProgressOverlay::showAddedTo(view(), false);
    overlay->setMinSize(CGSizeMake(70, 70));
    overlay->setOffset(CGPointMake(0, -40));
    // Applies the new size and offset at once, so the frames can be read without running the
    // clock.
    overlay->layoutIfNeeded();
    const CGRect box = overlay->bezelView()->frame();
    const CGRect b = view()->bounds();
    EXPECT_GE(box.size.width, 70);
    EXPECT_GE(box.size.height, 70);
    EXPECT_DOUBLE_EQ(CGRectGetMidX(box), CGRectGetMidX(b));
    // y grows downwards, so an offset of -40 puts the box above the middle.
    EXPECT_DOUBLE_EQ(CGRectGetMidY(box), CGRectGetMidY(b) - 40);
    EXPECT_FALSE(overlay->indicator()->isHidden());

    // Text mode: no spinner, and a long detail line wraps inside the
    // width the margins leave.
    overlay->setMode(ProgressOverlayMode::Text);
    overlay->detailsLabel()->setText(std::string(40, 'x') + " 网络连接失败，请检查网络设置后重试 " +
                                     std::string(40, 'y'));
    overlay->layoutIfNeeded();
    EXPECT_TRUE(overlay->indicator()->isHidden());
    const CGRect details = overlay->detailsLabel()->frame();
    // At most the view's width less four margins; with a margin of 20, say, that is 80 points
    // less.
    EXPECT_LE(details.size.width, b.size.width - 4 * overlay->margin());
    EXPECT_GT(details.size.height, 20);  // more than one line
    const CGRect wrapped = overlay->bezelView()->frame();
    // With only the detail text to show, the box is that text plus one margin above and one below.
    // This holds because the wrapped text makes the box taller than the 70 point minimum, which
    // would decide the height otherwise.
    EXPECT_DOUBLE_EQ(wrapped.size.height, details.size.height + 2 * overlay->margin());
}

TEST_F(OverlayTest, AToastReplacesThePreviousOneAndEndsAfterItsDuration) {
    struct Row {
        double duration;
    };
    for (const Row row : {Row{1}, Row{2}, Row{2.5}, Row{3}}) {
        SCOPED_TRACE(row.duration);
        auto toast = Toast::show(view(), "已复制", row.duration);
        ASSERT_TRUE(toast);
        // Looks 0.05 s before and 0.05 s after the end: a toast of 2.5 s must still be found at
        // 2.45 s and be gone at 2.55 s.
        settle(row.duration - 0.05);
        EXPECT_EQ(Toast::toastForView(view()), toast);
        settle(0.1);
        EXPECT_EQ(Toast::toastForView(view()), nullptr);
    }

    auto first = Toast::show(view(), "第一条", 3);
    auto second = Toast::show(view(), "第二条", 1);
    // The new toast takes the old one off the view at once, with no time passing between the two
    // calls.
    EXPECT_EQ(first->superview(), nullptr);
    EXPECT_EQ(Toast::toastForView(view()), second);
    settle(1.1);
    EXPECT_EQ(Toast::toastForView(view()), nullptr);  // the first one's timer is gone too
    // With no view to show it on, no toast is made.
    EXPECT_EQ(Toast::show(nullptr, "x", 1), nullptr);
}

TEST_F(OverlayTest, AToastLetsTouchesThroughAndSitsWhereAsked) {
    auto toast = Toast::show(view(), "发送成功", 2, ToastPosition::Center);
    // Moved by hand so that the tap below must pass through the toast to count.
    toast->setCenter(centerOf(button));  // right over the button
    finger.tap(centerOf(button));
    EXPECT_EQ(counter->taps, 1);

    const CGRect b = view()->bounds();
    auto centred = Toast::show(view(), "居中", 2, ToastPosition::Center);
    EXPECT_DOUBLE_EQ(centred->center().y, CGRectGetMidY(b));
    // Replaces the centred toast, so only one is on the view at a time.
    auto bottom = Toast::show(view(), "底部", 2, ToastPosition::Bottom);
    // The bottom edge stays clear of the safe area and a further kEdgeMargin above it.
    EXPECT_DOUBLE_EQ(CGRectGetMaxY(bottom->frame()),
                     CGRectGetMaxY(b) - view()->safeAreaInsets().bottom - ToastView::kEdgeMargin);
    EXPECT_DOUBLE_EQ(bottom->label()->frame().origin.x, ToastView::kPadding);
    // A toast may take up to 80 percent of the view's width; the 0.001 allows for rounding.
    EXPECT_LE(bottom->frame().size.width, b.size.width * 0.8 + 0.001);
}

// Writes two pictures to look at. The assertions only ask that each snapshot succeeds, not what it
// shows.
TEST_F(OverlayTest, Pictures) {
    auto overlay = ProgressOverlay::showAddedTo(view(), false);
    overlay->setMinSize(CGSizeMake(70, 70));
    overlay->bezelView()->setColor(UIColor::colorWithWhite(0, 0.5));
    settle(0.5);
    ASSERT_TRUE(window->snapshotPNG(rendertest::outputPath("overlay-spinner.png")));
    // Removed without a fade so that the spinner does not show up in the second picture.
    ProgressOverlay::hideForView(view(), false);

    auto text = ProgressOverlay::showAddedTo(view(), false);
    text->setMode(ProgressOverlayMode::Text);
    text->setOffset(CGPointMake(0, -40));
    text->detailsLabel()->setText("网络不给力，请稍后再试");
    Toast::show(view(), "已保存到相册", 2);
    // Shorter than the toast's 2 s, so the toast is still up when the picture is taken.
    settle(0.5);
    ASSERT_TRUE(window->snapshotPNG(rendertest::outputPath("overlay-text-and-toast.png")));
}

}  // namespace
