// A picture of a screen whose image view and button took their images from
// the loopback server through the facade, for a person to look at.
#include "Render/Snapshot.h"
#include "Testing/Golden/GoldenImage.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIWindow.h"
#include "Vessa/Extension/Button/UIButtonJTWebImage.h"
#include "Vessa/Extension/Button/UIButtonVSAExtension.h"
#include "WebImageTestSupport.h"
#include "ui/WebImage/UIImageViewJTWebImage.h"

namespace webimage_test {
namespace {

using platform::testing::waitFor;

// Loads remote images into two image views and a button, then writes the whole window to a PNG.
// The server routes are set before the loads start, and each target shows a grey placeholder in
// the meantime. The view placeholders are checked right after the calls, before the test waits for
// anything. Once all three completions are in, the test checks the images, lays the button out
// anew and takes the picture.
TEST_F(WebImageTest, PictureOfRemoteImagesOnAScreen) {
    server.route("/photo.png", reply(pngOf(imageio_test::gradientFrame(160, 120))));
    server.route("/icon.png", reply(pngOf(imageio_test::gradientFrame(40, 30))));
    auto window = alloc<UIWindow>();
    window->initWithFrame(CGRectMake(0, 0, 375, 667));
    window->setBackgroundColor(UIColor::whiteColor());
    window->makeKeyAndVisible();

    auto photo = alloc<UIImageView>();
    // Centred across the screen: (375 - 320) / 2 = 27.5.
    photo->initWithFrame(CGRectMake(27.5, 80, 320, 240));
    // The 160 by 120 picture has the frame's 4:3 shape, so fitting it doubles both sides and
    // leaves no bars.
    photo->setContentMode(UIViewContentMode::ScaleAspectFit);
    window->addSubview(photo);
    auto avatar = alloc<UIImageView>();
    avatar->initWithFrame(CGRectMake(27.5, 360, 60, 60));
    window->addSubview(avatar);
    // A button with a remote image above its title (layout 2).
    auto album = customButton();
    album->setFrame(CGRectMake(127.5, 350, 120, 80));
    album->setTitle("Album", UIControlState::Normal);
    album->setTitleColor(UIColor::blackColor(), UIControlState::Normal);
    album->setContentEdgeInsets(UIEdgeInsetsMake(0, 6, 0, 0));
    window->addSubview(album);
    // Kept in a variable so the checks can compare the views' images with this very placeholder,
    // before and after the loads.
    auto grey = UIImage::imageWithData(NSData::fromString(pngOf(solidFrame(4, 4, 0xFFC0C0C0u))));

    // Separate recorders, because the views' completions may come in either order; the button's
    // own list has its image at index 0.
    FacadeReports reports, albumReports;
    jt_setImageWithURL(photo, server.url("/photo.png"), grey, reports.completion());
    jt_setImageWithURL(avatar, server.url("/red.png"), grey, reports.completion());
    // The placeholders show until the images arrive.
    EXPECT_EQ(photo->image(), grey);
    EXPECT_EQ(avatar->image(), grey);
    jt_setImageWithURL(
        album, server.url("/icon.png"), UIControlState::Normal,
        UIImage::imageWithData(NSData::fromString(pngOf(solidFrame(40, 30, 0xFFC0C0C0u)))),
        albumReports.completion());
    ASSERT_TRUE(waitFor([&] { return reports.size() == 2 && albumReports.size() == 1; }));
    EXPECT_EQ(album->imageForState(UIControlState::Normal), albumReports.list()[0].image);
    // Image above title.
    album->layoutIfNeeded();
    setBa_buttonLayoutType(album, 2);
    // The new layout type has to be laid out before the frames of the image and title are read.
    album->layoutIfNeeded();
    EXPECT_LE(CGRectGetMaxY(album->imageView()->frame()),
              CGRectGetMinY(album->titleLabel()->frame()));
    for (const auto& r : reports.list()) EXPECT_TRUE(r.image);
    // Opaque red, with alpha in the top byte; the placeholder would give 0xFFC0C0C0.
    EXPECT_EQ(firstPixel(avatar->image()), 0xFFFF0000u);
    EXPECT_NE(photo->image(), grey);
    ASSERT_TRUE(platform::render::snapshotPNG(
        window, platform::testing::testOutputPath("imagefacade_screen.png")));
}

}  // namespace
}  // namespace webimage_test
