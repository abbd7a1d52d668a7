// GIF decoding: frames composited by disposal method and transparency,
// delays, loop count, interlacing, damaged tails, limits.
#include "ImageIO/ImageDecoder.h"
#include "ImageTestSupport.h"

namespace imageio_test {
namespace {

using GIFTest = ImageIOTest;

// Writes the recipe to GIF bytes in memory and decodes those. An empty result means the image was
// refused; the default limits hold unless a test passes its own.
std::optional<DecodedImage> decodeGif(const GifRecipe& recipe,
                                      const ImageDecodeLimits& limits = {}) {
    const Bytes gif = writeGif(recipe);
    return ImageDecoder::decode(gif.data(), gif.size(), limits);
}

// Palette: 0 black (used as the transparent index), 1 red, 2 green, 3 blue.
// Frame 1 fills the 4×4 canvas red; frame 2 puts a green 2×2 at (1, 1)
// whose top-left pixel is transparent; frame 3 a blue pixel at (0, 0).
GifRecipe threeFrames(int disposal1, int disposal2) {
    // A disposal takes effect after its own frame has been shown, so disposal1 first shows in
    // frame 2 and disposal2 in frame 3. The third frame sets none, since no frame follows to
    // reveal it.
    GifRecipe s;
    s.width = 4;
    s.height = 4;
    s.frames.push_back({.width = 4,
                        .height = 4,
                        .indices = std::vector<uint8_t>(16, 1),
                        .disposal = disposal1,
                        .delayCs = 10});
    s.frames.push_back({.left = 1,
                        .top = 1,
                        .width = 2,
                        .height = 2,
                        .indices = {0, 2, 2, 2},
                        .disposal = disposal2,
                        .delayCs = 20,
                        .transparentIndex = 0});
    s.frames.push_back({.width = 1, .height = 1, .indices = {3}, .delayCs = 30});
    return s;
}

TEST_F(GIFTest, FramesAreCompositedByDisposalMethod) {
    // Each string gives the canvas row by row, with a dot for a transparent pixel. For {1, 2},
    // frame 2 draws over the red, its 2×2 rectangle is then cleared to give R..R in the middle
    // rows, and the blue pixel lands at (0, 0). The transparent pixel at (1, 1) shows whatever
    // lies below: red when frame 1 stays, nothing when it was cleared. {3, 0} matches {2, 0}
    // because the canvas was empty before frame 1.
    const struct {
        int disposal1, disposal2;
        const char* frame2;
        const char* frame3;
    } cases[] = {
        // 0 and 1 leave the frame in place.
        {0, 0, "RRRR RRGR RGGR RRRR", "BRRR RRGR RGGR RRRR"},
        {1, 1, "RRRR RRGR RGGR RRRR", "BRRR RRGR RGGR RRRR"},
        // 2 clears the frame's rectangle to transparent.
        {1, 2, "RRRR RRGR RGGR RRRR", "BRRR R..R R..R RRRR"},
        {2, 0, ".... ..G. .GG. ....", "B... ..G. .GG. ...."},
        // 3 restores what was there before the frame.
        {1, 3, "RRRR RRGR RGGR RRRR", "BRRR RRRR RRRR RRRR"},
        {3, 0, ".... ..G. .GG. ....", "B... ..G. .GG. ...."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "disposals " << c.disposal1 << ", " << c.disposal2);
        auto image = decodeGif(threeFrames(c.disposal1, c.disposal2));
        ASSERT_TRUE(image);
        ASSERT_EQ(image->frames.size(), 3u);
        EXPECT_EQ(image->format, ImageFormat::GIF);
        EXPECT_TRUE(image->isAnimated());
        // Frame 1 looks the same in every case, since its disposal must not touch the picture
        // already reported for it.
        EXPECT_EQ(lettersOf(image->frames[0]), "RRRR RRRR RRRR RRRR");
        EXPECT_EQ(lettersOf(image->frames[1]), c.frame2);
        EXPECT_EQ(lettersOf(image->frames[2]), c.frame3);
        EXPECT_DOUBLE_EQ(image->frames[1].delay, 0.2);
        // The delays are 10, 20 and 30 hundredths of a second, 0.6 s together.
        EXPECT_DOUBLE_EQ(image->duration(), 0.6);
    }
}

TEST_F(GIFTest, DelaysOfTenMillisecondsOrLessShowForOneTenth) {
    // 0 and 1 centiseconds are raised to 0.1 s, while 2 is the first value kept as written. 65535
    // is the largest a GIF's two-byte delay can hold.
    const struct {
        int centiseconds;
        double seconds;
    } cases[] = {{0, 0.1}, {1, 0.1}, {2, 0.02}, {7, 0.07}, {50, 0.5}, {65535, 655.35}};
    GifRecipe s;
    for (const auto& c : cases) {
        s.frames.push_back({.indices = {1}, .delayCs = c.centiseconds});
    }
    auto image = decodeGif(s);
    ASSERT_TRUE(image);
    ASSERT_EQ(image->frames.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_DOUBLE_EQ(image->frames[i].delay, cases[i].seconds) << cases[i].centiseconds;
    }
}

TEST_F(GIFTest, LoopCountComesFromTheNetscapeExtension) {
    // A recipe value of -1 must come back as 1, a single play. 0 stays 0, which in this extension
    // means to loop forever, and 65535 fills its two-byte count.
    const struct {
        int written;
        int expected;
    } cases[] = {{-1, 1}, {0, 0}, {3, 3}, {65535, 65535}};
    for (const auto& c : cases) {
        GifRecipe s;
        s.loopCount = c.written;
        s.frames = {{.indices = {1}}, {.indices = {2}}};
        auto image = decodeGif(s);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->loopCount, c.expected) << c.written;
    }
}

TEST_F(GIFTest, StillWithoutControlExtensionIsOpaque) {
    GifRecipe s;
    s.width = 3;
    // With no control extension there is no transparent index to apply, so all three pixels must
    // come out solid. A single frame also must not count as animated.
    s.frames = {{.width = 3, .indices = {1, 2, 3}, .control = false}};
    auto image = decodeGif(s);
    ASSERT_TRUE(image);
    ASSERT_EQ(image->frames.size(), 1u);
    EXPECT_FALSE(image->isAnimated());
    EXPECT_EQ(lettersOf(image->frames[0]), "RGB");
}

TEST_F(GIFTest, InterlacedFrameRowsLandInPlace) {
    GifRecipe s;
    s.width = 1;
    s.height = 10;
    // Interlaced GIF data holds ten rows in the order 0, 8, 4, 2, 6, 1, 3, 5, 7, 9, so this height
    // gives each of the four passes at least one row. The colours change from row to row, which
    // makes a misplaced one show.
    GifFrameRecipe f{.width = 1, .height = 10, .interlaced = true};
    for (int y = 0; y < 10; ++y) f.indices.push_back(static_cast<uint8_t>(1 + y % 3));
    s.frames = {f};
    auto image = decodeGif(s);
    ASSERT_TRUE(image);
    EXPECT_EQ(lettersOf(image->frames[0]), "R G B R G B R G B R");
}

TEST_F(GIFTest, FrameOutsideTheCanvasIsClipped) {
    GifRecipe s;
    s.width = 2;
    s.height = 2;
    // The second frame covers (1, 1) to (3, 3), of which only its top-left pixel falls on the 2×2
    // canvas. The result is one blue corner, with the other pixels kept from frame 1.
    s.frames = {
        {.width = 2, .height = 2, .indices = {1, 1, 1, 1}},
        {.left = 1, .top = 1, .width = 3, .height = 3, .indices = std::vector<uint8_t>(9, 3)}};
    auto image = decodeGif(s);
    ASSERT_TRUE(image);
    ASSERT_EQ(image->frames.size(), 2u);
    EXPECT_EQ(lettersOf(image->frames[1]), "RR RB");
}

TEST_F(GIFTest, DamagedTailKeepsTheCompleteFrames) {
    const Bytes whole = writeGif(threeFrames(1, 1));
    auto full = ImageDecoder::decode(whole.data(), whole.size());
    ASSERT_TRUE(full);
    // Cut the file at every length: the frames reported are always a prefix
    // of the full decode, complete and identical to it.
    size_t lastCount = 0;
    for (size_t n = 0; n <= whole.size(); ++n) {
        auto image = ImageDecoder::decode(whole.data(), n);
        const size_t count = image ? image->frames.size() : 0;
        // More bytes may add frames but must not lose any: a frame complete at n bytes is still
        // complete at n + 1.
        ASSERT_GE(count, lastCount) << n;
        lastCount = count;
        // A failed decode has count 0, so the empty image is not touched here.
        for (size_t i = 0; i < count; ++i) {
            ASSERT_EQ(image->frames[i].pixels, full->frames[i].pixels) << n;
        }
    }
    EXPECT_EQ(lastCount, 3u);
    // Without the trailer byte every frame is there.
    auto noTrailer = ImageDecoder::decode(whole.data(), whole.size() - 1);
    ASSERT_TRUE(noTrailer);
    EXPECT_EQ(noTrailer->frames.size(), 3u);
}

TEST_F(GIFTest, LimitsRefuseTheWholeImage) {
    GifRecipe many;
    // 301 frames is one past the default limit; dropping one brings the recipe to exactly 300,
    // which must pass.
    for (int i = 0; i < 301; ++i) many.frames.push_back({.indices = {1}});
    EXPECT_FALSE(decodeGif(many));
    many.frames.pop_back();
    auto atLimit = decodeGif(many);
    ASSERT_TRUE(atLimit);
    EXPECT_EQ(atLimit->frames.size(), 300u);

    // The only frame is tiny, so it is the canvas of about 4.29 billion pixels that must cause the
    // refusal.
    GifRecipe wide;
    wide.width = 65535;
    wide.height = 65535;
    wide.frames = {{.indices = {1}}};
    EXPECT_FALSE(decodeGif(wide));

    // Here the canvas is a single pixel, but the frame's own 64 pixels exceed the limit of 63.
    // Checking the canvas alone would let it through.
    GifRecipe bigFrame;
    bigFrame.width = 1;
    bigFrame.height = 1;
    bigFrame.frames = {{.width = 8, .height = 8, .indices = std::vector<uint8_t>(64, 1)}};
    ImageDecodeLimits small;
    small.maxPixelsPerFrame = 63;
    EXPECT_FALSE(decodeGif(bigFrame, small));

    // Three 2×2 frames are 12 pixels together.
    ImageDecodeLimits total;
    total.maxTotalPixels = 11;
    GifRecipe three;
    three.width = 2;
    three.height = 2;
    // Each frame carries one index, yet it counts as the full composited canvas of 4 pixels. A
    // total of 11 therefore refuses the image and 12 accepts it, so the limit is inclusive.
    three.frames = {{.indices = {1}}, {.indices = {2}}, {.indices = {3}}};
    EXPECT_FALSE(decodeGif(three, total));
    total.maxTotalPixels = 12;
    EXPECT_TRUE(decodeGif(three, total));

    // One error for each refusal: too many frames, the huge canvas, the big frame and the total.
    // The decodes that pass must add none.
    EXPECT_EQ(errors().size(), 4u);
}

}  // namespace
}  // namespace imageio_test
