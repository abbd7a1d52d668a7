// The photo viewer in a window: the image's layout by size (an image
// without an area lays out nothing), the zoom limits, the double tap's
// alternating scale, the save sheet on the press's beginning only, and
// saving into the album with the result shown.
#include "PhoneClient/Modules/Chat/C/Side/KBPhotoBrowserController.h"

#include "Automation/Gestures.h"
#include "Automation/Query.h"
#include "Photos/Permissions.h"
#include "Photos/PhotoAlbum.h"
#include "UIKit/Graphics/UIGraphics.h"
#include "UIKit/UILongPressGestureRecognizer.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UITapGestureRecognizer.h"
#include "tests/PhoneClient/Modules/Chat/C/ChatsTabFixture.h"

namespace chatstab {
namespace photos {
namespace {

// A single lookup with no waiting, so the result toasts are polled for through waitUntil.
bool showing(const std::string& text) {
    automation::Query query;
    query.text = text;
    return automation::find(query) != nullptr;
}

// A plain image of the size in points (at scale 1).
UIImageRef imageOf(CGFloat w, CGFloat h) {
    // Opaque and at scale 1, so one point is one pixel and the image's size is exactly w by h.
    UIGraphicsBeginImageContextWithOptions(CGSizeMake(w, h), true, 1);
    // The image has to be taken before the context is ended, because afterwards there is no
    // current context to read from.
    CGImageRef cg = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    return cg ? UIImage::imageWithCGImage(cg, 1) : nullptr;
}

class PhotoViewerTest : public ChatsTabTest {
  protected:
    void SetUp() override {
        ChatsTabTest::SetUp();
        signIn();
        showTab();
    }

    // Presents without animation and returns the viewer itself, so a test can reach its views. The
    // layout test skips this and reads the frames of viewers that were never presented.
    Ref<KBPhotoBrowserController> present(UIImageRef image) {
        auto vc = KBPhotoBrowserController::initWithImage(std::move(image));
        tab_->navigationController()->presentViewController(vc, false, nullptr);
        settle(0.5);
        return vc;
    }
};

TEST_F(PhotoViewerTest, TheImageIsFittedToTheWidthAndCentred) {
    struct Case {
        const char* name;
        CGFloat w, h;
        CGRect frame;
    };
    // The frames fit an area of 375 by 667. The 200 by 100 image is centred at (375 - 200) / 2 =
    // 87.5 and (667 - 100) / 2 = 283.5. The 750 by 1500 image is halved to 375 by 750, so its top
    // lies at (667 - 750) / 2 = -41.5, above the edge.
    const Case cases[] = {
        {"narrower keeps its size", 200, 100, CGRectMake(87.5, 283.5, 200, 100)},
        {"wider is fitted to the width", 750, 1500, CGRectMake(0, -41.5, 375, 750)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto vc = KBPhotoBrowserController::initWithImage(imageOf(c.w, c.h));
        // The frame is already final when initWithImage returns; no layout pass is run first.
        EXPECT_EQ(vc->imageView()->frame(), c.frame);
        EXPECT_EQ(vc->scrollView()->minimumZoomScale(), 0.5);
        EXPECT_EQ(vc->scrollView()->maximumZoomScale(), 2.0);
    }
    // An image without an area: no division by its width, no NaN frame.
    auto empty = KBPhotoBrowserController::initWithImage(nullptr);
    const CGRect f = empty->imageView()->frame();
    // isnan is needed because a NaN compares unequal to everything, itself included.
    EXPECT_FALSE(std::isnan(f.origin.x) || std::isnan(f.size.width) || std::isnan(f.size.height));
    EXPECT_EQ(f.size.width, 0);
}

TEST_F(PhotoViewerTest, ZoomStopsAtItsLimitsAndDoubleTapsAlternate) {
    auto vc = present(imageOf(200, 100));
    // scale() is the factor the next double tap will apply, not the current one. It starts at 2;
    // the first tap sets the transform to 2 and leaves 1 as the next factor, the second does the
    // reverse.
    EXPECT_EQ(vc->scale(), 2);
    ASSERT_TRUE(automation::doubleTap(vc->imageView()));
    settle(1);
    EXPECT_EQ(vc->imageView()->transform().a, 2);
    EXPECT_EQ(vc->scale(), 1);
    ASSERT_TRUE(automation::doubleTap(vc->imageView()));
    settle(1);
    EXPECT_EQ(vc->imageView()->transform().a, 1);
    EXPECT_EQ(vc->scale(), 2);

    // Values outside the range are clamped, not refused: 5 becomes 2.0 and 0.1 becomes 0.5.
    vc->scrollView()->setZoomScale(5);
    EXPECT_EQ(vc->scrollView()->zoomScale(), 2.0);
    vc->scrollView()->setZoomScale(0.1);
    EXPECT_EQ(vc->scrollView()->zoomScale(), 0.5);
    // Back to the normal size, so the picture does not show the half-size zoom left by the check
    // above.
    vc->scrollView()->setZoomScale(1);
    settle(0.5);
    screenshot("photo_viewer.png");
    // The presenting controller is set for as long as the viewer is presented.
    EXPECT_TRUE(vc->presentingViewController()) << "a double tap does not close the viewer";
}

TEST_F(PhotoViewerTest, ALongPressOffersSavingWhichWritesTheAlbum) {
    auto vc = present(imageOf(200, 100));
    // The album may already hold pictures, so the checks compare against this count instead of a
    // fixed number.
    const size_t before = platform::photos::listAlbum().size();
    ASSERT_TRUE(automation::longPress(vc->imageView(), 1.0));
    settle(0.5);
    ASSERT_TRUE(vc->sheet());
    // Keeps the sheet alive past its own closing: it is compared below and passed to the button
    // callback again in the permission check.
    auto sheet = vc->sheet();
    EXPECT_EQ(sheet->numberOfButtons(), 2);
    EXPECT_EQ(sheet->buttonTitleAtIndex(0), "保存");
    EXPECT_EQ(sheet->cancelButtonIndex(), 1);
    EXPECT_TRUE(showing("保存"));
    screenshot("photo_viewer_sheet.png");
    EXPECT_EQ(vc->sheet(), sheet) << "one sheet for one press";

    automation::Query save;
    save.text = "保存";
    ASSERT_TRUE(automation::tap(automation::find(save)));
    settle(0.5);
    ASSERT_TRUE(waitUntil([&] { return showing("保存成功"); }));
    EXPECT_EQ(platform::photos::listAlbum().size(), before + 1);
    settle(3);

    // Without the album permission nothing is written and the user hears so.
    platform::Permissions::setStatus(platform::PermissionKind::Photos,
                                     platform::PermissionStatus::Denied);
    // Reports button 0, the save button, straight to the viewer with the earlier sheet, so no
    // second press is needed to try a save without permission.
    vc->clickedButtonAtIndex(*sheet, 0);
    settle(0.5);
    ASSERT_TRUE(waitUntil([&] { return showing("保存失败"); }));
    EXPECT_EQ(platform::photos::listAlbum().size(), before + 1);
    settle(3);
    // Neither the finished save nor the failed one closes the viewer; it takes the tap below to do
    // that.
    EXPECT_TRUE(vc->presentingViewController());
    vc->viewTap();
    settle(1);
    EXPECT_FALSE(vc->presentingViewController());
}

}  // namespace
}  // namespace photos
}  // namespace chatstab
