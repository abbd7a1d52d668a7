#pragma once
// Golden images for picture tests. A rendered surface is held against a
// PNG under tests/golden/ with a tolerance for the small differences
// anti-aliasing and font hinting make between machines: a channel may be
// off by 8, and up to 0.5% of the pixels may be off by more.
//
// With `--update-goldens` on the test's command line or PC_UPDATE_GOLDENS=1
// in its environment the golden is rewritten instead (the test is then
// skipped, saying so). A failing comparison leaves the actual picture and a
// difference picture (differing pixels red over a faded copy of the
// golden) in the test output folder for a person to look at. Pictures that
// hold text are compared only when the pinned fonts are installed: without
// them the test is skipped with a message saying what is missing, never
// passed.
//
//   PC_EXPECT_GOLDEN(surface, "render/sample_tree.png");
#include <cairo.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <string>

namespace platform::testing {

// Whether text finds the pinned faces (Noto Sans CJK SC, Noto Color
// Emoji). The text engine must see the repository's resources.
bool pinnedFontsPresent();
inline constexpr const char* kFontsMissing =
    "the pinned fonts (Noto Sans CJK SC, Noto Color Emoji) are not installed; run the set-up "
    "script";

// The repository's top folder, and a golden's path from its name under
// tests/golden/.
std::string repositoryRoot();
std::string goldenPath(const std::string& name);
// Where tests leave pictures for people: $PC_TEST_OUTPUT_DIR, else
// "test-output" under the working folder (the build folder under ctest).
// The folder is made.
std::string testOutputPath(const std::string& file);

// --update-goldens among the program's arguments, or PC_UPDATE_GOLDENS=1.
bool updateGoldensRequested();

struct GoldenOptions {
    int channelDelta = 8;
    double maxDifferingFraction = 0.005;
    // Skip (with kFontsMissing) unless the pinned fonts are present.
    bool needsPinnedFonts = true;
    // Rewrite instead of comparing; by default as updateGoldensRequested().
    bool update = updateGoldensRequested();
};

struct GoldenResult {
    enum class Outcome { Matched, Differs, Updated, Skipped };
    Outcome outcome = Outcome::Differs;
    std::string message;
    size_t differing = 0;
    size_t total = 0;
    // Written when the comparison fails; empty otherwise.
    std::string actualPath, diffPath;
};

// `goldenFile` is a full path (see goldenPath); the pictures of a failure
// are named after its file name.
GoldenResult compareWithGolden(cairo_surface_t* actual, const std::string& goldenFile,
                               const GoldenOptions& options = {});

}  // namespace platform::testing

// Inside a test body: skips when the golden was rewritten or the fonts are
// missing, fails (with where the pictures went) when the images differ.
#define PC_EXPECT_GOLDEN(surface, name)                                                       \
    do {                                                                                      \
        const auto pcGolden = ::platform::testing::compareWithGolden(                         \
            (surface), ::platform::testing::goldenPath(name));                                \
        using pcOutcome = ::platform::testing::GoldenResult::Outcome;                         \
        if (pcGolden.outcome == pcOutcome::Skipped || pcGolden.outcome == pcOutcome::Updated) \
            GTEST_SKIP() << pcGolden.message;                                                 \
        EXPECT_EQ(pcGolden.outcome, pcOutcome::Matched) << pcGolden.message;                  \
    } while (0)
