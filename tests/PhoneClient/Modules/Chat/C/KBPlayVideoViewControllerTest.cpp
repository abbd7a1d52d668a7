// The full-screen video screen over a loopback server: the frames per
// screen, the bar's labels and bars as the video plays, the end, a failure,
// and closing; pictures at 375 × 667 and 375 × 812.
#include "PhoneClient/Modules/Chat/C/KBPlayVideoViewController.h"

#include <gtest/gtest.h>

#include <fstream>

#include "Automation/ClockPump.h"
#include "Automation/Waiting.h"
#include "Component/HUD/RXHUD.h"
#include "Kits/Overlay/ProgressOverlay.h"
#include "PhoneClient/Modules/Chat/M/Messages/KBChatBaseMessage.h"
#include "PhoneClient/Modules/Chat/V/VideoView/DGVideoStrFileHandle.h"
#include "Render/RenderHooks.h"
#include "Testing/Http/HttpFixture.h"
#include "UIKit/Image/UIImageCatalogue.h"
#include "UIKit/UIButton.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIProgressView.h"
#include "UIKit/UISlider.h"
#include "platform/Media/VideoFixtures.h"
#include "tests/ui/Present/PresentTestSupport.h"

namespace {

namespace pt = platform::testing;
using Player = DGCacheVideoPlayer;

// Reads in binary mode so that the video's bytes arrive unchanged. A file that cannot be opened
// gives an empty string rather than an error, so a missing fixture shows up only later, as an
// empty reply body.
std::string bytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Drives the screen through its real path: `open` presents it over a message that points at the
// loopback server, the shared player plays what arrives, and the tests read labels, frames and the
// player's status. GoogleTest builds a new fixture for each test, so routes added in a test and
// the `closed` count do not carry over, while `Player::shareInstance()` is reached statically and
// is not a member here.
class KBPlayVideoViewControllerTest : public presentwidgets::WidgetsTest {
  protected:
    void SetUp() override {
        platform::render::install();
        WidgetsTest::SetUp();
        // A fatal failure here ends SetUp and GoogleTest skips the test body, so no test runs
        // against a server that did not start.
        ASSERT_TRUE(server.start());
        video = bytesOf(pt::testVideoPath(pt::TestVideoKind::Long));
        pt::HttpReply r{200, {{"Content-Type", "video/mp4"}}, video};
        r.honourRanges = true;
        server.route("/v", r);
    }
    void TearDown() override {
        // Checked after each test, so a picture name that the screen asks for and the catalogue
        // lacks fails the test that used it, even when its own checks pass.
        EXPECT_EQ(platform::testing::imageNamedMisses(), std::vector<std::string>{});
    }
    // `idle`: waits for the network too; otherwise only moves the clock (a
    // reply that never ends keeps the network busy).
    Ref<KBPlayVideoViewController> open(const std::string& path = "/v", bool idle = true) {
        // The key must stay the one `cached()` looks up; the address varies by test, but the cache
        // file is found by this key.
        auto message = alloc<KBChatBaseMessage>();
        message->fileKey = "video-key";
        message->acurl = server.url(path);
        auto vc = alloc<KBPlayVideoViewController>();
        vc->message = message;
        // Counts calls instead of setting a flag, so that a second call on one closing would be
        // noticed. It captures the fixture itself, which must outlive the screen's use of the
        // block.
        vc->block = [this](Ref<NSObject>) { ++closed; };
        vc->setModalPresentationStyle(UIModalPresentationStyle::FullScreen);
        screen->presentViewController(vc, true);
        if (idle)
            settle(0.6);
        else
            automation::advanceVirtual(0.6);
        window->layoutIfNeeded();
        return vc;
    }
    // Tests of playback wait for this before moving the clock further, so the positions they read
    // depend less on how long the download took.
    bool cached() const { return DGVideoStrFileHandle::myCacheFileIsExist("video-key"); }
    // The loading overlay (a toast is an overlay of its own, with text only).
    bool loadingShown(const Ref<KBPlayVideoViewController>& vc) const {
        for (const auto& hud : RXHUD::allHUDsForView(vc->view()))
            if (hud->mode() != ProgressOverlayMode::Text) return true;
        return false;
    }

    pt::HttpFixture server;
    std::string video;
    int closed = 0;
};

TEST_F(KBPlayVideoViewControllerTest, ShowsTheLoadingOverlayUntilTheVideoPlays) {
    server.route("/stall", [](const pt::HttpRecordedRequest&) {
        pt::HttpReply r;
        r.delivery = pt::HttpReply::Delivery::Stall;
        return r;
    });
    auto vc = open("/stall", false);
    EXPECT_TRUE(loadingShown(vc));
    EXPECT_TRUE(window->snapshotPNG(rendertest::outputPath("video_loading.png")));
    Player::shareInstance()->playOperate(3);  // ends the request
}

TEST_F(KBPlayVideoViewControllerTest, LoadsThenPlaysWithTheBarCountingSeconds) {
    auto vc = open();
    ASSERT_TRUE(pt::waitFor([&] { return cached(); }));
    settle(2.1);
    EXPECT_FALSE(loadingShown(vc));
    EXPECT_EQ(vc->totolTimeLabel()->text(), "5.00");
    // Only the whole second is compared, since the fraction depends on when playback began: "2.05"
    // and "2.64" both pass.
    EXPECT_EQ(vc->currentTimeLabel()->text().substr(0, 2), "2.");
    // This bar is full while the video is only about two seconds in, so it does not follow the
    // play position as the slider does.
    EXPECT_FLOAT_EQ(vc->videoProgressView()->progress(), 1.0f);
    // Two seconds of a five-second clip is 0.4 of its length, so 0.3 leaves a margin.
    EXPECT_GT(vc->playSlider()->value(), 0.3f);
    EXPECT_TRUE(snapshot("video_playing.png"));

    struct Place {
        const char* name;
        Ref<UIView> view;
        CGRect frame;
    };
    // Frames are in each view's superview. The bar sits at 667 - 44 = 623, and its controls have y
    // = 0 within it; the centre button is at (375 - 44) / 2 = 165.5 and (667 - 44) / 2 = 311.5.
    const Place places[] = {
        {"player", vc->playerView(), CGRectMake(0, 0, 375, 667)},
        {"close", vc->cancelbtn(), CGRectMake(0, 20, 44, 44)},
        {"bar", vc->navBar(), CGRectMake(0, 623, 375, 44)},
        {"pause", vc->stopButton(), CGRectMake(5, 0, 44, 44)},
        {"position", vc->currentTimeLabel(), CGRectMake(44, 0, 55, 44)},
        {"slider", vc->playSlider(), CGRectMake(104, 0, 207, 44)},
        {"duration", vc->totolTimeLabel(), CGRectMake(305, 0, 55, 44)},
        {"centre", vc->stopFullButton(), CGRectMake(165.5, 311.5, 44, 44)},
    };
    for (const Place& p : places) {
        SCOPED_TRACE(p.name);
        EXPECT_TRUE(CGRectEqualToRect(p.view->frame(), p.frame));
    }
}

TEST_F(KBPlayVideoViewControllerTest, TheEndRewindsAndTheCentreButtonPlaysAgain) {
    auto vc = open();
    ASSERT_TRUE(pt::waitFor([&] { return cached(); }));
    // Longer than the 5.00 s clip, so playback has reached its end. The centre button and the bar
    // then trade places, and the tap below must swap them back.
    settle(5.5);
    EXPECT_EQ(vc->currentTimeLabel()->text(), "00:00");
    EXPECT_FLOAT_EQ(vc->playSlider()->value(), 0.0f);
    EXPECT_FALSE(vc->stopFullButton()->isHidden());
    EXPECT_TRUE(vc->navBar()->isHidden());
    EXPECT_TRUE(snapshot("video_ended.png"));
    finger.tap(centerOf(vc->stopFullButton()));
    settle(1.2);
    EXPECT_TRUE(vc->stopFullButton()->isHidden());
    EXPECT_FALSE(vc->navBar()->isHidden());
    EXPECT_EQ(Player::shareInstance()->currentPlayeStatus(), Player::kPlaying);
}

TEST_F(KBPlayVideoViewControllerTest, PauseButtonPausesAndResumes) {
    auto vc = open();
    ASSERT_TRUE(pt::waitFor([&] { return cached(); }));
    // All the steps here add up to well under five seconds, so the end of the clip cannot be
    // mistaken for a pause.
    settle(1.2);
    finger.tap(centerOf(vc->stopButton()));
    settle(0.2);
    EXPECT_EQ(Player::shareInstance()->currentPlayeStatus(), Player::kPaused);
    finger.tap(centerOf(vc->stopButton()));
    settle(0.2);
    EXPECT_EQ(Player::shareInstance()->currentPlayeStatus(), Player::kPlaying);
}

TEST_F(KBPlayVideoViewControllerTest, AFailedDownloadSaysSoAndTheScreenStays) {
    server.route("/broken", pt::HttpReply{500, {{"Content-Type", "text/html"}}, "<html>x</html>"});
    auto vc = open("/broken");
    // A toast has text mode and does not count as loading, so this can become true while the
    // failure message is still showing.
    ASSERT_TRUE(pt::waitFor([&] { return !loadingShown(vc); }));
    settle(0.3);
    EXPECT_TRUE(shown("视频加载失败"));
    EXPECT_EQ(screen->presentedViewController(), vc);
    EXPECT_FALSE(cached());
}

TEST_F(KBPlayVideoViewControllerTest, ClosingCallsTheBlockAndStopsTheDownload) {
    // At 1024 bytes every 0.1 s, about 10 KB a second, the reply is meant to be still under way
    // when the screen closes.
    pt::HttpReply slow{200, {{"Content-Type", "video/mp4"}}, video};
    slow.delivery = pt::HttpReply::Delivery::Drip;
    slow.dripChunk = 1024;
    slow.dripInterval = 0.1;
    server.route("/slow", slow);
    // The inner scope drops the test's own strong reference; after it, `weak` expires only if
    // nothing else still holds the screen.
    Weak<KBPlayVideoViewController> weak;
    {
        auto vc = open("/slow", false);
        weak = vc;
        vc->dismiss();  // what the close button does
        automation::advanceVirtual(1);
    }
    automation::advanceVirtual(0.1);
    EXPECT_TRUE(weak.expired()) << "the closed screen is let go";
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(Player::shareInstance()->currentPlayeStatus(), Player::kStopped);
    // Checks that something does not happen, so a passing run waits out the whole timeout.
    EXPECT_FALSE(pt::waitFor([&] { return cached(); }, 1.0));
}

TEST_F(KBPlayVideoViewControllerTest, NotchedScreenMovesTheCloseButtonAndTheBar) {
    // Set before `open`, so the screen is presented and laid out at this size from the start.
    useScreen(platform::Screen375x812);
    auto vc = open();
    ASSERT_TRUE(pt::waitFor([&] { return cached(); }));
    settle(1.2);
    const auto& preset = platform::Screen375x812;
    EXPECT_TRUE(CGRectEqualToRect(vc->cancelbtn()->frame(), CGRectMake(0, 20, 44, 44)));
    // The bar rests on the bottom inset, its lower edge level with the player's: with an inset of
    // 34, for example, it spans 734 to 778, and the player also ends at 812 - 34 = 778.
    EXPECT_TRUE(CGRectEqualToRect(vc->navBar()->frame(),
                                  CGRectMake(0, 812 - 44 - preset.safeArea.bottom, 375, 44)));
    EXPECT_TRUE(CGRectEqualToRect(vc->playerView()->frame(),
                                  CGRectMake(0, preset.safeArea.top, 375,
                                             812 - preset.safeArea.top - preset.safeArea.bottom)));
    EXPECT_TRUE(snapshot("video_playing_812.png"));
}

}  // namespace
