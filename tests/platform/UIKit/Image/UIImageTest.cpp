/*
 * Checks how images are found by name, decoded, derived from one another and encoded again. Pixels
 * are made from letters that stand for colours, pass through the image API, and are read back as
 * letters, so that an expected picture is a short text. Tests of named lookup write real files
 * below the fixture's root and depend on two pieces of shared state, the screen scale and the
 * cache of names, which have to be right before each lookup. Animated input is built in memory by
 * a GIF and a WebP writer that describe the same frames, so one test can hold both formats to the
 * same results.
 */
#include "UIKit/Image/UIImage.h"

#include <gtest/gtest.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include <filesystem>

#include "ImageIO/ImageDecoder.h"
#include "platform/ImageIO/ImageTestSupport.h"
#include "platform/UIKit/Image/UIImageTestSupport.h"

namespace {
using uiimagetest::frameOf;
using uiimagetest::imageOf;
using uiimagetest::lettersOf;
using uiimagetest::UIImageTest;

// A solid frame of `w` × `h` in one letter's colour.
ImageFrame solid(char letter, int w, int h) {
    ImageFrame f;
    f.width = w;
    f.height = h;
    // The cast comes before the product, so the count is worked out as size_t and not as int.
    f.pixels.assign(static_cast<size_t>(w) * h, uiimagetest::letterColour(letter));
    return f;
}

// Reads the first pixel alone, which is enough for pictures of one colour. A missing image or one
// without pixels gives '-', so the tables can name that result like any colour.
char colourLetter(const UIImageRef& image) {
    if (!image || !image->CGImage()) return '-';
    return lettersOf(image->CGImage())[0];
}

// Each row sets up its own images folder and screen scale, looks up one name and tells from the
// colour which file was chosen.
TEST_F(UIImageTest, ImageNamedPicksTheVariantOfTheScreenScale) {
    struct Case {
        const char* what;
        std::vector<std::string> files;  // letter prefix "R:" says the colour
        CGFloat screenScale;
        std::string name;
        char colour;  // '-' = nil
        // Written as 0 in the rows that expect nil, where it is not compared.
        CGFloat scale;
    };
    const Case cases[] = {
        {"2x screen", {"R:a.png", "G:a@2x.png", "B:a@3x.png"}, 2, "a", 'G', 2},
        {"3x screen", {"R:a.png", "G:a@2x.png", "B:a@3x.png"}, 3, "a", 'B', 3},
        {"1x screen", {"R:a.png", "G:a@2x.png", "B:a@3x.png"}, 1, "a", 'R', 1},
        {"3x falls back to 2x", {"R:a.png", "G:a@2x.png"}, 3, "a", 'G', 2},
        {"2x falls back to 1x", {"R:a.png"}, 2, "a", 'R', 1},
        {"png before jpg", {"R:a.png", "G:a@2x.jpg"}, 2, "a", 'R', 1},
        {"jpg when no png", {"W:a@2x.jpg"}, 2, "a", 'W', 2},
        {"name with extension", {"R:-return.png", "G:-return@2x.png"}, 2, "-return.png", 'G', 2},
        {"extension restricts the type", {"R:b.jpg"}, 2, "b.png", '-', 0},
        {"missing", {"R:a.png"}, 2, "other", '-', 0},
        {"empty name", {"R:a.png"}, 2, "", '-', 0},
        {"path outside the folder", {"R:a.png"}, 2, "../images/a", '-', 0},
        {"sub-path", {"R:a.png"}, 2, "images/a", '-', 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Files of the row before would otherwise still be there and answer in place of a missing
        // variant.
        std::filesystem::remove_all(root_ / "images");
        std::filesystem::create_directories(root_ / "images");
        // Most rows ask for the same name, so a cached image from an earlier row would hide what
        // this one's files lead to.
        platform::testing::clearImageNamedCache();
        for (const auto& f : c.files) {
            // Pixel sizes follow the variant: 2 points square at any scale.
            const std::string file = f.substr(2);
            // With 6, 4 or 2 pixels a side, each variant comes to 2 points, which lets the size
            // check below be the same for all rows.
            const int px = file.find("@3x") != std::string::npos   ? 6
                           : file.find("@2x") != std::string::npos ? 4
                                                                   : 2;
            writeImage(file, solid(f[0], px, px));
        }
        // A file beside the images folder must stay out of reach.
        writeImage("../a.png", solid('Y', 2, 2));
        platform::detail::setImageContextScreenScale(c.screenScale);
        UIImageRef image = UIImage::imageNamed(c.name);
        // Yellow would mean that the file outside the folder was reached. The name "../images/a"
        // leads back to a file that exists and must still give nil.
        EXPECT_EQ(colourLetter(image), c.colour);
        if (image) {
            EXPECT_EQ(image->scale(), c.scale);
            EXPECT_EQ(image->size().width, 2);
            EXPECT_EQ(image->size().height, 2);
        }
    }
}

TEST_F(UIImageTest, ImageNamedCachesWhatItFound) {
    writeImage("icon.png", solid('R', 2, 2));
    UIImageRef first = UIImage::imageNamed("icon");
    ASSERT_TRUE(first);
    // With the file gone, the next lookup can succeed from memory alone.
    std::filesystem::remove(root_ / "images" / "icon.png");
    EXPECT_EQ(UIImage::imageNamed("icon"), first);  // the same object, from the cache
    platform::testing::clearImageNamedCache();
    // Once the cache is cleared the file is needed again, and it is no longer there.
    EXPECT_EQ(UIImage::imageNamed("icon"), nullptr);
    // A miss is not remembered: the file appearing later is found.
    writeImage("icon.png", solid('G', 2, 2));
    EXPECT_EQ(colourLetter(UIImage::imageNamed("icon")), 'G');
}

// Both files hold the same 4 by 2 pixels. Read through the @2x name they are 2 by 1 points,
// through the plain name 4 points wide.
TEST_F(UIImageTest, ContentsOfFileTakesTheScaleFromTheName) {
    writeImage("p@2x.png", solid('B', 4, 2));
    writeImage("p.png", solid('B', 4, 2));
    auto two = UIImage::imageWithContentsOfFile((root_ / "images" / "p@2x.png").string());
    auto one = UIImage::imageWithContentsOfFile((root_ / "images" / "p.png").string());
    ASSERT_TRUE(two && one);
    EXPECT_EQ(two->scale(), 2);
    EXPECT_EQ(two->size().width, 2);
    EXPECT_EQ(two->size().height, 1);
    EXPECT_EQ(one->size().width, 4);
    // A missing file and bytes that are no picture both end in nil, not in an empty image.
    EXPECT_EQ(UIImage::imageWithContentsOfFile((root_ / "none.png").string()), nullptr);
    EXPECT_EQ(UIImage::imageWithData(NSData::fromString("not an image")), nullptr);
}

TEST_F(UIImageTest, ExifOrientationTurnsTheSize) {
    // Stored 8 × 4 pixels; the quarter turns (EXIF 5–8) show 4 × 8.
    struct Case {
        uint16_t exif;
        UIImageOrientation orientation;
        // The upright size in pixels. The image is loaded at scale 2, so its size in points is
        // half of this.
        CGFloat width, height;
    };
    const Case cases[] = {
        {1, UIImageOrientation::Up, 8, 4},
        {2, UIImageOrientation::UpMirrored, 8, 4},
        {3, UIImageOrientation::Down, 8, 4},
        {4, UIImageOrientation::DownMirrored, 8, 4},
        {5, UIImageOrientation::LeftMirrored, 4, 8},
        {6, UIImageOrientation::Right, 4, 8},
        {7, UIImageOrientation::RightMirrored, 4, 8},
        {8, UIImageOrientation::Left, 4, 8},
    };
    // An even grey will do, as this test looks at sizes and orientation and not at pixel values,
    // which JPEG may alter.
    const imageio_test::Bytes grey(8 * 4, 200);
    const auto jpeg = imageio_test::writeGreyJpeg(8, 4, grey);
    for (const auto& c : cases) {
        imageio_test::ExifRecipe exif;
        exif.orientation = c.exif;
        // All rows share one JPEG and differ just in the EXIF segment put into it, so any
        // difference in the result comes from the tag.
        const auto bytes = imageio_test::withSegment(jpeg, imageio_test::exifSegment(exif));
        auto image = UIImage::imageWithData(NSData(bytes.data(), bytes.size()), 2);
        ASSERT_TRUE(image) << c.exif;
        EXPECT_EQ(image->imageOrientation(), c.orientation) << c.exif;
        // For tag 6 the stored 8 by 4 pixels stand upright as 4 by 8, which is 2 by 4 points.
        EXPECT_EQ(image->size().width, c.width / 2) << c.exif;
        EXPECT_EQ(image->size().height, c.height / 2) << c.exif;
        EXPECT_EQ(image->CGImage()->width(), 8u);  // the stored pixels are not turned
        auto upright = image->uprightCGImage();
        EXPECT_EQ(upright->width(), static_cast<size_t>(c.width)) << c.exif;
        // Encoding writes the upright picture.
        auto encoded = UIImagePNGRepresentation(image);
        ASSERT_TRUE(encoded);
        // Decoded below the UIImage level, so the width is that of the pixels written: the turn
        // must be in the pixels themselves.
        auto back = ImageDecoder::decode(*encoded);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->frames[0].width, static_cast<int>(c.width)) << c.exif;
    }
}

TEST_F(UIImageTest, UprightPixelsFollowTheOrientation) {
    // Stored:  R G B
    //          K W .
    struct Case {
        UIImageOrientation orientation;
        // Rows from top to bottom, parted by a space. For Right, the stored left column R over K,
        // read from the bottom, becomes the top row "KR".
        std::string upright;
    };
    const Case cases[] = {
        {UIImageOrientation::Up, "RGB KW."},
        {UIImageOrientation::Down, ".WK BGR"},
        {UIImageOrientation::UpMirrored, "BGR .WK"},
        {UIImageOrientation::DownMirrored, "KW. RGB"},
        {UIImageOrientation::Right, "KR WG .B"},  // turned clockwise
        {UIImageOrientation::Left, "B. GW RK"},   // turned counter-clockwise
        {UIImageOrientation::LeftMirrored, "RK GW B."},
        {UIImageOrientation::RightMirrored, ".B WG KR"},
    };
    for (const auto& c : cases) {
        auto image = UIImage::imageWithCGImage(imageOf("RGB KW."), 1, c.orientation);
        EXPECT_EQ(lettersOf(image->uprightCGImage()), c.upright) << int(c.orientation);
    }
}

// Three 2 × 2 frames, red, green, blue, showing 0.1, 0.2 and 0.3 s.
imageio_test::Bytes animatedGif(int frames) {
    imageio_test::GifRecipe gif;
    gif.width = 2;
    gif.height = 2;
    gif.loopCount = 0;
    for (int i = 0; i < frames; ++i) {
        imageio_test::GifFrameRecipe f;
        f.width = 2;
        f.height = 2;
        // Each frame is filled with one palette index, 1 for the first, so index 0 is not used.
        f.indices.assign(4, static_cast<uint8_t>(i + 1));  // red, green, blue
        // In hundredths of a second: 10, 20 and 30, together 0.6 s for three frames.
        f.delayCs = 10 * (i + 1);
        gif.frames.push_back(f);
    }
    return imageio_test::writeGif(gif);
}

// Builds the same frames as animatedGif with libwebp's animation encoder. There are three letters
// to draw from, so frames must not exceed 3.
imageio_test::Bytes animatedWebP(int frames) {
    WebPAnimEncoderOptions options;
    EXPECT_TRUE(WebPAnimEncoderOptionsInit(&options));
    options.allow_mixed = 0;
    WebPAnimEncoder* encoder = WebPAnimEncoderNew(2, 2, &options);
    WebPConfig config;
    WebPConfigInit(&config);
    // Lossless, because the colours are matched to letters afterwards and lossy coding could shift
    // them.
    config.lossless = 1;
    int timestamp = 0;
    const char letters[] = {'R', 'G', 'B'};
    for (int i = 0; i < frames; ++i) {
        WebPPicture picture;
        WebPPictureInit(&picture);
        picture.width = 2;
        picture.height = 2;
        // Has to be set before WebPPictureAlloc, which then provides the argb buffer filled below
        // rather than YUV planes.
        picture.use_argb = 1;
        WebPPictureAlloc(&picture);
        for (int k = 0; k < 4; ++k) picture.argb[k] = uiimagetest::letterColour(letters[i]);
        // The timestamp is the moment a frame starts, in milliseconds, and not how long it lasts:
        // 0, 100 and 300.
        EXPECT_TRUE(WebPAnimEncoderAdd(encoder, &picture, timestamp, &config));
        WebPPictureFree(&picture);
        timestamp += 100 * (i + 1);
    }
    // A null frame closes the animation and fixes how long the last one shows: it starts at 300,
    // the end is at 600, so it lasts 300 ms.
    WebPAnimEncoderAdd(encoder, nullptr, timestamp, nullptr);
    WebPData data;
    WebPDataInit(&data);
    EXPECT_TRUE(WebPAnimEncoderAssemble(encoder, &data));
    // Copied out before WebPDataClear frees the encoder's bytes.
    imageio_test::Bytes out(data.bytes, data.bytes + data.size);
    WebPDataClear(&data);
    WebPAnimEncoderDelete(encoder);
    return out;
}

TEST_F(UIImageTest, AnimatedFilesGiveFramesAndDuration) {
    struct Case {
        const char* format;
        // A plain function pointer, so both writers run through exactly the same checks.
        imageio_test::Bytes (*write)(int frames);
    };
    for (const Case& c : {Case{"GIF", animatedGif}, Case{"WebP", animatedWebP}}) {
        SCOPED_TRACE(c.format);
        const auto bytes = c.write(3);
        auto image = UIImage::imageWithData(NSData(bytes.data(), bytes.size()), 2);
        ASSERT_TRUE(image);
        ASSERT_EQ(image->images().size(), 3u);
        // A tolerance is needed because 0.1, 0.2 and 0.3 do not add up to exactly 0.6 in floating
        // point.
        EXPECT_NEAR(image->duration(), 0.6, 1e-9);
        EXPECT_EQ(colourLetter(image->images()[0]), 'R');
        EXPECT_EQ(colourLetter(image->images()[1]), 'G');
        EXPECT_EQ(colourLetter(image->images()[2]), 'B');
        EXPECT_EQ(image->size().width, 1);  // first frame, scale 2
        // The scale passed for the file applies to its later frames as well as to the image
        // itself.
        EXPECT_EQ(image->images()[2]->scale(), 2);
        EXPECT_EQ(colourLetter(image), 'R');

        // One frame is a still image.
        const auto still = c.write(1);
        auto one = UIImage::imageWithData(NSData(still.data(), still.size()));
        ASSERT_TRUE(one);
        EXPECT_TRUE(one->images().empty());
        EXPECT_EQ(one->duration(), 0);
    }
}

TEST_F(UIImageTest, AnimatedImagesFromImages) {
    auto a = UIImage::imageWithCGImage(imageOf("RR RR"), 2);
    auto b = UIImage::imageWithCGImage(imageOf("GG GG"), 2);
    // The null entry is dropped, so two frames remain. The duration is for the whole run and is
    // kept as given, not shared out or cut.
    auto anim = UIImage::animatedImageWithImages({a, nullptr, b}, 1.5);
    ASSERT_TRUE(anim);
    EXPECT_EQ(anim->images().size(), 2u);
    EXPECT_EQ(anim->duration(), 1.5);
    EXPECT_EQ(anim->scale(), 2);
    EXPECT_EQ(anim->size().width, 1);
    // No frames at all give nil, as does wrapping a null CGImage below.
    EXPECT_EQ(UIImage::animatedImageWithImages({}, 1), nullptr);
    EXPECT_EQ(UIImage::imageWithCGImage(nullptr), nullptr);
}

// Derives one image from another twice in a row and checks that each step changes its own property
// and carries the rest along.
TEST_F(UIImageTest, DerivedImagesShareThePixelsAndLeaveTheOriginal) {
    auto original = UIImage::imageWithCGImage(imageOf("RG BW"), 2, UIImageOrientation::Down);
    auto templ = original->imageWithRenderingMode(UIImageRenderingMode::AlwaysTemplate);
    auto resizable = templ->resizableImageWithCapInsets(UIEdgeInsetsMake(1, 2, 3, 4),
                                                        UIImageResizingMode::Stretch);
    // Deriving returns a new image. The one it came from keeps its mode, and further down its zero
    // insets.
    EXPECT_EQ(original->renderingMode(), UIImageRenderingMode::Automatic);
    EXPECT_EQ(templ->renderingMode(), UIImageRenderingMode::AlwaysTemplate);
    // The template mode set in the first step has to survive the second, which sets just the
    // insets and resizing mode.
    EXPECT_EQ(resizable->renderingMode(), UIImageRenderingMode::AlwaysTemplate);
    EXPECT_EQ(resizable->capInsets(), UIEdgeInsetsMake(1, 2, 3, 4));
    EXPECT_EQ(resizable->resizingMode(), UIImageResizingMode::Stretch);
    EXPECT_EQ(original->capInsets(), UIEdgeInsetsZero);
    // Called without a mode, the method falls back to tiling.
    EXPECT_EQ(templ->resizableImageWithCapInsets(UIEdgeInsetsZero)->resizingMode(),
              UIImageResizingMode::Tile);
    for (const auto& i : {templ, resizable}) {
        // The very same CGImage and not an equal copy, so deriving costs no pixel memory.
        EXPECT_EQ(i->CGImage(), original->CGImage());
        EXPECT_EQ(i->scale(), 2);
        EXPECT_EQ(i->imageOrientation(), UIImageOrientation::Down);
    }
}

TEST_F(UIImageTest, PNGRepresentationRoundTrips) {
    // Clear pixels are included, so the round trip covers alpha as well as colour.
    const std::string letters = "RG. BWK ..Y";
    auto image = UIImage::imageWithCGImage(imageOf(letters), 3);
    auto png = UIImagePNGRepresentation(image);
    ASSERT_TRUE(png);
    auto back = UIImage::imageWithData(*png, 3);
    ASSERT_TRUE(back);
    EXPECT_EQ(lettersOf(back->CGImage()), letters);
    // Three pixels at the scale of 3 passed in are one point.
    EXPECT_EQ(back->size().width, 1);

    // Nothing to encode: nil.
    EXPECT_EQ(UIImagePNGRepresentation(nullptr), std::nullopt);
    // An allocated image with no pixels is a different case from a null reference, and both must
    // yield no data.
    EXPECT_EQ(UIImagePNGRepresentation(alloc<UIImage>()), std::nullopt);
    EXPECT_EQ(UIImageJPEGRepresentation(alloc<UIImage>(), 0.5), std::nullopt);
    EXPECT_EQ(UIImageJPEGRepresentation(nullptr, 0.5), std::nullopt);
}

TEST_F(UIImageTest, JPEGQualityIsMonotoneAndClamped) {
    // Noise compresses badly, so each step in quality shows in the length. A flat picture could
    // come out equally long at several settings.
    ImageFrame noise = imageio_test::noiseFrame(48, 48);
    auto image = UIImage::imageWithCGImage(
        CGImage::create(48, 48, noise.pixels, platform::detail::PixelLayout::ARGB32));
    size_t previous = 0;
    for (double q : {0.0, 0.1, 0.3, 0.5, 0.7, 0.9, 1.0}) {
        auto jpeg = UIImageJPEGRepresentation(image, q);
        ASSERT_TRUE(jpeg) << q;
        // Strictly greater than the length before. Starting from 0, the lowest quality just has to
        // produce some bytes.
        EXPECT_GT(jpeg->length(), previous) << q;
        previous = jpeg->length();
        auto back = UIImage::imageWithData(*jpeg);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->size().width, 48);
    }
    // Values outside 0 to 1 are clamped, so -3 must give the same bytes as 0, and 7 the same as 1.
    EXPECT_EQ(UIImageJPEGRepresentation(image, -3), UIImageJPEGRepresentation(image, 0));
    EXPECT_EQ(UIImageJPEGRepresentation(image, 7), UIImageJPEGRepresentation(image, 1));
}

}  // namespace
