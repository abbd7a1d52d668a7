// What the screens' grids look like: an emoji page (8 × 3 emoji in a page
// with 16-point side insets, the second page holding one emoji top-left)
// and the chosen-avatars strip of 43 × 43 chips with their close badges.
// The pictures go to the test output for a person to look at; a few
// pixels pin the geometry.
#include <cairo.h>

#include "CollectionTestSupport.h"
#include "Render/Renderer.h"
#include "platform/Render/RenderTestSupport.h"

using namespace coltest;
using rendertest::RGBA;

namespace {

UIColor colour(const RGBA& c) {
    return UIColor(c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a / 255.0);
}

const RGBA kPage{0xF8, 0xF9, 0xFB, 255};
const RGBA kChipColours[] = {
    {0xE5, 0x73, 0x73, 255}, {0x64, 0xB5, 0xF6, 255}, {0x81, 0xC7, 0x84, 255},
    {0xFF, 0xB7, 0x4D, 255}, {0xBA, 0x68, 0xC8, 255}, {0x4D, 0xB6, 0xAC, 255},
};

RGBA chipColour(const NSIndexPath& p) {
    return kChipColours[static_cast<size_t>(p.row + 3 * p.section) % std::size(kChipColours)];
}

class Pictures : public CollectionTest {
  protected:
    Pictures() {
        ::setenv("PHONECLIENT_RESOURCES", (rendertest::repositoryRoot() / "resources").c_str(), 1);
    }
    static RenderedSurface draw(const Ref<UIView>& view, const std::string& png) {
        RenderOptions options;
        options.scale = 1;
        auto surface = Renderer::renderView(view, options);
        if (surface) cairo_surface_write_to_png(surface.get(), rendertest::outputPath(png).c_str());
        return surface;
    }
};

TEST_F(Pictures, EmojiPagesShowTheGridAndALoneEmojiTopLeft) {
    // Each page of the list is a grid of its own; here both pages' grids
    // stand side by side as the paged list shows them.
    const CGFloat w = kWidth;
    auto host = alloc<UIView>();
    host->initWithFrame(CGRectMake(0, 0, 2 * w, 176));
    host->setBackgroundColor(colour(kPage));
    window->addSubview(host);
    source->configure = [](const Ref<CountingCell>& cell) {
        if (cell->contentView()->subviews().empty()) {
            auto emoji = alloc<UIView>();
            emoji->initWithFrame(CGRectMake(0, 0, 33, 33));
            emoji->layer()->setCornerRadius(16.5);
            cell->contentView()->addSubview(emoji);
        }
        auto emoji = cell->contentView()->subviews().front();
        emoji->setCenter(
            CGPointMake(cell->bounds().size.width / 2, cell->bounds().size.height / 2));
        emoji->setBackgroundColor(colour(chipColour(cell->item)));
    };
    std::vector<Ref<UICollectionView>> pages;
    for (int64_t count : {24, 1}) {
        auto grid = make({.frame = CGRectMake(pages.size() * w, 0, w, 144),
                          .contentInset = UIEdgeInsetsMake(0, 16, 0, 16),
                          .itemSize = CGSizeMake((w - 32) / 8, 144.0 / 3),
                          .counts = {count}});
        grid->removeFromSuperview();
        host->addSubview(grid);
        grid->layoutIfNeeded();
        pages.push_back(grid);
    }
    auto surface = draw(host, "collection-emoji-pages.png");
    ASSERT_TRUE(surface);
    using rendertest::near;
    using rendertest::pixel;
    // Emoji centres: 16 + (c + ½) × 42.875 across, (r + ½) × 48 down.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 8; ++c) {
            const int x = static_cast<int>(16 + (c + 0.5) * 42.875);
            const int y = static_cast<int>((r + 0.5) * 48);
            EXPECT_TRUE(near(pixel(surface.get(), x, y),
                             chipColour(NSIndexPath::indexPathForItem(8 * r + c, 0)), 2))
                << "emoji " << r << "," << c;
            // Between two emoji the page shows.
            EXPECT_TRUE(
                near(pixel(surface.get(), static_cast<int>(16 + c * 42.875 + 2), y), kPage, 2));
        }
    // The second page: one emoji in the top-left cell, nothing else.
    EXPECT_TRUE(near(pixel(surface.get(), static_cast<int>(w + 16 + 21.4), 24),
                     chipColour(NSIndexPath::indexPathForItem(0, 0)), 2));
    EXPECT_TRUE(near(pixel(surface.get(), static_cast<int>(w + 16 + 64), 24), kPage, 2));
    EXPECT_TRUE(near(pixel(surface.get(), static_cast<int>(w + 16 + 21.4), 72), kPage, 2));
}

TEST_F(Pictures, TheAvatarStripShowsChipsFiveApart) {
    const RGBA white{255, 255, 255, 255};
    const RGBA badge{0x99, 0x99, 0x99, 255};
    auto header = alloc<UIView>();
    header->initWithFrame(CGRectMake(0, 0, kWidth, 53));
    header->setBackgroundColor(colour(white));
    window->addSubview(header);
    source->configure = [&](const Ref<CountingCell>& cell) {
        if (cell->contentView()->subviews().empty()) {
            auto chip = alloc<UIView>();
            chip->initWithFrame(CGRectMake(0, 0, 43, 43));
            chip->layer()->setCornerRadius(21.5);
            cell->contentView()->addSubview(chip);
            auto close = alloc<UIView>();
            close->initWithFrame(CGRectMake(30, -1, 16, 16));
            close->layer()->setCornerRadius(8);
            close->setBackgroundColor(colour(badge));
            cell->contentView()->addSubview(close);
        }
        cell->contentView()->subviews().front()->setBackgroundColor(colour(chipColour(cell->item)));
    };
    auto strip = make({.frame = CGRectMake(10, 0, kWidth / 2 - 11, 53),
                       .direction = UICollectionViewScrollDirection::Horizontal,
                       .itemSize = CGSizeMake(43, 43),
                       .lineSpacing = 5,
                       .itemSpacing = 5,
                       .sectionInset = UIEdgeInsetsMake(5, 5, 5, 1),
                       .counts = {5}});
    strip->setBackgroundColor(colour(white));
    strip->removeFromSuperview();
    header->addSubview(strip);
    // Four or more chips: the strip shows the newest at its right end.
    strip->setContentOffset(CGPointMake(48 * 5 - (kWidth / 2 - 10), 0));
    strip->layoutIfNeeded();
    auto surface = draw(header, "collection-avatar-strip.png");
    ASSERT_TRUE(surface);
    using rendertest::near;
    using rendertest::pixel;
    const CGFloat offset = strip->contentOffset().x;
    for (int i = 0; i < 5; ++i) {
        const CGFloat centre = 10 + 5 + 48 * i + 21.5 - offset;
        if (centre < 12 || centre > 10 + kWidth / 2 - 11) continue;
        EXPECT_TRUE(near(pixel(surface.get(), static_cast<int>(centre), 30),
                         chipColour(NSIndexPath::indexPathForItem(i, 0)), 2))
            << "chip " << i;
        // The 5-point gap after the chip is the strip's white.
        const CGFloat gap = 10 + 5 + 48 * i + 45 - offset;
        if (gap < 10 + kWidth / 2 - 11) {
            EXPECT_TRUE(near(pixel(surface.get(), static_cast<int>(gap), 40), white, 2));
        }
    }
    // Right of the strip the header is empty.
    EXPECT_TRUE(near(pixel(surface.get(), 300, 26), white, 2));
}

}  // namespace
