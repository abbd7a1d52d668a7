// The network-error overlay: where the picture and text sit, the white
// sheet, replacing and hiding, and one reload per tap anywhere in the view.
#include "ui/NetworkError/UIViewNetworkError.h"

#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "ui/Present/PresentTestSupport.h"

// The target of the reload callback. It counts the calls, so a tap that reloads twice is told
// apart from one that reloads once.
class NetworkErrorReloader : public NSObject {
    PF_CLASS(NetworkErrorReloader, NSObject)
  public:
    int reloads = 0;
    void reload() { ++reloads; }
};

namespace presentwidgets {
namespace {

using namespace networkerror;

class NetworkErrorTest : public WidgetsTest {
  public:
    void SetUp() override {
        WidgetsTest::SetUp();
        host = alloc<UIView>();
        // The host starts at y = 67, so window and host coordinates differ. Taps are given in
        // window points, while the overlay's frames are relative to the host.
        host->initWithFrame(CGRectMake(0, 67, 375, 600));
        // A colour other than white, so white in the sheet test has to come from the overlay.
        host->setBackgroundColor(UIColor::colorWithRed(0.3, 0.5, 0.8, 1));
        screen->view()->addSubview(host);
        reloader = alloc<NetworkErrorReloader>();
    }
    // Counts every gesture recognizer on the host, which has none before the overlay is shown.
    size_t taps() const { return host->gestureRecognizers().size(); }

    Ref<UIView> host;
    Ref<NetworkErrorReloader> reloader;
};

TEST_F(NetworkErrorTest, PictureAboveTheTwoLineMessageCentredAndRaised) {
    showNetworkError(*host, reloader, &NetworkErrorReloader::reload);
    auto container = errorView(*host);
    ASSERT_TRUE(container);
    // The text is the first subview and the picture the second, although the picture is drawn
    // above it.
    ASSERT_EQ(container->subviews().size(), 2u);
    auto label = std::dynamic_pointer_cast<UILabel>(container->subviews()[0]);
    auto picture = std::dynamic_pointer_cast<UIImageView>(container->subviews()[1]);
    ASSERT_TRUE(label && picture && picture->image());
    EXPECT_EQ(label->text(), "页面加载失败\r\n请点击页面刷新");
    EXPECT_EQ(label->numberOfLines(), 2);

    // The image and text sizes are read back, not written down, so the test fixes the arrangement
    // and not the font's measurements.
    const CGSize image = picture->image()->size();
    const CGSize text = label->frame().size;
    EXPECT_GT(text.height, 0);
    const CGFloat total = text.height + image.height + 16;
    // The container is as wide as the text and sits 16 above the centre. With a total height of
    // 156, for example, y is (600 - 156) / 2 - 16 = 206.
    EXPECT_EQ(container->frame(),
              CGRectMake((375 - text.width) / 2, (600 - total) / 2 - 16, text.width, total));
    // The picture is centred on the text, so x turns negative when it is the wider one: text 100
    // and image 120 give -10.
    EXPECT_EQ(picture->frame(),
              CGRectMake((text.width - image.width) / 2, 0, image.width, image.height));
    EXPECT_EQ(label->frame(), CGRectMake(0, image.height + 16, text.width, text.height));
}

TEST_F(NetworkErrorTest, ATapAnywhereInTheViewReloadsOnce) {
    struct Row {
        std::string name;
        std::function<void()> showIt;
    };
    const std::vector<Row> rows = {
        {"picture", [&] { showNetworkError(*host, reloader, &NetworkErrorReloader::reload); }},
        {"sheet",
         [&] {
             showNetworkErrorOnlyMessage(*host, "加载失败", reloader,
                                         &NetworkErrorReloader::reload);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        reloader->reloads = 0;
        row.showIt();
        // This window point is (30, 33) in the host, so it tests the host's own area and not the
        // message.
        finger.tap(CGPointMake(30, 100));  // far from the message
        settle();
        EXPECT_EQ(reloader->reloads, 1);
        // A tap on the message itself must add exactly one more, not one for the message and one
        // for the host.
        finger.tap(automation::centreInWindow(errorView(*host)));
        settle();
        EXPECT_EQ(reloader->reloads, 2);
        // Hiding has to take the tap handling away too, so the next tap leaves the count at 2. It
        // also clears the host for the next row.
        hiddenNetworkError(*host);
        finger.tap(CGPointMake(30, 100));
        settle();
        EXPECT_EQ(reloader->reloads, 2);
    }
}

TEST_F(NetworkErrorTest, ShowingAgainReplacesAndHidingTwiceIsHarmless) {
    // Hiding before anything was shown must do nothing.
    hiddenNetworkError(*host);
    EXPECT_EQ(host->subviews().size(), 0u);
    showNetworkError(*host, reloader, &NetworkErrorReloader::reload);
    showNetworkError(*host, reloader, &NetworkErrorReloader::reload);
    showNetworkErrorOnlyMessage(*host, "加载失败", reloader, &NetworkErrorReloader::reload);
    EXPECT_EQ(host->subviews().size(), 1u);
    // A recognizer left over from an earlier call would make one tap reload several times, so only
    // one may remain.
    EXPECT_EQ(taps(), 1u);
    finger.tap(CGPointMake(30, 100));
    settle();
    EXPECT_EQ(reloader->reloads, 1);
    hiddenNetworkError(*host);
    hiddenNetworkError(*host);
    EXPECT_EQ(host->subviews().size(), 0u);
    EXPECT_EQ(taps(), 0u);
    // Both lookups return null once the overlay is hidden, so no stale view or recognizer can be
    // reached through them.
    EXPECT_EQ(errorView(*host), nullptr);
    EXPECT_EQ(tapRefreshGestureRecognizer(*host), nullptr);
}

TEST_F(NetworkErrorTest, TheSheetCoversTheViewInWhite) {
    showNetworkErrorOnlyMessage(*host, "网络不给力，点击重新加载", reloader,
                                &NetworkErrorReloader::reload);
    auto container = errorView(*host);
    ASSERT_TRUE(container);
    // The bounds start at (0, 0), whereas the host's own frame starts at y = 67.
    EXPECT_EQ(container->frame(), host->bounds());
    EXPECT_EQ(container->backgroundColor(), UIColor::whiteColor());
    auto label = std::dynamic_pointer_cast<UILabel>(container->subviews().at(0));
    ASSERT_TRUE(label);
    // The text line is 12 high, spans the full width and is centred: (600 - 12) / 2 = 294.
    EXPECT_EQ(label->frame(), CGRectMake(0, (600 - 12) / 2.0, 375, 12));
    EXPECT_TRUE(snapshot("network-error-sheet.png"));
}

TEST_F(NetworkErrorTest, AMessageWiderThanTheViewGivesAWiderContainerCentredOnIt) {
    std::string message;
    for (int i = 0; i < 40; ++i) message += "长";
    showNetworkMessage(*host, message, reloader, &NetworkErrorReloader::reload);
    const CGRect frame = errorView(*host)->frame();
    // The container is not clamped to the view and sticks out equally on both sides: a width of
    // 500 would start at (375 - 500) / 2 = -62.5.
    EXPECT_GT(frame.size.width, 375);
    EXPECT_NEAR(CGRectGetMidX(frame), 187.5, 1e-9);
    EXPECT_FALSE(isBottomBarOrItemView(host));
}

TEST_F(NetworkErrorTest, Picture) {
    showNetworkError(*host, reloader, &NetworkErrorReloader::reload);
    EXPECT_TRUE(snapshot("network-error-picture.png"));
}

}  // namespace
}  // namespace presentwidgets
