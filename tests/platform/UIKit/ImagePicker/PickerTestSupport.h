#pragma once
// Fixtures of the picker tests: a shown window with a presenter, an album
// seeded with pictures (three colour bands across, so a centred crop shows
// which part it kept) and a generated video, and the pixels of results.
#include <filesystem>
#include <string>

#include "ImageIO/ImageEncoder.h"
#include "Photos/PhotoAlbum.h"
#include "UIKit/Image/UIImage.h"
#include "platform/Media/VideoFixtures.h"
#include "platform/Photos/AlbumFixture.h"
#include "platform/UIKit/Presentation/PresentationTestSupport.h"

namespace pickertest {

constexpr uint32_t kRed = 0xffff0000, kGreen = 0xff00ff00, kBlue = 0xff0000ff;

// Left third red, middle green, right third blue (by columns); or, for a
// tall picture, the same from top to bottom.
inline NSData bands(int width, int height) {
    ImageFrame frame;
    frame.width = width;
    frame.height = height;
    frame.pixels.resize(size_t(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int along = width >= height ? x * 3 / width : y * 3 / height;
            frame.pixels[size_t(y) * width + x] = along == 0 ? kRed : along == 1 ? kGreen : kBlue;
        }
    auto png = ImageEncoder::encodePNG(frame);
    EXPECT_TRUE(png);
    return png ? *png : NSData();
}

// The ARGB of a pixel of an upright image.
inline uint32_t pixelAt(const UIImageRef& image, size_t x, size_t y) {
    CGImageRef upright = image->uprightCGImage();
    return upright->argb32()[y * upright->width() + x] | 0xff000000u;
}

class PickerTest : public presenttest::PresentationTest {
  public:
    // Newest first: clip.mp4 (2 s, 320x240), wide.png 90x30 bands,
    // tall.png 30x60 bands, photo.jpg 64x48.
    void seed() {
        namespace fs = std::filesystem;
        const std::string album = platform::photos::albumFolder();
        fs::create_directories(album);
        fs::copy_file(platform::testing::testVideoPath(platform::testing::TestVideoKind::Plain),
                      album + "/clip.mp4");
        photos_test::setModified(album + "/clip.mp4", 5000);
        photos_test::putInAlbum("wide.png", bands(90, 30), 4000);
        photos_test::putInAlbum("tall.png", bands(30, 60), 3000);
        photos_test::putInAlbum("photo.jpg", photos_test::solidImage("jpg", 64, 48), 2000);
    }
};

}  // namespace pickertest
