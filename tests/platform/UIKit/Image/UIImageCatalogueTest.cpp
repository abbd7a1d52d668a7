// The drawn images of the app's catalogue: every name the screens use
// resolves at the screen scales to a picture of its size, a bubble stretches
// cleanly, code asks for no name that nothing makes, and the whole set as
// one sheet against its golden.
#include "UIKit/Image/UIImageCatalogue.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sstream>

#include "Testing/Golden/GoldenImage.h"
#include "Testing/Harness.h"
#include "UIKit/Graphics/UIGraphics.h"
#include "UIKit/Image/UIImage.h"
#include "UIKit/Text/NSStringDrawing.h"
#include "UIKit/Text/UIFont.h"

namespace {

namespace fs = std::filesystem;

// The images the screens name and the size in points each is made at.
struct Expected {
    // Spelt exactly as the catalogue spells it, odd spellings included, because the first test
    // compares the two sets of names.
    const char* name;
    // In points, so the pixel size follows the screen scale: 25 points are 50 pixels at scale 2
    // and 75 at scale 3.
    CGFloat width, height;
};
// Compared with the catalogue in both directions, so an image added to, renamed in or dropped from
// the catalogue needs the same change here. The order of the rows does not matter.
constexpr Expected kExpected[] = {
    {"-return", 24, 24},
    {"-returnbai", 24, 24},
    {"icon_left_return", 24, 24},
    {"tabbar_Chat_Normal", 25, 25},
    {"tabbar_Chat_Selected", 25, 25},
    {"tabbar_Friend_normal", 25, 25},
    {"tabbar_Friend_Selected", 25, 25},
    {"tabbar_Group_Normal", 25, 25},
    {"tabbar_Group_Selected", 25, 25},
    {"icon_tabbar_applets_no", 25, 25},
    {"icon_tabbar_applets_sl", 25, 25},
    {"tabbar_Me_Normal", 25, 25},
    {"tabbar_Me_Selected", 25, 25},
    {"icon_head_avatar", 85, 85},
    {"icon_close_eye", 20, 20},
    {"icon_open_eye", 20, 20},
    {"icon_Me_close", 16, 16},
    {"iocn_friend_more", 24, 24},
    {"nav_add_buttonicon", 24, 24},
    {"icon_add_groups", 24, 24},
    {"iocn_group", 20, 20},
    {"icon_add_friends", 20, 20},
    {"iocn_scanning", 20, 20},
    {"chatpicture", 30, 30},
    {"chatCard", 30, 30},
    {"chatredenvelopes", 30, 30},
    {"chattransfer", 30, 30},
    {"hongbao", 40, 40},
    {"hongbao2", 40, 40},
    {"transfer-ico", 40, 40},
    {"confirm-ico", 40, 40},
    {"message_send_failed", 20, 20},
    {"miandarao", 11, 11},
    {"message_sender_background_normal", 52, 48},
    {"message_sender_background_highlight", 52, 48},
    {"message_receiver_background_normal", 52, 48},
    {"message_receiver_background_highlight", 52, 48},
    {"message_voice_sender_normal", 20, 20},
    {"message_voice_sender_playing_1", 20, 20},
    {"message_voice_sender_playing_2", 20, 20},
    {"message_voice_sender_playing_3", 20, 20},
    {"message_voice_receiver_normal", 20, 20},
    {"message_voice_receiver_playing_1", 20, 20},
    {"message_voice_receiver_playing_2", 20, 20},
    {"message_voice_receiver_playing_3", 20, 20},
    {"bofangqi-0", 39, 39},
    {"picture", 100, 100},
    {"scanning", 20, 20},
    {"chatexpression", 28, 28},
    {"jianpan", 28, 28},
    {"chatmore", 28, 28},
    {"yuyinanniu", 28, 28},
    {"expression22", 24, 24},
    {"xin22", 24, 24},
    {"tuige22", 24, 24},
    {"EmoticonAddButton", 60, 60},
    {"yuyin", 55, 55},
    {"RecordingSignal001", 38, 75},
    {"RecordingSignal002", 38, 75},
    {"RecordingSignal003", 38, 75},
    {"RecordingSignal004", 38, 75},
    {"RecordingSignal005", 38, 75},
    {"RecordingSignal006", 38, 75},
    {"RecordingSignal007", 38, 75},
    {"RecordingSignal008", 38, 75},
    {"Xkey", 16, 16},
    {"icon_pause", 30, 30},
    {"icon_pause_hl", 30, 30},
    {"播放器_进度条按钮", 18, 18},
    {"icon_adds_friends", 36, 36},
    {"icon_baioq_friends", 36, 36},
    {"icon_niote_group", 36, 36},
    {"icon_addGroup_head", 40, 40},
    {"icon_Me_entrance", 12, 12},
    {"iconfont-platform", 12, 12},
    {"icon_group_adds", 50, 50},
    {"icon_group_deleta", 50, 50},
    {"icon_bu_close", 16, 16},
    {"icon_bu_selected", 22, 22},
    {"icon_bu_noSelected", 22, 22},
    {"icon_noEid_Friend", 22, 22},
    {"icon_add_tagim", 13, 13},
    {"icon_friend_search", 14, 14},
    {"add_add_group", 16, 16},
    {"red-top", 300, 328},
    {"red-bottom", 300, 151},
    {"imagemiddleI", 300, 44},
    {"imageOpen", 95, 95},
    {"xclosn", 20, 20},
    {"crown-1", 16, 16},
    {"confirmzz", 57, 57},
    {"confirmedzz", 57, 57},
    {"returnzz", 57, 57},
    {"icon_Me_MoreSetting", 20, 20},
    {"icon_clear_image", 20, 20},
    {"icon_applets_mainIm", 355, 100},
};

// Premultiplied ARGB of one pixel.
uint32_t pixelAt(const CGImageRef& image, size_t x, size_t y) {
    // Rows lie one after another with no padding, so the index is y times the width plus x.
    // Nothing checks the range: x and y must lie inside the image.
    return image->argb32()[y * image->width() + x];
}
// Alpha is the top byte, so 0xFF000000 gives 255. The result is an int so that it compares with
// plain literals in the expectations.
int alphaOf(uint32_t argb) {
    return static_cast<int>(argb >> 24);
}

// Points the resource lookup at the source tree's resources for the length of one test and puts
// the process-wide state back afterwards, so that the tests can run in any order.
class UIImageCatalogueTest : public ::testing::Test {
  protected:
    UIImageCatalogueTest() {
        // The old value is copied into a string before setenv runs, because the pointer from
        // getenv may no longer be valid once the variable changes.
        if (const char* old = std::getenv("PHONECLIENT_RESOURCES")) savedResources_ = old;
        ::setenv("PHONECLIENT_RESOURCES", PC_RESOURCE_DIR, 1);
    }
    ~UIImageCatalogueTest() override {
        // The screen scale is global and outlives the fixture. The first test leaves it at 3,
        // while later ones count on 2.
        platform::detail::setImageContextScreenScale(2);
        // An empty optional means the variable was not set at all, so it is removed again rather
        // than set to an empty text.
        if (savedResources_) {
            ::setenv("PHONECLIENT_RESOURCES", savedResources_->c_str(), 1);
        } else {
            ::unsetenv("PHONECLIENT_RESOURCES");
        }
    }

    // Reads the recipes straight from the file, past the image code, so a test can look at fields
    // the drawing API does not give out. A missing or malformed file makes parse throw, which
    // fails the test.
    static nlohmann::json catalogue() {
        std::ifstream in(fs::path(PC_RESOURCE_DIR) / "images" / "catalogue.json");
        return nlohmann::json::parse(in);
    }

    // As a member it is built before the constructor's body and destroyed after the destructor's,
    // so it is alive whenever the environment is changed or restored.
    platform::testing::Harness harness_;
    std::optional<std::string> savedResources_;
};

// Checks the names first and then, for both scales, the size, the amount of ink and the reuse of
// every picture in the table.
TEST_F(UIImageCatalogueTest, EveryNameResolvesAtTheScreenScalesToAPictureOfItsSize) {
    std::set<std::string> expected;
    for (const Expected& e : kExpected) expected.insert(e.name);
    const auto names = platform::uikit::drawnImageNames();
    // Both sides are sets, so this finds a name missing on either side but pays no heed to order
    // or repeats.
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), expected)
        << "the catalogue and this table name different images";

    for (const int scale : {2, 3}) {
        // Has to come before the lookups below, since imageNamed takes the scale from this global
        // and not from an argument.
        platform::detail::setImageContextScreenScale(scale);
        for (const Expected& e : kExpected) {
            SCOPED_TRACE(std::string(e.name) + " @" + std::to_string(scale) + "x");
            const UIImageRef image = UIImage::imageNamed(e.name);
            ASSERT_NE(image, nullptr);
            EXPECT_EQ(image->scale(), scale);
            EXPECT_EQ(image->size().width, e.width);
            EXPECT_EQ(image->size().height, e.height);
            ASSERT_NE(image->CGImage(), nullptr);
            // The sizes in the table are whole points, so the cast loses nothing:
            // RecordingSignal001 at scale 3 must be 114 by 225 pixels.
            EXPECT_EQ(image->CGImage()->width(), static_cast<size_t>(e.width * scale));
            EXPECT_EQ(image->CGImage()->height(), static_cast<size_t>(e.height * scale));
            // Counts pixels with any alpha at all. A 20 point icon at scale 2 has 1600 pixels, so
            // more than 32 of them must be inked.
            size_t inked = 0;
            for (uint32_t p : image->CGImage()->argb32()) inked += alphaOf(p) > 0;
            // Something is drawn, more than a speck.
            EXPECT_GT(inked, image->CGImage()->argb32().size() / 50);
            // Drawn once per scale.
            EXPECT_EQ(platform::uikit::drawnImage(e.name, scale),
                      platform::uikit::drawnImage(e.name, scale));
        }
    }
    // A name that resolves must not be noted as a miss on the way, at either scale.
    EXPECT_TRUE(platform::testing::imageNamedMisses().empty());
}

// A misspelt ligature name shapes to several glyphs instead of one icon:
// every glyph of the catalogue is one em wide in the icon font.
TEST_F(UIImageCatalogueTest, EveryGlyphIsOneIconOfTheIconFont) {
    // At 24 points one em is 24 points wide, which makes the measured width below a direct count
    // of ems.
    auto font = UIFont::fontWithName("Material Icons", 24);
    // Has to stop the test here, because the font is dereferenced in the loop.
    ASSERT_TRUE(font) << "the icon font is not installed; run the set-up script";
    const nlohmann::json all = catalogue();
    for (const auto& [name, recipe] : all.items()) {
        // Recipes with no glyph entry do not use the icon font and have nothing to measure.
        if (!recipe.contains("glyph")) continue;
        SCOPED_TRACE(name);
        const std::string glyph = recipe["glyph"].get<std::string>();
        const CGSize s = sizeWithAttributes(glyph, {{NSFontAttributeName, *font}});
        // Half a point allows for rounding in the text measurement. A name that fell apart into
        // two glyphs of one em each would measure 48 and fail clearly.
        EXPECT_NEAR(s.width, 24, 0.5) << glyph;
    }
}

TEST_F(UIImageCatalogueTest, NamesWithAnExtensionAndUnknownNames) {
    // "-return.png" asks for the drawn "-return".
    // The same drawn picture, named as it was asked for.
    auto withExtension = UIImage::imageNamed("-return.png");
    ASSERT_TRUE(withExtension);
    // The scale of 2 here has to agree with the screen scale in force, or the two lookups would
    // give different pictures.
    EXPECT_EQ(withExtension->CGImage(), platform::uikit::drawnImage("-return", 2)->CGImage());
    EXPECT_EQ(withExtension->name(), "-return.png");
    // A picture file still wins over nothing: the files of the resources.
    EXPECT_NE(UIImage::imageNamed("network_error.png"), nullptr);

    // Asked twice on purpose: the list of misses checked below must hold the name once, not once
    // per request.
    EXPECT_EQ(UIImage::imageNamed("no_such_image"), nullptr);
    EXPECT_EQ(UIImage::imageNamed("no_such_image"), nullptr);
    EXPECT_EQ(platform::testing::imageNamedMisses(), std::vector<std::string>{"no_such_image"});
    // An unknown name has no size at all, which a caller can tell apart from a size of zero.
    EXPECT_EQ(platform::uikit::drawnImageSize("no_such_image"), std::nullopt);
}

// Every literal name the code hands to imageNamed, or to the tab bar's
// builder, is a picture file or a drawn image.
TEST_F(UIImageCatalogueTest, CodeAsksForNoNameThatNothingMakes) {
    // emplace keeps the entry already there, so a name used in several files is reported with the
    // file that was scanned first.
    std::map<std::string, std::string> asked;  // name → first file asking
    // The string literals among the arguments of each call.
    auto scan = [&](const std::string& source, const std::string& call, const std::string& file) {
        // A plain text search, not a parser. It moves on by one character after each hit, so a
        // call nested in the arguments of another is found as well.
        for (size_t at = source.find(call + "("); at != std::string::npos;
             at = source.find(call + "(", at + 1)) {
            // The arguments are taken to run to the next semicolon or opening brace, so that
            // literals inside nested brackets are included. If neither follows, end is npos and
            // substr stops at the end of the text.
            const size_t end = source.find_first_of(";{", at);
            const std::string arguments = source.substr(at, end - at);
            for (size_t q = arguments.find('"'); q != std::string::npos;) {
                const size_t close = arguments.find('"', q + 1);
                // A quote with no partner ends the search, for instance when the cut above fell
                // inside a literal.
                if (close == std::string::npos) break;
                const std::string name = arguments.substr(q + 1, close - q - 1);
                // The tab builder's titles are text, not names.
                if (!name.empty() && static_cast<unsigned char>(name[0]) < 0x80)
                    asked.emplace(name, file);
                // Goes on behind the closing quote, so that it is not taken for the start of the
                // next literal. In ("a", "b") this yields a and b, and not the comma between them.
                q = arguments.find('"', close + 1);
            }
        }
    };
    for (const char* top :
         {"platform", "Vessa", "app", "ui", "Component", "PhoneClient", "modules"}) {
        const fs::path dir = fs::path(PC_SOURCE_DIR) / top;
        // Not every folder has to exist. Without this check the recursive iterator would throw on
        // a missing one.
        if (!fs::exists(dir)) continue;
        for (const auto& entry : fs::recursive_directory_iterator(dir)) {
            const auto ext = entry.path().extension();
            if (ext != ".cpp" && ext != ".h") continue;
            std::ifstream in(entry.path());
            std::stringstream text;
            text << in.rdbuf();
            for (const char* call : {"imageNamed", "addChildVc"})
                scan(text.str(), call, entry.path().string());
        }
    }
    // With a wrong source folder nothing would be scanned and the loop below would pass without
    // testing a thing.
    ASSERT_FALSE(asked.empty());
    for (const auto& [name, file] : asked) {
        EXPECT_NE(UIImage::imageNamed(name), nullptr) << "\"" << name << "\" asked for in " << file;
    }
    // One name known to be in the code, as proof that the scan really picks literals out of calls.
    EXPECT_TRUE(asked.count("icon_left_return"));
}

// Cap insets as the chat cells give them: the stretched corners and tail
// are the unstretched ones, and the stretched middle is one flat colour.
TEST_F(UIImageCatalogueTest, StretchedBubblesKeepTheirCornersAndTail) {
    struct Case {
        const char* name;
        UIEdgeInsets insets;
        // Which side the tail is on. It picks the edge columns that must be inked or clear further
        // down.
        bool tailRight;
    };
    // Insets go top, left, bottom, right. Of the 52 by 48 points, the sender's caps leave a middle
    // of 6 by 2 points to stretch, the receiver's one of 12 by 2.
    for (const Case& c : {Case{"message_sender_background_normal", {30, 16, 16, 30}, true},
                          Case{"message_receiver_background_normal", {30, 16, 16, 24}, false}}) {
        SCOPED_TRACE(c.name);
        const UIImageRef bubble = UIImage::imageNamed(c.name);
        ASSERT_NE(bubble, nullptr);
        const UIImageRef stretchable =
            bubble->resizableImageWithCapInsets(c.insets, UIImageResizingMode::Stretch);
        // The scale equals that of the bubble, so cap pixels map one to one. The target is 460 by
        // 240 pixels, larger than the source both ways, so the middle has to stretch in both
        // directions.
        constexpr int kScale = 2, kW = 230, kH = 120;
        // Not opaque, because the checks on clear corners need a ground with alpha 0.
        UIGraphicsBeginImageContextWithOptions(CGSizeMake(kW, kH), false, kScale);
        stretchable->drawInRect(CGRectMake(0, 0, kW, kH));
        // Has to be read before the context ends, as it comes from the current one.
        const CGImageRef out = UIGraphicsGetImageFromCurrentImageContext();
        UIGraphicsEndImageContext();
        ASSERT_NE(out, nullptr);
        const CGImageRef in = bubble->CGImage();
        const size_t inW = in->width(), inH = in->height(), outW = out->width(),
                     outH = out->height();

        // The four corners, pixel for pixel, as big as their caps.
        const size_t top = 30 * kScale, bottom = 16 * kScale,
                     left = static_cast<size_t>(c.insets.left) * kScale,
                     right = static_cast<size_t>(c.insets.right) * kScale;
        // Differences are counted and checked once, so a broken corner gives one failure with a
        // number and not thousands of lines.
        size_t off = 0;
        for (size_t y = 0; y < top; ++y) {
            for (size_t x = 0; x < left; ++x) off += pixelAt(in, x, y) != pixelAt(out, x, y);
            // The right caps are matched by distance from the right edge, because the two images
            // differ in width: x = 0 compares column 103 of the source with column 459 of the
            // result.
            for (size_t x = 0; x < right; ++x)
                off += pixelAt(in, inW - 1 - x, y) != pixelAt(out, outW - 1 - x, y);
        }
        // Bottom rows are counted upwards from the last row of each image for the same reason.
        for (size_t y = 0; y < bottom; ++y) {
            for (size_t x = 0; x < left; ++x)
                off += pixelAt(in, x, inH - 1 - y) != pixelAt(out, x, outH - 1 - y);
            for (size_t x = 0; x < right; ++x)
                off += pixelAt(in, inW - 1 - x, inH - 1 - y) !=
                       pixelAt(out, outW - 1 - x, outH - 1 - y);
        }
        EXPECT_EQ(off, 0u);

        // Rounded corners are clear; the tail reaches the edge on its side
        // near the top and nothing else does on that side.
        EXPECT_EQ(alphaOf(pixelAt(out, 0, 0)), 0);
        EXPECT_EQ(alphaOf(pixelAt(out, outW - 1, outH - 1)), 0);
        // One pixel in from the edge, which keeps clear of a softened outermost column: 458 for
        // the sender, 1 for the receiver.
        const size_t tailX = c.tailRight ? outW - 2 : 1;
        // 19 points down lies inside the top cap of 30, so the tail is not stretched. Above 200
        // rather than 255 leaves room for smoothing at its tip.
        EXPECT_GT(alphaOf(pixelAt(out, tailX, 19 * kScale)), 200);
        // Below the top cap the body stops short of the edge on the tail's side, so this column is
        // clear here and at half height.
        EXPECT_EQ(alphaOf(pixelAt(out, tailX, 40 * kScale)), 0);
        EXPECT_EQ(alphaOf(pixelAt(out, tailX, outH / 2)), 0);
        // On the other side the body itself reaches the edge and must be solid there.
        EXPECT_EQ(alphaOf(pixelAt(out, c.tailRight ? 1 : outW - 2, outH / 2)), 255);

        // The stretched middle: one colour along a row and down a column.
        const uint32_t centre = pixelAt(out, outW / 2, outH / 2);
        EXPECT_EQ(alphaOf(centre), 255);
        // From 16 up to 436 of the 460 columns. The run starts and ends inside the caps, so a seam
        // where cap and middle meet would show up too.
        for (size_t x = 8 * kScale; x < outW - 12 * kScale; ++x)
            ASSERT_EQ(pixelAt(out, x, outH / 2), centre) << "x " << x;
        for (size_t y = 4 * kScale; y < outH - 4 * kScale; ++y)
            ASSERT_EQ(pixelAt(out, outW / 2, y), centre) << "y " << y;
    }
}

// Every image of the catalogue at scale 2 on one sheet, named, in the
// catalogue's order: for people to look at (test-output/artwork_sheet.png)
// and as a golden.
TEST_F(UIImageCatalogueTest, SheetOfEveryImage) {
    // Draws the sheet, writes it out as a PNG for viewing and then compares the same pixels with
    // the golden.
    const auto names = platform::uikit::drawnImageNames();
    // Each picture twice, on a light and on a dark ground, so that white
    // and dark pictures both show; its name below.
    constexpr CGFloat kTile = 72, kCellW = 2 * kTile + 8, kCellH = kTile + 22;
    constexpr int kColumns = 6;
    // Rounds up so that a part-filled last row gets its space: 13 names need 3 rows.
    const int rows = static_cast<int>((names.size() + kColumns - 1) / kColumns);
    // A cell is 152 by 94 points, so the sheet is 912 points or 1824 pixels wide whatever the
    // number of names. Only its height grows.
    const CGSize sheet = CGSizeMake(kCellW * kColumns, kCellH * rows);
    UIGraphicsBeginImageContextWithOptions(sheet, true, 2);
    const CGContextRef context = UIGraphicsGetCurrentContext();
    ASSERT_NE(context, nullptr);
    const auto label = UIFont::systemFontOfSize(9);
    for (size_t i = 0; i < names.size(); ++i) {
        const CGFloat x = kCellW * static_cast<CGFloat>(i % kColumns) + 4;
        const CGFloat y = kCellH * static_cast<CGFloat>(i / kColumns) + 2;
        const UIImageRef image = UIImage::imageNamed(names[i]);
        ASSERT_NE(image, nullptr) << names[i];
        CGSize s = image->size();
        // The 1.0 keeps small pictures from being enlarged. Larger ones shrink to fit 64 points
        // with their proportions kept: 355 by 100 becomes 64 by about 18.
        const CGFloat fit = std::min({1.0, (kTile - 8) / s.width, (kTile - 8) / s.height});
        s = CGSizeMake(s.width * fit, s.height * fit);
        // The tiles stand side by side, light first, with the picture centred in each.
        for (int ground = 0; ground < 2; ++ground) {
            const CGFloat gx = x + ground * kTile;
            context->withCairo([&](cairo_t* cr) {
                cairo_rectangle(cr, gx, y, kTile, kTile);
                if (ground == 0) {
                    cairo_set_source_rgb(cr, 0.96, 0.96, 0.97);
                } else {
                    cairo_set_source_rgb(cr, 0.17, 0.18, 0.25);
                }
                cairo_fill(cr);
            });
            image->drawInRect(CGRectMake(gx + (kTile - s.width) / 2, y + (kTile - s.height) / 2,
                                         s.width, s.height));
        }
        context->withCairo([&](cairo_t* cr) {
            // The name gets a strip 144 points wide and 18 high beneath both tiles.
            drawInRect(names[i], cr, CGRectMake(x, y + kTile + 2, 2 * kTile, kCellH - kTile - 4),
                       {{NSFontAttributeName, label},
                        {NSForegroundColorAttributeName, UIColor::whiteColor()}});
        });
    }
    const CGImageRef pixels = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    ASSERT_NE(pixels, nullptr);

    // A copy of our own, since cairo wants writable memory and does not copy it. It has to outlive
    // the surface made from it.
    std::vector<uint32_t> argb = pixels->argb32();
    const int w = static_cast<int>(pixels->width()), h = static_cast<int>(pixels->height());
    cairo_surface_t* surface = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(argb.data()), CAIRO_FORMAT_ARGB32, w, h, w * 4);
    // Written before the comparison, so that the sheet is there to look at when the golden does
    // not match.
    cairo_surface_write_to_png(surface,
                               platform::testing::testOutputPath("artwork_sheet.png").c_str());
    const auto result = platform::testing::compareWithGolden(
        surface, platform::testing::goldenPath("artwork/sheet.png"));
    // Released before the outcome is examined, because GTEST_SKIP returns from the test at once.
    cairo_surface_destroy(surface);
    using Outcome = platform::testing::GoldenResult::Outcome;
    // In neither case was the picture judged against an existing golden, so the test is reported
    // as skipped and not as passed.
    if (result.outcome == Outcome::Skipped || result.outcome == Outcome::Updated)
        GTEST_SKIP() << result.message;
    EXPECT_EQ(result.outcome, Outcome::Matched) << result.message;
}

}  // namespace
