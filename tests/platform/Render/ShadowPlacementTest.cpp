// A shadow is the same wherever its layer sits in a large picture and
// whatever group it is drawn in, and it follows everything the layer
// draws, contents hanging outside the bounds too.
#include "RenderTestSupport.h"

using namespace rendertest;

namespace {

// A red 20 × 20 layer with a blurred shadow down and right, at `origin`.
Ref<CALayer> shadowed(CGPoint origin) {
    auto layer = makeLayer(CGRectMake(origin.x, origin.y, 20, 20), kRed);
    layer->setCornerRadius(6);
    layer->setShadowOpacity(0.8f);
    layer->setShadowRadius(3);
    layer->setShadowOffset(CGSizeMake(4, 5));
    return layer;
}

}  // namespace

class ShadowPlacement : public RenderTest {};

TEST_F(ShadowPlacement, SameShadowAnywhereInAnyPicture) {
    struct Case {
        const char* name;
        CGSize picture;
        CGPoint at;
        float rootOpacity;
        CGFloat scale;
    };
    const Case cases[] = {
        {"far into a large picture", {800, 600}, {710, 510}, 1, 1},
        {"inside a faded root's group", {800, 600}, {400, 300}, 0.5f, 1},
        {"near the large picture's origin at scale 3", {400, 900}, {10, 10}, 1, 3},
        {"far in at scale 3", {400, 900}, {300, 800}, 1, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The reference: the same layer alone in a small picture with room
        // for its whole shadow.
        auto small = makeLayer(CGRectMake(0, 0, 60, 60));
        small->setOpacity(c.rootOpacity);
        small->addSublayer(shadowed(CGPointMake(10, 10)));
        auto large = makeLayer(CGRectMake(0, 0, c.picture.width, c.picture.height));
        large->setOpacity(c.rootOpacity);
        large->addSublayer(shadowed(c.at));
        auto a = render(small, c.scale);
        auto b = render(large, c.scale);
        ASSERT_TRUE(a && b);
        const int n = int(60 * c.scale);
        const int ox = int((c.at.x - 10) * c.scale), oy = int((c.at.y - 10) * c.scale);
        int differing = 0;
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x)
                if (!near(pixel(a.get(), x, y), pixel(b.get(), ox + x, oy + y)))
                    if (++differing <= 3)
                        ADD_FAILURE() << "at " << x << "," << y << ": " << pixel(a.get(), x, y)
                                      << " vs " << pixel(b.get(), ox + x, oy + y);
        // The shadow is there: under the layer's lower right corner, and
        // its blur fades out beyond the offset edge (x = 34).
        EXPECT_GT(pixel(a.get(), int(33 * c.scale), int(34 * c.scale)).a, 20);
        EXPECT_GT(pixel(a.get(), int(39 * c.scale), int(25 * c.scale)).a, 2);
        EXPECT_EQ(pixel(a.get(), int(52 * c.scale), int(25 * c.scale)).a, 0);
    }
}

TEST_F(ShadowPlacement, ContentsOutsideTheBoundsShowAndCastTheirShadow) {
    auto root = makeLayer(CGRectMake(0, 0, 100, 100));
    // A 10 × 10 layer showing a 30 × 30 blue image centred on it, unclipped.
    auto layer = makeLayer(CGRectMake(45, 45, 10, 10));
    layer->setContents(imageOf(std::vector<std::vector<RGBA>>(30, std::vector<RGBA>(30, kBlue))));
    layer->setContentsGravity(kCAGravityCenter);
    layer->setShadowOpacity(1);
    layer->setShadowRadius(0);
    layer->setShadowOffset(CGSizeMake(5, 5));
    root->addSublayer(layer);
    auto s = render(root);
    ASSERT_TRUE(s);
    // The image spans 35–65; its shadow 40–70.
    EXPECT_EQ(pixel(s.get(), 36, 36), kBlue);
    EXPECT_EQ(pixel(s.get(), 64, 64), kBlue);
    EXPECT_EQ(pixel(s.get(), 68, 68), kBlack);
    EXPECT_EQ(pixel(s.get(), 68, 42), kBlack);
    EXPECT_EQ(pixel(s.get(), 72, 72), kClear);
    EXPECT_EQ(pixel(s.get(), 37, 68), kClear);
}
