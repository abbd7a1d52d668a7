// Button extensions: the enlarged touch area, values of loose type for
// images and titles (and which files an image path may read), the image and
// title arrangements, and remote images per state from the loopback server.
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "Automation/Automation.h"
#include "Foundation/NSPathUtilities.h"
#include "Kits/Logging/LogCapture.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIWindow.h"
#include "Vessa/Extension/Button/UIButtonJTWebImage.h"
#include "Vessa/Extension/Button/UIButtonVSAExtension.h"
#include "ui/WebImage/WebImageTestSupport.h"

// Counts the clicks of the buttons it was added to.
class ButtonClickTarget : public NSObject {
    PF_CLASS(ButtonClickTarget, NSObject)
  public:
    // Nothing in this class resets the count; the tap test sets it to zero before each tap.
    int clicks = 0;
    void clicked(UIButton*) { ++clicks; }
};

namespace webimage_test {
namespace {

using platform::testing::waitFor;
namespace fs = std::filesystem;

// Gives each test its own resource folder under the harness home and a plain 20 by 20 button. The
// environment variable that names the folder belongs to the whole process, so the destructor puts
// its earlier state back.
class UIButtonExtensionTest : public WebImageTest {
  protected:
    // The base class is built first, so harness and its home folder already exist when this body
    // runs.
    UIButtonExtensionTest() {
        resources = fs::path(harness.home()) / "resources";
        fs::create_directories(resources / "images");
        // Copied into a string because the pointer from getenv may no longer be valid after the
        // setenv below.
        if (const char* old = std::getenv("PHONECLIENT_RESOURCES")) savedResources = old;
        ::setenv("PHONECLIENT_RESOURCES", resources.c_str(), 1);
        button = customButton();
        button->setFrame(CGRectMake(0, 0, 20, 20));
    }
    ~UIButtonExtensionTest() override {
        // An empty optional means the variable was not set before, so it is removed again; setting
        // it to an empty string would leave a different environment behind.
        if (savedResources) {
            ::setenv("PHONECLIENT_RESOURCES", savedResources->c_str(), 1);
        } else {
            ::unsetenv("PHONECLIENT_RESOURCES");
        }
    }
    // Creates the parent folders first, since ofstream will not. The stream is a temporary that
    // closes at the end of the statement, so the bytes are on file when this returns.
    static void writeFile(const fs::path& path, const std::string& bytes) {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }
    // Takes the first path found for the user domain; a directory with no result would make the
    // index invalid.
    static std::string folder(NSSearchPathDirectory dir) {
        return NSSearchPathForDirectoriesInDomains(dir, NSUserDomainMask, true)[0];
    }

    fs::path resources;
    std::optional<std::string> savedResources;
    Ref<UIButton> button;
};

TEST_F(UIButtonExtensionTest, EnlargedEdgesDecideTheTouchArea) {
    struct Case {
        const char* name;
        // Empty means the setter is never called, which is tested apart from setting zero.
        std::optional<CGFloat> edge;
        // In the button's own coordinates, where its bounds start at 0,0 although its frame sits
        // at 50,50.
        CGPoint point;
        bool inside;
    };
    // A margin of 10 turns 0..20 into -10..30. The near edge belongs to the area and the far edge
    // does not, so 29.9 is inside and 30 is outside. A margin of -5 shrinks the area to 5..15,
    // which drops 2 and keeps 10.
    const std::vector<Case> cases = {
        {"top-left corner of the margin", 10, {-10, -10}, true},
        {"just inside the far corner", 10, {29.9, 29.9}, true},
        {"far corner itself", 10, {30, 30}, false},
        {"just beyond the left margin", 10, {-10.1, 0}, false},
        {"zero margins: standard inside", 0, {10, 10}, true},
        {"zero margins: standard outside", 0, {-1, 10}, false},
        {"negative margins shrink", -5, {2, 2}, false},
        {"negative margins keep the middle", -5, {10, 10}, true},
        {"never set: inside", std::nullopt, {0, 0}, true},
        {"never set: outside", std::nullopt, {20, 20}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto b = customButton();
        b->setFrame(CGRectMake(50, 50, 20, 20));
        if (c.edge) setEnLargeEdge(b, *c.edge);
        EXPECT_EQ(b->pointInside(c.point, nullptr), c.inside);
    }
    // The order is top, right, bottom, left. The origin moves to -4,-1, the width becomes 20 + 4 +
    // 2 = 26 and the height 20 + 1 + 3 = 24.
    setEnlargeEdgeWithTop(button, 1, 2, 3, 4);
    EXPECT_TRUE(CGRectEqualToRect(enlargedRect(button), CGRectMake(-4, -1, 26, 24)));
    // Zero margins replace the earlier ones, so the area falls back to the bounds.
    setEnLargeEdge(button, 0);
    EXPECT_TRUE(CGRectEqualToRect(enlargedRect(button), button->bounds()));
}

TEST_F(UIButtonExtensionTest, ABuiltButtonTakesFingerTapsInItsEnlargedMargin) {
    // The two files differ in colour so that the pixel checks can tell which image reached which
    // state.
    writeFile(resources / "images" / "on.png", pngOf(red));
    writeFile(resources / "images" / "off.png", pngOf(blue));
    auto window = alloc<UIWindow>();
    window->initWithFrame(CGRectMake(0, 0, 200, 200));
    window->makeKeyAndVisible();
    auto target = alloc<ButtonClickTarget>();
    // Images are given by bare resource name, without folder or extension. The first ends up in
    // the Selected state and the second in Normal, as the pixel checks below confirm.
    auto built =
        buttonFrame(CGRectMake(50, 50, 20, 20), std::string("on"), std::string("off"), std::nullopt,
                    target, &ButtonClickTarget::clicked,
                    static_cast<int64_t>(UIViewContentMode::Center), UIEdgeInsetsMake(1, 2, 3, 4));
    window->addSubview(built);
    EXPECT_EQ(built->buttonType(), UIButtonType::Custom);
    EXPECT_EQ(firstPixel(built->imageForState(UIControlState::Selected)), 0xFFFF0000u);
    EXPECT_EQ(firstPixel(built->imageForState(UIControlState::Normal)), 0xFF0000FFu);
    EXPECT_EQ(built->contentEdgeInsets(), UIEdgeInsetsMake(1, 2, 3, 4));
    EXPECT_EQ(built->imageView()->contentMode(), UIViewContentMode::Center);

    struct Case {
        const char* name;
        std::optional<CGFloat> edge;
        CGPoint point;  // in the window
        int clicks;
    };
    // The button covers 50..70 in the window. A tap at 45 misses it by 5, which a margin of 10
    // makes up; 39 lies beyond the enlarged edge at 40.
    const std::vector<Case> cases = {
        {"inside, no margins", std::nullopt, {60, 60}, 1},
        {"in the margin, no margins set", std::nullopt, {45, 45}, 0},
        {"in the margin of 10", 10, {45, 45}, 1},
        {"beyond the margin of 10", 10, {39, 60}, 0},
    };
    platform::Automation finger(window);
    // All cases share one button, and a margin stays once it is set. The cases without margins
    // must therefore come before those with them.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.edge) setEnLargeEdge(built, *c.edge);
        target->clicks = 0;
        finger.tap(c.point);
        EXPECT_EQ(target->clicks, c.clicks);
    }
}

TEST_F(UIButtonExtensionTest, ImageValuesReadOnlyTheAppsOwnFiles) {
    const std::string png = pngOf(red);
    writeFile(resources / "images" / "icon.png", png);
    const std::string documents = folder(NSDocumentDirectory);
    writeFile(fs::path(documents) / "photo.png", png);
    writeFile(fs::path(folder(NSCachesDirectory)) / "cached.png", png);
    writeFile(fs::path(NSTemporaryDirectory()) / "temp.png", png);
    // Beside the sandbox, reached by "..", and through a link out of it.
    const fs::path outside =
        fs::path(harness.home()).parent_path() / ("outside-" + std::to_string(::getpid()) + ".png");
    writeFile(outside, png);
    // The link itself lies in Documents, so its path looks acceptable as text; it is refused
    // because of where it leads.
    fs::create_symlink(outside, fs::path(documents) / "link.png");

    auto image = UIImage::imageWithData(NSData::fromString(png));
    struct Case {
        const char* name;
        VSAImageValue value;
        bool image;
        // Null requires that no warning at all is logged. A missing resource is silent in this
        // way, whereas a path outside the app's folders or a value of the wrong type is reported.
        const char* warning;  // a fragment of the warning, or none
    };
    // The dot-dot path starts in Documents and climbs two levels, past the home folder to its
    // parent, where the outside file lies. That file is a valid image, so a null result there
    // comes from the refusal and not from unreadable data. The number 12.0 appears in its warning
    // as "12".
    const std::vector<Case> cases = {
        {"nil", std::monostate{}, false, nullptr},
        {"resource name", std::string("icon"), true, nullptr},
        {"missing resource", std::string("nothing"), false, nullptr},
        {"Documents file", documents + "/photo.png", true, nullptr},
        {"Caches file", folder(NSCachesDirectory) + "/cached.png", true, nullptr},
        {"tmp file", NSTemporaryDirectory() + "temp.png", true, nullptr},
        {"resources file", (resources / "images" / "icon.png").string(), true, nullptr},
        {"outside by dot-dot", documents + "/../../" + outside.filename().string(), false,
         "outside the app's folders"},
        {"outside by link", documents + "/link.png", false, "outside the app's folders"},
        {"system file", std::string("/etc/hostname"), false, "outside the app's folders"},
        {"image", image, true, nullptr},
        {"number", 12.0, false, "unsupport image, 12"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new capture per case, so a warning from an earlier value is not counted again.
        kits::testing::LogCapture log;
        auto got = imageFromImageValue(c.value);
        EXPECT_EQ(got != nullptr, c.image);
        if (got) {
            EXPECT_EQ(firstPixel(got), 0xFFFF0000u);
        }
        const auto warnings = log.texts(kits::LogFlag::Warning);
        if (c.warning) {
            // Must be an ASSERT, because the next line indexes the first warning.
            ASSERT_EQ(warnings.size(), 1u);
            EXPECT_NE(warnings[0].find(c.warning), std::string::npos) << warnings[0];
        } else {
            EXPECT_TRUE(warnings.empty());
        }
    }
    // Lies outside the harness home, so the test deletes it itself.
    fs::remove(outside);
}

TEST_F(UIButtonExtensionTest, FourStateSettersTouchOnlyTheStatesGiven) {
    auto red1 = UIImage::imageWithData(NSData::fromString(pngOf(red)));
    auto blue1 = UIImage::imageWithData(NSData::fromString(pngOf(blue)));
    setImageForNormal(button, red1, std::monostate{}, std::monostate{}, 3.0);
    EXPECT_EQ(button->imageForState(UIControlState::Normal), red1);
    // monostate means "leave this state alone": the red Normal image survives a call that supplies
    // just the second slot, which is Selected.
    setImageForNormal(button, std::monostate{}, blue1, std::monostate{}, std::monostate{});
    EXPECT_EQ(button->imageForState(UIControlState::Normal), red1);
    EXPECT_EQ(button->imageForState(UIControlState::Selected), blue1);

    setTitleColorForNormal(button, std::nullopt, UIColor::redColor(), std::nullopt, std::nullopt);
    EXPECT_EQ(button->titleColorForState(UIControlState::Selected), UIColor::redColor());
    // Compared with a fresh button, which shows that Normal still has its default colour after
    // Selected alone was given one.
    EXPECT_EQ(button->titleColorForState(UIControlState::Normal),
              customButton()->titleColorForState(UIControlState::Normal));

    struct Case {
        const char* name;
        VSATitleValue value;
        // Empty for the attributed case: text set that way is not reported as a plain title.
        std::optional<std::string> title;
        bool attributed;
    };
    // Numbers are written without needless decimals, so 12.0 gives "12" while 1.5 stays "1.5".
    const std::vector<Case> cases = {
        {"string", std::string("Send"), "Send", false},
        {"number", 12.0, "12", false},
        {"fraction", 1.5, "1.5", false},
        {"attributed", NSAttributedString("Rich"), std::nullopt, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto b = customButton();
        setTitles(b, c.value);
        // setTitles takes a single value here, and all four states must report it.
        for (auto state : {UIControlState::Normal, UIControlState::Highlighted,
                           UIControlState::Selected, UIControlState::Disabled}) {
            EXPECT_EQ(b->titleForState(state), c.title);
            EXPECT_EQ(b->attributedTitleForState(state).has_value(), c.attributed);
        }
    }
}

TEST_F(UIButtonExtensionTest, LayoutTypesPlaceImageAndTitle) {
    button->setFrame(CGRectMake(0, 0, 120, 40));
    button->setImage(UIImage::imageWithData(NSData::fromString(pngOf(solidFrame(20, 20, ~0u)))),
                     UIControlState::Normal);
    button->setTitle("Title", UIControlState::Normal);
    // The expected gap s below is this left inset; no other 6 is given to the button.
    button->setContentEdgeInsets(UIEdgeInsetsMake(0, 6, 0, 0));
    // Laid out before measuring, since the image view's bounds feed the expected insets.
    button->layoutIfNeeded();
    // A button that was never given a type reports 0.
    EXPECT_EQ(ba_buttonLayoutType(button), 0);
    const CGFloat iw = button->imageView()->bounds().size.width;
    const CGFloat ih = button->imageView()->bounds().size.height;
    const CGSize t = button->titleLabel()->intrinsicContentSize();
    const CGFloat tw = t.width, th = t.height, s = 6;
    // Together with the check on tw, this guards the table: with a zero width, several of the
    // expected insets would collapse into one another and tell little.
    ASSERT_EQ(iw, 20);
    ASSERT_GT(tw, 0);
    using H = UIControlContentHorizontalAlignment;
    struct Case {
        int64_t type;
        UIEdgeInsets image, title;
        H alignment;
    };
    // Insets read top, left, bottom, right, and a negative value pushes past the edge. In type 1
    // the image moves right by the title's width plus the gap, while the title moves left by 20 +
    // 6 = 26, so the two swap sides. Type 2 lifts the image above the title, and type 3 does the
    // reverse.
    const std::vector<Case> cases = {
        {0, {0, 0, 0, s}, {0, s, 0, 0}, H::Center},
        {1, {0, tw + s, 0, -tw}, {0, -iw - s, 0, iw}, H::Center},
        {2, {-th - s, 0, 0, -tw}, {0, -iw, -ih - s, 0}, H::Center},
        {3, {0, 0, -th - s, -tw}, {-ih - s, -iw, 0, 0}, H::Center},
        {4, {0, 0, 0, 0}, {0, s, 0, 0}, H::Left},
        {5, {0, tw + s, 0, 0}, {0, -iw, 0, 0}, H::Left},
        {6, {0, 0, 0, s}, {0, 0, 0, 0}, H::Right},
        {7, {0, 0, 0, -tw}, {0, 0, 0, iw + s}, H::Right},
        {9, {0, 0, 0, 0}, {0, 0, 0, 0}, H::Right},  // alignment left as it was
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        // Types 0 to 3 start from Center. From 4 on the alignment carries over between cases, so
        // the order of the table matters: 9 expects the Right left behind by 7, while its insets
        // must still return to zero.
        if (c.type < 4) button->setContentHorizontalAlignment(H::Center);
        setBa_buttonLayoutType(button, c.type);
        EXPECT_EQ(ba_buttonLayoutType(button), c.type);
        EXPECT_EQ(button->imageEdgeInsets(), c.image);
        EXPECT_EQ(button->titleEdgeInsets(), c.title);
        EXPECT_EQ(button->contentHorizontalAlignment(), c.alignment);
    }
}

TEST_F(UIButtonExtensionTest, ImageOnTheRightKeepsTheCurrentGapOrTheStoredSpacing) {
    struct Case {
        const char* name;
        // Empty means no spacing was ever stored, so the gap in the current layout has to be used
        // instead.
        std::optional<double> spacing;
    };
    for (const Case& c : {Case{"never set", std::nullopt}, Case{"stored 8", 8.0}}) {
        SCOPED_TRACE(c.name);
        auto b = customButton();
        b->setFrame(CGRectMake(0, 0, 160, 40));
        b->setImage(UIImage::imageWithData(NSData::fromString(pngOf(solidFrame(20, 20, ~0u)))),
                    UIControlState::Normal);
        b->setTitle("Title", UIControlState::Normal);
        // Left and right differ, so a formula that mixed up the two insets would give wrong
        // numbers below.
        b->setContentEdgeInsets(UIEdgeInsetsMake(0, 3, 0, 5));
        b->layoutIfNeeded();
        // Counts changes of the spacing property over the setter and vsa_makeImageOnRight
        // together. The total must be one in both cases; where nothing was stored, that notice can
        // only come from vsa_makeImageOnRight saving the gap it measured.
        int notices = 0;
        auto observer = alloc<NSObject>();
        auto token =
            b->addObserver(observer, "vsa_spacingBetweenImageAndTitle", KVOOptions::None,
                           [&](NSObject&, const std::string&, const KVOChange&) { ++notices; });
        if (c.spacing) setVsa_spacingBetweenImageAndTitle(b, c.spacing);
        // Measured before the image is moved, as the insets applied below change both frames.
        const CGFloat gap =
            CGRectGetMinX(b->titleLabel()->frame()) - CGRectGetMaxX(b->imageView()->frame());
        vsa_makeImageOnRight(b);
        const double s = c.spacing.value_or(gap);
        EXPECT_EQ(vsa_spacingBetweenImageAndTitle(b), s);
        EXPECT_EQ(notices, 1);
        const CGFloat tw = b->titleLabel()->frame().size.width;
        // The opposite signs shift the content sideways without resizing it. With a stored spacing
        // of 8, the image moves right by the title's width + 8 + 5, where 5 is the right inset.
        EXPECT_EQ(b->imageEdgeInsets(), UIEdgeInsetsMake(0, tw + s + 5, 0, -(tw + s + 5)));
        // The title moves left by the image width, the spacing and the left inset: 20 + 8 + 3 = 31
        // for the stored case.
        EXPECT_EQ(b->titleEdgeInsets(), UIEdgeInsetsMake(0, -(20 + s + 3), 0, 20 + s + 3));
    }
}

TEST_F(UIButtonExtensionTest, RemoteImagesLoadPerSingleState) {
    auto window = alloc<UIWindow>();
    window->initWithFrame(CGRectMake(0, 0, 100, 100));
    window->addSubview(button);
    FacadeReports reports;
    // Two states combined in one call are loaded as two separate requests, which is why two
    // completions are awaited below.
    jt_setImageWithURL(button, url("/red.png"),
                       UIControlState::Highlighted | UIControlState::Selected,
                       reports.completion());
    // The URL is recorded per single state and can be read at once, before the load has finished.
    // Normal was not in the mask and has none.
    EXPECT_EQ(jt_imageURLForState(button, UIControlState::Highlighted), url("/red.png"));
    EXPECT_EQ(jt_imageURLForState(button, UIControlState::Selected), url("/red.png"));
    EXPECT_EQ(jt_imageURLForState(button, UIControlState::Normal), std::nullopt);
    ASSERT_TRUE(waitFor([&] { return reports.size() == 2; }));
    for (const auto& r : reports.list()) {
        EXPECT_TRUE(r.onMain);
        EXPECT_TRUE(r.image);
    }
    EXPECT_EQ(firstPixel(button->imageForState(UIControlState::Highlighted)), 0xFFFF0000u);
    EXPECT_EQ(firstPixel(button->imageForState(UIControlState::Selected)), 0xFFFF0000u);

    // Separate from the first reports, so the two earlier completions do not count toward this
    // wait.
    FacadeReports background;
    jt_setBackgroundImageWithURL(button, server.url("/blue.png"), UIControlState::Normal,
                                 background.completion());
    ASSERT_TRUE(waitFor([&] { return background.size() == 1; }));
    EXPECT_EQ(firstPixel(button->backgroundImageForState(UIControlState::Normal)), 0xFF0000FFu);

    FacadeReports cancelled;
    jt_setImageWithURL(button, url("/gate.png"), UIControlState::Normal, cancelled.completion());
    // Cancelling waits until the request has reached the server, so it interrupts a load that is
    // really under way and not one that has yet to start.
    ASSERT_TRUE(waitFor([&] { return gate.arrived() == 1; }));
    jt_cancelImageLoadForState(button, UIControlState::Normal);
    // A cancelled load still calls its completion once, with neither an image nor an error, so
    // callers must not take a missing error for success.
    ASSERT_TRUE(waitFor([&] { return cancelled.size() == 1; }));
    EXPECT_FALSE(cancelled.list()[0].image);
    EXPECT_FALSE(cancelled.list()[0].error);
}

}  // namespace
}  // namespace webimage_test
