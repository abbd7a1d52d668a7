// What the renderer draws of buttons in each state: a system button with a
// template image and a title, and a custom button on a background image.
// The picture is left in the test output folder for people to look at.
#include <cmath>

#include "ButtonTestSupport.h"
#include "UIKit/UIView.h"
#include "platform/UIKit/Views/ViewsTestSupport.h"

using namespace buttontest;
using namespace viewstest;

namespace {

// Over white.
RGBA over(RGBA c, double alpha) {
    // Blends one channel with a white background and rounds. System blue at 0.2 gives 0 * 0.2 +
    // 255 * 0.8 = 204 for red, 228 for green and 255 for blue. The result is opaque, and the alpha
    // of `c` is not used.
    auto mix = [&](int v) { return int(std::lround(v * alpha + 255 * (1 - alpha))); };
    return {mix(c.r), mix(c.g), mix(c.b), 255};
}

const RGBA kSystemBlue{0, 122, 255, 255};
const RGBA kGrey{142, 142, 147, 255};

// The pixel of `surface` nearest to `colour` inside `rect` (points).
RGBA nearestIn(cairo_surface_t* surface, CGRect rect, CGFloat scale, RGBA colour) {
    // Text edges are blended with the background, so a fixed point in a title may miss the
    // strokes. Searching the whole rectangle finds the best match instead. An empty rectangle
    // returns this zeroed value.
    RGBA best{};
    int bestDistance = 1 << 30;
    for (int y = int(rect.origin.y * scale); y < int(CGRectGetMaxY(rect) * scale); ++y) {
        for (int x = int(rect.origin.x * scale); x < int(CGRectGetMaxX(rect) * scale); ++x) {
            const RGBA p = pixel(surface, x, y);
            const int d = std::abs(p.r - colour.r) + std::abs(p.g - colour.g) +
                          std::abs(p.b - colour.b) + std::abs(p.a - colour.a);
            // Distance is the sum of the four channel differences; on a tie the first pixel found
            // stays.
            if (d < bestDistance) bestDistance = d, best = p;
        }
    }
    return best;
}

enum class Look { Normal, Highlighted, Selected, Disabled };

// Sets all three flags every time, so a look also clears what an earlier one had set.
void apply(UIButton& b, Look look) {
    b.setEnabled(look != Look::Disabled);
    b.setSelected(look == Look::Selected);
    b.setHighlighted(look == Look::Highlighted);
}

}  // namespace

class ButtonDrawing : public TextViewsTest {};

TEST_F(ButtonDrawing, EachStateLooksRight) {
    const CGFloat scale = 2;
    auto row = makeView<UIView>(CGRectMake(0, 0, 360, 100));
    // The expected faded colours come from over(), which assumes white behind the buttons.
    row->setBackgroundColor(UIColor::whiteColor());

    struct Case {
        const char* name;
        Look look;
        RGBA systemImage;  // the template image's colour
        RGBA systemTitle;
        RGBA customBackground;
    };
    const RGBA green = rendertest::kGreen;
    // A highlighted system button fades its image and title, while the custom one darkens its
    // background. When selected, the system image keeps its tint and only the title changes
    // colour.
    const Case cases[] = {
        {"normal", Look::Normal, kSystemBlue, kSystemBlue, green},
        {"highlighted",
         Look::Highlighted,
         over(kSystemBlue, 0.2),
         over(kSystemBlue, 0.2),
         {0, 170, 0, 255}},
        {"selected", Look::Selected, kSystemBlue, rendertest::kRed, rendertest::kBlue},
        {"disabled", Look::Disabled, kGrey, kGrey, over(green, 0.5)},
    };
    std::vector<std::pair<Ref<UIButton>, Ref<UIButton>>> buttons;
    for (size_t i = 0; i < std::size(cases); ++i) {
        // Four columns of 90 points fill the 360-point row.
        const CGFloat x = 90 * CGFloat(i);
        auto system = makeButton(UIButtonType::System, CGRectMake(x + 5, 5, 80, 40));
        // The source is black on purpose: as a template only its shape counts, so black must not
        // appear in the result.
        system->setImage(solid(16, 16, rendertest::kBlack)
                             ->imageWithRenderingMode(UIImageRenderingMode::AlwaysTemplate),
                         N);
        system->setTitle("II", N);
        system->setTitleColor(UIColor::redColor(), S);
        system->titleLabel()->setFont(UIFont::boldSystemFontOfSize(20));
        auto custom = makeButton(UIButtonType::Custom, CGRectMake(x + 5, 55, 80, 40));
        custom->setBackgroundImage(solid(4, 4, green), N);
        custom->setBackgroundImage(solid(4, 4, rendertest::kBlue), S);
        custom->setTitle("II", N);
        row->addSubview(system);
        row->addSubview(custom);
        apply(*system, cases[i].look);
        apply(*custom, cases[i].look);
        buttons.emplace_back(system, custom);
    }
    // Written before the colour checks, so the picture exists even when one of them fails.
    ASSERT_TRUE(row->snapshotPNG(outputPath("button-states.png")));
    auto s = Renderer::renderView(row, atScale(scale));
    ASSERT_TRUE(s);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        const auto& [system, custom] = buttons[i];
        // The image view's frame is relative to its button, but the surface shows the row, so it
        // is converted first and then scaled to pixels.
        const CGRect image = system->convertRectToView(system->imageView()->frame(), row);
        const CGPoint mid = CGPointMake(CGRectGetMidX(image), CGRectGetMidY(image));
        EXPECT_TRUE(near(pixel(s.get(), int(mid.x * scale), int(mid.y * scale)), c.systemImage, 3))
            << pixel(s.get(), int(mid.x * scale), int(mid.y * scale));
        const CGRect title = system->convertRectToView(system->titleLabel()->frame(), row);
        // A title without width would leave nothing to search.
        ASSERT_GT(title.size.width, 0);
        EXPECT_TRUE(near(nearestIn(s.get(), title, scale, c.systemTitle), c.systemTitle, 6))
            << nearestIn(s.get(), title, scale, c.systemTitle);
        // The custom button's corner shows its background image.
        const CGRect frame = custom->frame();
        // Two points in from the corner is clear of the centred title.
        EXPECT_TRUE(near(
            pixel(s.get(), int((frame.origin.x + 2) * scale), int((frame.origin.y + 2) * scale)),
            c.customBackground, 3))
            << pixel(s.get(), int((frame.origin.x + 2) * scale), int((frame.origin.y + 2) * scale));
    }
}
