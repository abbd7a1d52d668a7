// A small screen that uses every kind of drawing at once — CJK, Latin and
// emoji text, a decoded JPEG photo, one frame of an animated GIF, rounded
// clipping, a border, a shadow and a mask — rendered to a PNG a person can
// look at, and held against a tolerant golden image.
#include <gif_lib.h>

#include <cmath>
#include <cstring>
#include <filesystem>

#include "CoreGraphics/CGPath.h"
#include "ImageIO/ImageDecoder.h"
#include "ImageIO/ImageEncoder.h"
#include "QuartzCore/CAShapeLayer.h"
#include "QuartzCore/CATextLayer.h"
#include "Render/Snapshot.h"
#include "RenderTestSupport.h"
#include "UIKit/UIView.h"

using namespace rendertest;

namespace {

using Bytes = std::vector<uint8_t>;

// ---- Test images, made with the real encoders ----

uint32_t argb(int r, int g, int b) {
    // Alpha is fixed at 255, so the colour needs no premultiplying. Channels must be within 0 to
    // 255, or their bits would run into the neighbouring channel.
    return 0xff000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
}

// A sky-to-sea gradient with a sun: smooth areas and one sharp edge.
ImageFrame photoFrame(int w, int h) {
    // Computes each pixel in layers, later ones overwriting earlier ones: sky, sea, then sun. The
    // height must be more than 1, because the gradient divides by h - 1.
    ImageFrame f;
    f.width = w;
    f.height = h;
    f.pixels.resize(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Runs from 0 in the top row to 1 in the bottom one, taking the sky from (40, 120,
            // 220) towards (100, 200, 130).
            const double t = double(y) / (h - 1);
            int r = int(40 + 60 * t), g = int(120 + 80 * t), b = int(220 - 90 * t);
            // For a height of 216 the sea starts below row 144, and its green rises from 90 to
            // just under 150 across the width.
            if (y > h * 2 / 3) r = 20, g = 90 + (x * 60) / w, b = 140;  // the sea
            const double dx = x - w * 0.7, dy = y - h * 0.35;
            // At 280 × 216 the sun is centred on (196, 75.6) with a radius of about 34.6. It ends
            // near row 110, clear of the sea.
            if (dx * dx + dy * dy < (h * 0.16) * (h * 0.16)) r = 255, g = 200, b = 40;
            f.pixels[size_t(y) * w + x] = argb(r, g, b);
        }
    return f;
}

// The output callback giflib uses while encoding. UserData is the pointer given to EGifOpen, here
// the byte vector to append to. Returning the full size reports success; giflib takes a different
// count as a write error.
int writeToBytes(GifFileType* gif, const GifByteType* data, int size) {
    auto* out = static_cast<Bytes*>(gif->UserData);
    out->insert(out->end(), data, data + size);
    return size;
}

// Three frames of a square moving right over white, looping forever.
Bytes animatedGif(int w, int h) {
    // Receives every byte through the callback, so it has to outlive the encoder up to
    // EGifCloseFile.
    Bytes out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, writeToBytes, &error);
    if (!gif) return {};
    // Index 0 is the white ground, and indices 1 to 3 colour the square of frames 0 to 2, so the
    // colour tells which frame was decoded. giflib needs the number of entries to be a power of
    // two.
    GifColorType colours[4] = {{255, 255, 255}, {230, 60, 60}, {60, 170, 80}, {60, 90, 220}};
    ColorMapObject* map = GifMakeMapObject(4, colours);
    // Must come before the screen descriptor, which writes the file header with the version in it.
    // The extensions used below belong to the newer GIF version.
    EGifSetGifVersion(gif, true);
    EGifPutScreenDesc(gif, w, h, 8, 0, map);
    EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE);
    EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0");
    // The sub-block's id, then the repeat count as two bytes, low byte first. Zero means repeat
    // forever.
    const unsigned char loop[3] = {1, 0, 0};
    EGifPutExtensionBlock(gif, 3, loop);
    EGifPutExtensionTrailer(gif);
    std::vector<GifPixelType> row(static_cast<size_t>(w));
    for (int frame = 0; frame < 3; ++frame) {
        // Applies to the image that follows it, so it is written again for each frame. The delay
        // is in hundredths of a second, so 10 is 0.1 s. Every frame repaints the whole canvas, so
        // leaving the previous one in place has no visible effect.
        GraphicsControlBlock gcb{DISPOSE_DO_NOT, false, 10, NO_TRANSPARENT_COLOR};
        GifByteType ext[4];
        EGifGCBToExtension(&gcb, ext);
        EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, ext);
        EGifPutImageDesc(gif, 0, 0, w, h, false, nullptr);
        // For 96 × 64 the square is 32 wide and starts at x = 4, 36 and 68. The last would end at
        // 100, and the row loop cuts it at 96.
        const int left = 4 + frame * (w / 3), size = h / 2;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const bool inSquare =
                    x >= left && x < left + size && y >= h / 4 && y < h / 4 + size;
                row[x] = inSquare ? GifPixelType(frame + 1) : 0;
            }
            EGifPutLine(gif, row.data(), w);
        }
    }
    // Closing writes the end of the stream through the callback, so it must happen before `out` is
    // returned.
    EGifCloseFile(gif, &error);
    // giflib keeps its own copy of the colour map, so the one made here still has to be freed.
    GifFreeMapObject(map);
    return out;
}

CGImageRef imageOfFrame(const ImageFrame& f) {
    return CGImage::create(size_t(f.width), size_t(f.height), f.pixels,
                           platform::detail::PixelLayout::ARGB32);
}

Ref<CATextLayer> label(CGRect frame, std::string text, CGFloat size, RGBA colour) {
    auto l = make<CATextLayer>(frame);
    l->setString(std::move(text));
    l->setFontSize(size);
    l->setForegroundColor(colorOf(colour));
    // Matches the scale of 2 at which the test renders the tree.
    l->setContentsScale(2);
    return l;
}

Ref<UIView> view(CGRect frame, std::optional<RGBA> background = std::nullopt) {
    auto v = alloc<UIView>();
    v->initWithFrame(frame);
    if (background) v->setBackgroundColor(UIColor::colorWithCGColor(colorOf(*background)));
    return v;
}

// Places ten points 36° apart, starting straight up because y grows downwards. Even ones lie on
// the outer radius and form the tips, odd ones on the inner radius. With centre (68, 70) and outer
// radius 66, the first tip is at (68, 4).
CGPathRef starPath(CGPoint centre, CGFloat outer, CGFloat inner) {
    auto path = CGPathCreateMutable();
    for (int i = 0; i < 10; ++i) {
        const double angle = -M_PI / 2 + i * M_PI / 5;
        const double r = i % 2 ? inner : outer;
        const CGFloat x = centre.x + r * std::cos(angle), y = centre.y + r * std::sin(angle);
        if (i == 0)
            CGPathMoveToPoint(path, nullptr, x, y);
        else
            CGPathAddLineToPoint(path, nullptr, x, y);
    }
    CGPathCloseSubpath(path);
    return path;
}

struct SampleScreen {
    Ref<UIView> root;
    Ref<UIView> photo;
};

SampleScreen buildSampleTree(CGImageRef photoImage, CGImageRef gifFrame) {
    const RGBA ink{28, 30, 38, 255};
    auto root = view(CGRectMake(0, 0, 320, 420), RGBA{242, 243, 247, 255});
    root->layer()->addSublayer(label(CGRectMake(16, 12, 288, 32), "你好，世界！中文标签", 22, ink));
    root->layer()->addSublayer(label(CGRectMake(16, 46, 288, 24),
                                     "Latin label: The quick brown fox", 16, {90, 94, 104, 255}));
    root->layer()->addSublayer(
        label(CGRectMake(16, 72, 288, 40), "😀 🎉 👍🏽 表情", 26, ink));

    // A card with a soft shadow holding the two pictures.
    auto card = view(CGRectMake(16, 120, 288, 132), kWhite);
    // The card rounds its corners without clipping, since clipping to its bounds would also cut
    // off the shadow. The photo inside does its own clipping.
    card->layer()->setCornerRadius(14);
    card->layer()->setShadowOpacity(0.35f);
    card->layer()->setShadowRadius(6);
    card->layer()->setShadowOffset(CGSizeMake(0, 4));
    root->addSubview(card);

    // The photo: rounded clipping and a border.
    auto photo = view(CGRectMake(12, 12, 140, 108));
    photo->layer()->setContents(photoImage);
    // At two pixels per point the 280 × 216 photo is exactly the view's 140 × 108, so the aspect
    // fill neither scales nor crops it.
    photo->layer()->setContentsScale(2);
    photo->layer()->setContentsGravity(kCAGravityResizeAspectFill);
    photo->layer()->setCornerRadius(18);
    photo->setClipsToBounds(true);
    photo->layer()->setBorderWidth(3);
    photo->layer()->setBorderColor(CGColor::rgb(1, 0.55, 0.1, 1));
    card->addSubview(photo);

    // The second frame of the animation, fitted.
    auto gif = view(CGRectMake(164, 12, 112, 108), RGBA{250, 250, 250, 255});
    gif->layer()->setContents(gifFrame);
    // The 96 × 64 frame grows by 112 / 96 to about 112 × 74.7, leaving bands of roughly 16.7
    // points above and below where the view's background shows.
    gif->layer()->setContentsGravity(kCAGravityResizeAspect);
    gif->layer()->setBorderWidth(1);
    gif->layer()->setBorderColor(CGColor::gray(0.8, 1));
    card->addSubview(gif);
    gif->layer()->addSublayer(label(CGRectMake(4, 86, 104, 20), "GIF 第2帧", 13, ink));

    // A striped picture seen through a star-shaped mask.
    auto stripes = view(CGRectMake(16, 272, 136, 136));
    // Eight stripes of 17 points fill the 136-point height exactly.
    for (int i = 0; i < 8; ++i) {
        const RGBA c = i % 2 ? RGBA{255, 120, 60, 255} : RGBA{70, 110, 230, 255};
        stripes->layer()->addSublayer(makeLayer(CGRectMake(0, i * 17, 136, 17), c));
    }
    auto mask = make<CAShapeLayer>(CGRectMake(0, 0, 136, 136));
    mask->setPath(starPath(CGPointMake(68, 70), 66, 28));
    stripes->layer()->setMask(mask);
    root->addSubview(stripes);

    // A badge lifted by its zPosition above an even-odd, stroked ring added
    // after it.
    auto badge = view(CGRectMake(236, 284, 60, 28), RGBA{230, 60, 60, 255});
    badge->layer()->setCornerRadius(14);
    auto badgeText = label(CGRectMake(0, 4, 60, 20), "新 New", 14, kWhite);
    badgeText->setAlignmentMode(kCAAlignmentCenter);
    badge->layer()->addSublayer(badgeText);
    // The ring is added later and overlaps the badge, so without this it would be drawn on top.
    badge->layer()->setZPosition(1);
    root->addSubview(badge);
    auto ring = make<CAShapeLayer>(CGRectMake(168, 272, 136, 136));
    auto ringPath = CGPathCreateMutable();
    CGPathAddEllipseInRect(ringPath, nullptr, CGRectMake(8, 8, 120, 120));
    CGPathAddEllipseInRect(ringPath, nullptr, CGRectMake(38, 38, 60, 60));
    ring->setPath(ringPath);
    // The inner circle lies inside the outer one, so its points are enclosed twice and count as
    // outside under this rule. Both circles run the same way, so the non-zero rule would fill the
    // hole.
    ring->setFillRule(kCAFillRuleEvenOdd);
    ring->setFillColor(CGColor::rgb(0.35, 0.75, 0.45, 0.9));
    ring->setStrokeColor(CGColor::rgb(0.1, 0.35, 0.2, 1));
    ring->setLineWidth(3);
    ring->setLineCap(kCALineCapRound);
    root->layer()->addSublayer(ring);
    return {root, photo};
}

}  // namespace

class SampleTree : public RenderTest {};

TEST_F(SampleTree, RendersEveryKindOfDrawingAndMatchesTheGolden) {
    if (!pinnedFontsPresent()) GTEST_SKIP() << kFontsMissing;

    // The photo goes through JPEG and back; the GIF through giflib and the decoder.
    auto jpeg = ImageEncoder::encodeJPEG(photoFrame(280, 216), 0.9);
    ASSERT_TRUE(jpeg);
    auto photo = ImageDecoder::decode(*jpeg);
    ASSERT_TRUE(photo);
    ASSERT_EQ(photo->format, ImageFormat::JPEG);
    const Bytes gifBytes = animatedGif(96, 64);
    auto gif = ImageDecoder::decode(gifBytes.data(), gifBytes.size());
    ASSERT_TRUE(gif);
    // Has to hold before frames[1] is read below.
    ASSERT_EQ(gif->frames.size(), 3u);

    SampleScreen tree =
        buildSampleTree(imageOfFrame(photo->frames[0]), imageOfFrame(gif->frames[1]));
    RenderOptions options;
    options.scale = 2;
    RenderedSurface surface = Renderer::renderView(tree.root, options);
    ASSERT_TRUE(surface);
    cairo_surface_t* s = surface.get();
    ASSERT_EQ(cairo_image_surface_get_width(s), 640);
    ASSERT_EQ(cairo_image_surface_get_height(s), 840);
    const std::string out = outputPath("sample_tree.png");
    // Writes the picture before the pixel checks, so it is there to look at when one of them
    // fails.
    ASSERT_TRUE(platform::render::writePNG(s, out)) << out;

    // What the picture must show, whatever the golden says (points × 2).
    auto at = [&](double x, double y) { return pixel(s, int(x * 2), int(y * 2)); };
    // The photo's corner is at (28, 132) with its arc centred on (46, 150). This point is 16 away
    // from that centre both ways, about 22.6 in all, which is beyond the radius of 18.
    EXPECT_EQ(at(30, 134), kWhite) << "the photo's clipped corner shows the card";
    // The border spans x 28 to 31, so 29.5 is in its middle. The colour is 0.55 × 255 ≈ 140 and
    // 0.1 × 255 ≈ 26.
    EXPECT_TRUE(near(at(29.5, 200), {255, 140, 26, 255}, 3)) << "its border" << at(29.5, 200);
    const RGBA sky = at(60, 160);
    // The source pixel here is about (55, 140, 196), so a margin of 60 leaves ample room for JPEG
    // loss.
    EXPECT_GT(sky.b, sky.r + 60) << "the photo itself" << sky;
    // In the stripes' own coordinates this is (4, 2), above the star's top tip at y = 4, so the
    // root's background shows.
    EXPECT_TRUE(near(at(20, 274), {242, 243, 247, 255}, 2)) << "masked away" << at(20, 274);
    EXPECT_EQ(at(84, 342).a, 255) << "inside the star";
    // Six points below the card's edge. The plain background has 242 in red, so a value under 235
    // means the shadow darkens it.
    EXPECT_LT(at(160, 258).r, 235) << "the card's shadow below it";
    EXPECT_TRUE(near(at(236, 140), {250, 250, 250, 255}, 2)) << "the GIF frame is letterboxed";
    // Maps back to about (26, 31) in the GIF, left of the second frame's square, which starts at x
    // = 36. The probe at x = 240 maps to about 51 and falls inside it.
    EXPECT_EQ(at(210, 185), kWhite) << "the GIF's own background";
    EXPECT_TRUE(near(at(290, 290), {230, 60, 60, 255}, 2)) << "the badge above the ring";
    EXPECT_TRUE(near(at(236, 340), {242, 243, 247, 255}, 2)) << "the ring's hole";
    const RGBA square = at(240, 185);
    EXPECT_TRUE(near(square, {60, 170, 80, 255}, 2)) << "its second frame's square" << square;

    PC_EXPECT_GOLDEN(s, "render/sample_tree.png");
}
