// The golden-image comparison on tiny surfaces: what passes, what is
// tolerated, and what a failure leaves behind for a person to look at.
#include "Testing/Golden/GoldenImage.h"

#include <filesystem>
#include <functional>

#include "Render/Snapshot.h"
#include "Testing/Harness.h"

namespace {

namespace fs = std::filesystem;
using platform::testing::compareWithGolden;
using platform::testing::GoldenOptions;
using Outcome = platform::testing::GoldenResult::Outcome;

constexpr int kSide = 20;  // 400 pixels: 0.5% of them is 2

// Owns one cairo surface and destroys it at the end, so pass it by reference.
struct Surface {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kSide, kSide);
    Surface() = default;
    // This initializer replaces the default one, so no blank surface is made first. A failed load
    // gives a surface with an error status, not null, so check the status before reading pixels.
    explicit Surface(const std::string& png)
        : s(cairo_image_surface_create_from_png(png.c_str())) {}
    ~Surface() { cairo_surface_destroy(s); }
    // The stride is in bytes, so the row offset is added before the cast to 32-bit pixels. The
    // flush lets cairo finish its drawing before direct access. After writing through the
    // reference, the caller must call cairo_surface_mark_dirty. Both coordinates must be inside
    // the surface.
    uint32_t& at(int x, int y) {
        cairo_surface_flush(s);
        return reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s) +
                                           y * cairo_image_surface_get_stride(s))[x];
    }
    void fill(uint32_t argb) {
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) at(x, y) = argb;
        cairo_surface_mark_dirty(s);
    }
};

class GoldenImageTest : public ::testing::Test {
  protected:
    // Failure pictures go inside the harness's home, which is removed with it. The golden file is
    // written anew for each test.
    GoldenImageTest() {
        ::setenv("PC_TEST_OUTPUT_DIR", (harness.home() + "/out").c_str(), 1);
        golden.fill(0xff336699u);
        EXPECT_TRUE(platform::render::writePNG(golden.s, goldenFile));
    }
    // Sets both fields outright, so the comparisons do not hang on the defaults of GoldenOptions.
    static GoldenOptions options() {
        GoldenOptions o;
        o.needsPinnedFonts = false;
        o.update = false;
        return o;
    }

    // Must come first: goldenFile and the constructor body both call home() on it.
    platform::testing::Harness harness;
    Surface golden;
    const std::string goldenFile = harness.home() + "/tile.png";
};

TEST_F(GoldenImageTest, ToleratesSmallDeltasOnFewPixels) {
    struct Case {
        const char* name;
        std::function<void(Surface&)> change;
        Outcome outcome;
        size_t differing;
    };
    // Two limits are tested from both sides. Red going from 0x33 to 0x3b is a step of 8 and is not
    // counted; 0x33 to 0x3c is 9, so all 400 pixels count. Of the counted pixels, 2 of 400 still
    // pass and 3 fail.
    const Case cases[] = {
        {"identical", [](Surface&) {}, Outcome::Matched, 0},
        {"every pixel off by 8", [](Surface& s) { s.fill(0xff3b6e9du); }, Outcome::Matched, 0},
        {"two pixels off by more",
         [](Surface& s) {
             s.at(0, 0) = 0xffffffffu;
             s.at(19, 19) = 0xff000000u;
         },
         Outcome::Matched, 2},
        {"every pixel off by 9", [](Surface& s) { s.fill(0xff3c6fa2u); }, Outcome::Differs, 400},
        {"three pixels off by more",
         [](Surface& s) {
             for (int x = 0; x < 3; ++x) s.at(x, 5) = 0xffffffffu;
         },
         Outcome::Differs, 3},
        {"alpha differs",
         [](Surface& s) {
             for (int x = 0; x < 10; ++x) s.at(x, 0) = 0x00000000u;
         },
         Outcome::Differs, 10},
    };
    for (const auto& c : cases) {
        Surface actual;
        actual.fill(0xff336699u);
        c.change(actual);
        // Changes made through at() go around cairo, so it has to be told before the surface is
        // used again.
        cairo_surface_mark_dirty(actual.s);
        const auto r = compareWithGolden(actual.s, goldenFile, options());
        EXPECT_EQ(r.outcome, c.outcome) << c.name << ": " << r.message;
        // The count is reported even on a match: the case with two changed pixels passes with 2,
        // not 0.
        EXPECT_EQ(r.differing, c.differing) << c.name;
        EXPECT_EQ(r.total, size_t(kSide * kSide)) << c.name;
    }
}

TEST_F(GoldenImageTest, FailureWritesTheActualAndADifferencePicture) {
    Surface actual;
    actual.fill(0xff336699u);
    // Changes x from 0 to 4 in row 7. Five pixels are over the limit of 2, so the comparison fails
    // and writes its pictures.
    for (int x = 0; x < 5; ++x) actual.at(x, 7) = 0xffff00ffu;
    cairo_surface_mark_dirty(actual.s);
    const auto r = compareWithGolden(actual.s, goldenFile, options());
    ASSERT_EQ(r.outcome, Outcome::Differs);
    // Both names come from the golden's own: tile.png gives tile.actual.png and tile.diff.png in
    // the output folder.
    EXPECT_EQ(r.actualPath, harness.home() + "/out/tile.actual.png");
    EXPECT_EQ(r.diffPath, harness.home() + "/out/tile.diff.png");
    EXPECT_NE(r.message.find(r.diffPath), std::string::npos) << r.message;

    Surface written(r.actualPath);
    ASSERT_EQ(cairo_surface_status(written.s), CAIRO_STATUS_SUCCESS);
    EXPECT_EQ(written.at(2, 7), 0xffff00ffu);
    Surface diff(r.diffPath);
    ASSERT_EQ(cairo_surface_status(diff.s), CAIRO_STATUS_SUCCESS);
    // x = 4 is the last changed pixel and x = 5 the first unchanged one, so this pair catches a
    // picture that is shifted by one.
    EXPECT_EQ(diff.at(4, 7), 0xffff0000u) << "differing pixels are red";
    EXPECT_NE(diff.at(5, 7), 0xffff0000u);
    EXPECT_NE(diff.at(0, 0), 0xffff0000u);
}

TEST_F(GoldenImageTest, MissingOrMisSizedGoldenFailsAndUpdateRewrites) {
    Surface actual;
    actual.fill(0xff112233u);
    // Nothing has made the goldens folder yet, so the update further down has to create it as well
    // as the file.
    const std::string missing = harness.home() + "/goldens/new.png";
    auto r = compareWithGolden(actual.s, missing, options());
    EXPECT_EQ(r.outcome, Outcome::Differs);
    EXPECT_NE(r.message.find("--update-goldens"), std::string::npos) << r.message;
    EXPECT_TRUE(fs::exists(r.actualPath));

    // Made by hand because Surface has a fixed size. One extra column gives the 21x20 looked for
    // in the message.
    cairo_surface_t* wide = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kSide + 1, kSide);
    r = compareWithGolden(wide, goldenFile, options());
    cairo_surface_destroy(wide);
    EXPECT_EQ(r.outcome, Outcome::Differs);
    EXPECT_NE(r.message.find("21x20"), std::string::npos) << r.message;

    GoldenOptions update = options();
    update.update = true;
    r = compareWithGolden(actual.s, missing, update);
    EXPECT_EQ(r.outcome, Outcome::Updated) << r.message;
    // Comparing again without update shows that the file was really written with these pixels.
    EXPECT_EQ(compareWithGolden(actual.s, missing, options()).outcome, Outcome::Matched);

    ::setenv("PC_UPDATE_GOLDENS", "1", 1);
    EXPECT_TRUE(platform::testing::updateGoldensRequested());
    ::setenv("PC_UPDATE_GOLDENS", "0", 1);
    // The value counts, not just its presence, and it is read again on each call: "0" turns off
    // what "1" had turned on.
    EXPECT_FALSE(platform::testing::updateGoldensRequested());
}

}  // namespace
