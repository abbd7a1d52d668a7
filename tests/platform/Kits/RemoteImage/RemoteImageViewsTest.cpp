// Image views and buttons loading from the loopback image server: the
// placeholder, the synchronous memory hit, replacement of a running load,
// nil URLs, highlighted images and button states, the fade-in, and a
// picture of the loaded view.
#include "Kits/RemoteImage/RemoteImageViews.h"
#include "QuartzCore/CABasicAnimation.h"
#include "Render/Snapshot.h"
#include "RemoteImageTestSupport.h"
#include "Testing/Golden/GoldenImage.h"
#include "UIKit/UIWindow.h"

namespace remoteimage_test {
namespace {

using platform::testing::waitFor;

// Adds a window and an image view to the server fixture. The completion of a Reports object holds
// a bare pointer to it, and the tests keep these objects as locals, so a test that starts a load
// has to wait for its finished report before it returns; a later report would write to a destroyed
// object.
class RemoteImageViewsTest : public RemoteImageTest {
  protected:
    RemoteImageViewsTest() {
        window = alloc<UIWindow>();
        window->initWithFrame(CGRectMake(0, 0, 120, 120));
        view = alloc<UIImageView>();
        view->initWithFrame(CGRectMake(10, 10, 100, 100));
        window->addSubview(view);
        window->makeKeyAndVisible();
        // Grey and 2 × 2, so it can't be mistaken for the red and blue 8 × 6 images of the server.
        placeholder =
            UIImage::imageWithData(NSData::fromString(pngOf(solidFrame(2, 2, 0xFF808080u))));
    }

    Ref<UIWindow> window;
    Ref<UIImageView> view;
    UIImageRef placeholder;
};

TEST_F(RemoteImageViewsTest, APlaceholderShowsUntilTheImageArrivesThenCompletesOnMain) {
    Reports reports;
    kits::setImageWithURL(*view, url("/red.png"), placeholder, 0, {}, reports.completion());
    // The placeholder is set within the call. The report is delivered on the main thread, which
    // this test occupies until waitFor lets other work run, so none can have come yet.
    EXPECT_EQ(view->image(), placeholder);
    EXPECT_EQ(reports.size(), 0u);
    ASSERT_TRUE(waitFor([&] { return reports.finished(); }));
    auto list = reports.list();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_TRUE(list[0].onMain);
    EXPECT_EQ(list[0].source, ImageCacheType::Network);
    EXPECT_EQ(view->image(), list[0].image);
    EXPECT_EQ(firstPixel(view->image()), 0xFFFF0000u);
    EXPECT_EQ(kits::imageURL(*view), url("/red.png"));
}

TEST_F(RemoteImageViewsTest, AnImageInMemoryIsSetAndReportedBeforeTheCallReturns) {
    auto image = UIImage::imageWithData(NSData::fromString(pngOf(blue)));
    // The key is the same URL string the view asks for below, which is what makes the load a
    // memory hit.
    manager()->imageCache()->storeImage(image, std::nullopt, server.url("/blue.png"), false);
    Reports reports;
    kits::setImageWithURL(*view, url("/blue.png"), placeholder, 0, {}, reports.completion());
    // Read without any wait: the report must already be there when setImageWithURL returns.
    auto list = reports.list();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].source, ImageCacheType::MemoryAtOnce);
    EXPECT_TRUE(list[0].finished);
    // Compares references, so it must be the stored object itself and not a second decoding of the
    // same picture.
    EXPECT_EQ(list[0].image, image);
    EXPECT_EQ(view->image(), image);
    // Lets queued work finish, so that a second, late report or a request to the server would show
    // up in the checks below.
    platform::testing::runUntilIdle();
    EXPECT_EQ(reports.size(), 1u);
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(RemoteImageViewsTest, ANilURLShowsThePlaceholderOnlyAndReportsNothing) {
    struct Case {
        const char* name;
        UIImageRef placeholder;
    };
    // Starts from a red image so that each case has to change something: first red gives way to
    // the placeholder, then the placeholder gives way to no image at all.
    view->setImage(UIImage::imageWithData(NSData::fromString(pngOf(red))));
    for (const Case& c : {Case{"with placeholder", placeholder}, Case{"without", nullptr}}) {
        SCOPED_TRACE(c.name);
        Reports reports;
        kits::setImageWithURL(*view, std::nullopt, c.placeholder, 0, {}, reports.completion());
        platform::testing::runUntilIdle();
        EXPECT_EQ(view->image(), c.placeholder);
        EXPECT_EQ(reports.size(), 0u);
        EXPECT_EQ(kits::imageURL(*view), std::nullopt);
    }
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(RemoteImageViewsTest, ANewRequestCancelsThePreviousOneOfTheSameKind) {
    Reports first, second, highlighted;
    kits::setImageWithURL(*view, url("/gate.png"), placeholder, 0, {}, first.completion());
    kits::setHighlightedImageWithURL(*view, url("/blue.png"), 0, {}, highlighted.completion());
    // Waits until the server holds the first request, so that the next call replaces a load that
    // is really running and not one still to be sent.
    ASSERT_TRUE(waitFor([&] { return gate.inFlight() == 1; }));
    kits::setImageWithURL(*view, url("/red.png"), placeholder, 0, {}, second.completion());
    // The gate is still closed here, so the first load can only finish by being cancelled, not by
    // getting its reply.
    ASSERT_TRUE(
        waitFor([&] { return first.finished() && second.finished() && highlighted.finished(); }));
    // Now the held blue reply is let go. Once everything is idle, the view must still show red,
    // which proves that a late reply of a replaced load does not reach it.
    gate.open();
    platform::testing::runUntilIdle();

    auto f = first.list();
    ASSERT_EQ(f.size(), 1u);
    // A cancelled load still reports once, with neither an image nor an error, which tells it
    // apart from a failure.
    EXPECT_FALSE(f[0].image);
    EXPECT_FALSE(f[0].error);
    EXPECT_TRUE(f[0].onMain);
    // The other kind went on undisturbed.
    ASSERT_EQ(highlighted.size(), 1u);
    EXPECT_EQ(firstPixel(view->highlightedImage()), 0xFF0000FFu);
    EXPECT_EQ(firstPixel(view->image()), 0xFFFF0000u);
    EXPECT_EQ(kits::imageURL(*view), url("/red.png"));
    EXPECT_EQ(kits::highlightedImageURL(*view), url("/blue.png"));
}

TEST_F(RemoteImageViewsTest, CancellingTheCurrentLoadKeepsThePlaceholder) {
    Reports reports;
    kits::setImageWithURL(*view, url("/gate.png"), placeholder, 0, {}, reports.completion());
    // Cancelling before the request has arrived would test a load that never reached the server.
    ASSERT_TRUE(waitFor([&] { return gate.inFlight() == 1; }));
    kits::cancelCurrentImageLoad(*view);
    // Opened only after the cancel, so the reply comes too late to count. If the cancel had no
    // effect, the blue image would replace the placeholder and fail the last check.
    gate.open();
    ASSERT_TRUE(waitFor([&] { return reports.finished(); }));
    platform::testing::runUntilIdle();
    EXPECT_EQ(reports.size(), 1u);
    EXPECT_EQ(view->image(), placeholder);
}

TEST_F(RemoteImageViewsTest, FailuresReportTheErrorAndKeepThePlaceholder) {
    Reports reports;
    kits::setImageWithURL(*view, url("/missing.png"), placeholder, 0, {}, reports.completion());
    ASSERT_TRUE(waitFor([&] { return reports.finished(); }));
    auto list = reports.list();
    ASSERT_EQ(list.size(), 1u);
    // The route answers 404, and unlike a cancelled load this one must carry an error.
    EXPECT_TRUE(list[0].error);
    EXPECT_TRUE(list[0].onMain);
    EXPECT_EQ(view->image(), placeholder);
}

TEST_F(RemoteImageViewsTest, ButtonsLoadOneImagePerStateAndKind) {
    auto button = alloc<UIButton>();
    button->initWithFrame(CGRectMake(0, 0, 40, 40));
    window->addSubview(button);
    Reports normal, selected, background;
    // Three loads run on one button at the same time. The two for the normal state differ in kind,
    // image and background, and the two image loads differ in state, so none may replace another.
    kits::setButtonImageWithURL(*button, url("/red.png"), UIControlState::Normal, placeholder, 0,
                                normal.completion());
    kits::setButtonImageWithURL(*button, url("/blue.png"), UIControlState::Selected, nullptr, 0,
                                selected.completion());
    kits::setButtonBackgroundImageWithURL(*button, url("/blue.png"), UIControlState::Normal,
                                          nullptr, 0, background.completion());
    EXPECT_EQ(button->imageForState(UIControlState::Normal), placeholder);
    ASSERT_TRUE(
        waitFor([&] { return normal.finished() && selected.finished() && background.finished(); }));
    EXPECT_EQ(firstPixel(button->imageForState(UIControlState::Normal)), 0xFFFF0000u);
    EXPECT_EQ(firstPixel(button->imageForState(UIControlState::Selected)), 0xFF0000FFu);
    EXPECT_EQ(firstPixel(button->backgroundImageForState(UIControlState::Normal)), 0xFF0000FFu);
    EXPECT_EQ(kits::buttonImageURL(*button, UIControlState::Selected), url("/blue.png"));
    // The selected state has an image URL and the normal state has a background URL, but this
    // pairing was never set. It would return a value if kinds or states shared a slot.
    EXPECT_EQ(kits::buttonBackgroundImageURL(*button, UIControlState::Selected), std::nullopt);

    // Cancelling one state leaves the others.
    Reports cancelled, kept;
    kits::setButtonImageWithURL(*button, url("/gate.png"), UIControlState::Normal, nullptr, 0,
                                cancelled.completion());
    // The query makes this a second URL on the same route, and the wait below needs both replies
    // held at the gate together.
    kits::setButtonImageWithURL(*button, url("/gate.png?2"), UIControlState::Highlighted, nullptr,
                                0, kept.completion());
    ASSERT_TRUE(waitFor([&] { return gate.inFlight() == 2; }));
    // The gate opens after the cancel, so the load of the highlighted state gets its image while
    // the one of the normal state ends without.
    kits::cancelButtonImageLoad(*button, UIControlState::Normal);
    gate.open();
    ASSERT_TRUE(waitFor([&] { return cancelled.finished() && kept.finished(); }));
    EXPECT_FALSE(cancelled.list().back().image);
    EXPECT_TRUE(kept.list().back().image);
}

TEST_F(RemoteImageViewsTest, TheFadeOptionAnimatesAlphaOverAQuarterSecond) {
    struct Case {
        const char* name;
        uint64_t options;
        bool fromMemory;
        bool fades;
    };
    const std::vector<Case> cases = {
        {"fade from network", RemoteImageFadeIn, false, true},
        {"fade and progressive", 4100, false, true},
        {"no option", 0, false, false},
        {"memory hit", RemoteImageFadeIn, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the previous case left behind. A remaining animation would look like a new
        // fade, and the red image cached by one case would turn the next network load into a cache
        // hit.
        view->layer()->removeAllAnimations();
        manager()->imageCache()->clearMemory();
        manager()->imageCache()->clearDiskNow();
        if (c.fromMemory) {
            // Puts the image back into the cache just emptied, so only this case gets the memory
            // hit.
            manager()->imageCache()->storeImage(
                UIImage::imageWithData(NSData::fromString(pngOf(red))), std::nullopt,
                server.url("/red.png"), false);
        }
        Reports reports;
        kits::setImageWithURL(*view, url("/red.png"), placeholder, c.options, {},
                              reports.completion());
        ASSERT_TRUE(waitFor([&] { return reports.finished(); }));
        auto fade =
            std::dynamic_pointer_cast<CABasicAnimation>(view->layer()->animationForKey("opacity"));
        EXPECT_EQ(fade != nullptr, c.fades);
        if (fade) {
            EXPECT_DOUBLE_EQ(fade->duration(), 0.25);
            // The presentation layer gives the opacity as animated at this moment: 0 at the start.
            // After 0.125 s, half the duration, it need only lie between 0.1 and 0.9, which leaves
            // the timing curve open. Another 0.2 s makes 0.325 s in total, past the end of the
            // fade.
            EXPECT_NEAR(view->layer()->presentationLayer()->opacity(), 0, 1e-6);
            platform::testing::advance(0.125);
            EXPECT_GT(view->layer()->presentationLayer()->opacity(), 0.1);
            EXPECT_LT(view->layer()->presentationLayer()->opacity(), 0.9);
            platform::testing::advance(0.2);
        }
        // The fade touches only what is presented; the view's own alpha is 1 in every case, even
        // when nothing faded.
        EXPECT_DOUBLE_EQ(view->alpha(), 1);
    }
}

TEST_F(RemoteImageViewsTest, PictureOfAViewBeforeAndAfterItsImageArrives) {
    window->setBackgroundColor(UIColor::whiteColor());
    view->setContentMode(UIViewContentMode::ScaleAspectFit);
    // Fitted into the 100 × 100 view, the 80 × 60 photo is scaled by 1.25 to 100 × 75, so white
    // bands of 12.5 points remain above and below it.
    server.route("/photo.png", reply(pngOf(imageio_test::gradientFrame(80, 60))));
    Reports reports;
    kits::setImageWithURL(*view, url("/photo.png"), placeholder, 0, {}, reports.completion());
    // Taken before waitFor lets the load report, so the first picture holds the placeholder.
    const std::string before = platform::testing::testOutputPath("remote_image_placeholder.png");
    ASSERT_TRUE(platform::render::snapshotPNG(window, before));
    ASSERT_TRUE(waitFor([&] { return reports.finished(); }));
    const std::string after = platform::testing::testOutputPath("remote_image_loaded.png");
    ASSERT_TRUE(platform::render::snapshotPNG(window, after));
    EXPECT_TRUE(reports.list().back().image);
}

}  // namespace
}  // namespace remoteimage_test
