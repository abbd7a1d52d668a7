// The image browser over a screen of thumbnails: it opens on the asked
// page zooming out of the tapped thumbnail, pages with a swipe, zooms on a
// double tap, closes on a tap (back into the shown page's thumbnail, or
// fading when that has none), saves to the album, and is released once
// closed.
#include "Kits/ImageBrowser/ImageBrowser.h"

#include <filesystem>

#include "Kits/Overlay/Toast.h"
#include "Photos/PhotoAlbum.h"
#include "UIKit/Graphics/UIGraphics.h"
#include "platform/UIKit/Controllers/ControllersTestSupport.h"

namespace {

// Fills an opaque context at scale 1, so a 300 by 200 size gives 300 by 200 pixels. The image must
// be taken between the begin and end calls, because ending the context drops the bitmap it is read
// from.
UIImageRef solidImage(CGSize size, const UIColor& color) {
    UIGraphicsBeginImageContextWithOptions(size, true, 1);
    color.setFill();
    CGContextFillRect(UIGraphicsGetCurrentContext(), CGRectMake(0, 0, size.width, size.height));
    CGImageRef cg = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    return UIImage::imageWithCGImage(cg);
}

class ImageBrowserTest : public vctest::ControllersTest {
  public:
    void SetUp() override {
        vctest::ControllersTest::SetUp();
        screen = controller("chat");
        show(screen);
        const UIColor colors[] = {UIColor::colorWithRed(0.9, 0.3, 0.3, 1),
                                  UIColor::colorWithRed(0.3, 0.7, 0.3, 1),
                                  UIColor::colorWithRed(0.3, 0.4, 0.9, 1)};
        // The thumbnails sit at x = 20, 130 and 240, each 100 wide, which leaves 10 points between
        // neighbours.
        for (int i = 0; i < 3; ++i) {
            auto thumb = alloc<UIImageView>();
            thumb->initWithFrame(CGRectMake(20 + 110.0 * i, 200, 100, 100));
            thumb->setImage(solidImage(CGSizeMake(300, 200), colors[i]));
            screen->view()->addSubview(thumb);
            thumbs.push_back(thumb);
        }
        settle();
    }
    // Builds one item per thumbnail in the same order, so page i belongs to thumbs[i]. With
    // withSources false the items carry no source view, which is the case that fades. It returns
    // without settling, so a caller can still look at the opening while it runs.
    Ref<ImageBrowser> open(size_t start, bool withSources = true) {
        std::vector<ImageBrowserItem> items;
        for (const auto& t : thumbs) {
            ImageBrowserItem item;
            item.image = t->image();
            if (withSources) item.sourceView = t;
            items.push_back(item);
        }
        auto browser = alloc<ImageBrowser>();
        browser->initWithItems(items, start);
        browser->setToolbarActions({ImageBrowserAction::Save});
        browser->show(screen);
        return browser;
    }
    Ref<vctest::LoggingController> screen;
    // In page order: a test that opens page 1 measures thumbs[1].
    std::vector<Ref<UIImageView>> thumbs;
};

TEST_F(ImageBrowserTest, OpensOnTheAskedPageZoomingOutOfItsThumbnail) {
    auto browser = open(1);
    platform::testing::advance(0.15);  // half-way
    // A stand-in of the picture flies from the thumbnail to the page.
    Ref<UIImageView> flying;
    // Siblings are listed back to front and the loop keeps the last match, so this ends with the
    // front-most image view beside the browser's view.
    for (const auto& v : browser->view()->superview()->subviews()) {
        if (auto iv = std::dynamic_pointer_cast<UIImageView>(v)) flying = iv;
    }
    ASSERT_TRUE(flying);
    // Only the presentation layer has the values of the running animation; the view's own frame
    // does not show the half-way size.
    const CGRect mid = flying->layer()->presentationLayer()->frame();
    // Converting to a null view gives window coordinates, the same space as the fitted rectangle
    // below.
    const CGRect thumb = thumbs[1]->convertRectToView(thumbs[1]->bounds(), nullptr);
    const CGRect page = ImageBrowser::fittedRect(CGSizeMake(300, 200), window->bounds().size);
    EXPECT_GT(mid.size.width, thumb.size.width);
    EXPECT_LT(mid.size.width, page.size.width);
    settle();
    EXPECT_EQ(screen->presentedViewController(), browser);
    // The flying picture must be gone once the page's own image view is showing, or the picture
    // would be on screen twice.
    EXPECT_EQ(flying->superview(), nullptr);
    EXPECT_EQ(browser->currentIndex(), 1u);
    // Page 1 begins one window width in, so each page is as wide as the window.
    EXPECT_DOUBLE_EQ(browser->pagingView()->contentOffset().x, window->bounds().size.width);
    EXPECT_FALSE(browser->imageViewAtIndex(1)->isHidden());
    // The page's picture must end exactly on the rectangle fittedRect gives.
    EXPECT_EQ(browser->imageViewAtIndex(1)->convertRectToView(
                  browser->imageViewAtIndex(1)->bounds(), nullptr),
              page);
}

TEST_F(ImageBrowserTest, PagesZoomsAndClosesOnATap) {
    // Declared outside the block so that it outlives the test's own strong reference. If it has
    // expired after the block, nothing else still holds the closed browser.
    Weak<ImageBrowser> weak;
    {
        auto browser = open(0);
        weak = browser;
        settle();
        const CGFloat w = window->bounds().size.width;
        // The finger travels 240 points to the left, from x = 300 to x = 60, which brings in the
        // next page.
        finger.drag({CGPointMake(300, 400), CGPointMake(200, 400), CGPointMake(60, 400)}, 0.05);
        settle();
        EXPECT_EQ(browser->currentIndex(), 1u);
        EXPECT_DOUBLE_EQ(browser->pagingView()->contentOffset().x, w);

        finger.doubleTap(CGPointMake(w / 2, 333));
        settle();
        EXPECT_DOUBLE_EQ(browser->zoomViewAtIndex(1)->zoomScale(), 2);
        EXPECT_EQ(screen->presentedViewController(), browser);  // a double tap is not a close
        // The second double tap undoes the first: the scale goes from 1 to 2 and back to 1.
        finger.doubleTap(CGPointMake(w / 2, 333));
        settle();
        EXPECT_DOUBLE_EQ(browser->zoomViewAtIndex(1)->zoomScale(), 1);

        finger.tap(CGPointMake(w / 2, 333));
        settle();
        EXPECT_EQ(screen->presentedViewController(), nullptr);
    }
    EXPECT_TRUE(weak.expired());
}

TEST_F(ImageBrowserTest, WithoutASourceViewItFades) {
    auto browser = open(2, false);
    platform::testing::advance(0.15);
    // Opacity is read from the presentation layer for its value in mid-fade. The wide band from
    // 0.1 to 0.9 only asks that the fade is under way, not for an exact curve.
    const CGFloat alpha = browser->view()->layer()->presentationLayer()->opacity();
    EXPECT_GT(alpha, 0.1);
    EXPECT_LT(alpha, 0.9);
    settle();
    EXPECT_DOUBLE_EQ(browser->view()->alpha(), 1);
    EXPECT_EQ(browser->currentIndex(), 2u);
}

TEST_F(ImageBrowserTest, SavesTheShownImageToTheAlbum) {
    auto browser = open(2);
    settle();
    ASSERT_TRUE(browser->saveButton());
    finger.tap(centerOf(browser->saveButton()));
    // A short wait: the save is handled, yet the toast is still up for the lookup below.
    settle(0.1);
    size_t files = 0;
    for (const auto& e :
         std::filesystem::recursive_directory_iterator(platform::photos::albumFolder())) {
        // The recursive walk also yields folders, so only regular files count. Expecting exactly
        // one means the album must hold no files when the test starts.
        if (e.is_regular_file()) ++files;
    }
    EXPECT_EQ(files, 1u);
    auto toast = Toast::toastForView(browser->view());
    ASSERT_TRUE(toast);
    EXPECT_EQ(toast->label()->text(), "保存成功");
    ASSERT_TRUE(window->snapshotPNG(rendertest::outputPath("image-browser.png")));
}

}  // namespace
