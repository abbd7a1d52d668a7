/*
 * Decides whether a rendered cairo surface matches a stored PNG. A comparison runs as a chain of
 * early exits: fonts, a usable surface, rewrite mode, golden loaded, equal sizes, then a count of
 * differing pixels held against a tolerance. The result starts as Differs, so an exit that sets
 * just a message is a failure. The path helpers find the golden and the output folder, and the
 * same per-pixel test drives both the count and the difference picture.
 */
#include "Testing/Golden/GoldenImage.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "CoreText/TextLayout.h"
#include "Render/Snapshot.h"

namespace platform::testing {
namespace {

namespace fs = std::filesystem;

// Owns one reference to a cairo surface and drops it on destruction. Copying is off because two
// owners of one reference would release it twice.
struct Surface {
    cairo_surface_t* s = nullptr;
    explicit Surface(cairo_surface_t* surface) : s(surface) {}
    ~Surface() {
        if (s) cairo_surface_destroy(s);
    }
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;
    bool ok() const { return s && cairo_surface_status(s) == CAIRO_STATUS_SUCCESS; }
    int width() const { return cairo_image_surface_get_width(s); }
    int height() const { return cairo_image_surface_get_height(s); }
    // The stride is in bytes and may exceed width * 4, so the row offset is added to the byte
    // pointer before the cast to pixels.
    const uint32_t* row(int y) const {
        return reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(s) +
                                                 size_t(y) * cairo_image_surface_get_stride(s));
    }
};

// Both surfaces hold ARGB32 (a PNG read back may come as RGB24: its alpha
// byte is then undefined, and counts as opaque).
uint32_t pixelAt(const Surface& surface, int x, int y) {
    const uint32_t p = surface.row(y)[x];
    return cairo_image_surface_get_format(surface.s) == CAIRO_FORMAT_RGB24 ? (p | 0xff000000u) : p;
}

// Compares the four 8-bit channels, alpha included, one by one. The bound is inclusive: with delta
// 8, 100 against 108 passes and 100 against 109 differs.
bool differs(uint32_t a, uint32_t b, int delta) {
    for (int shift = 0; shift < 32; shift += 8)
        if (std::abs(int((a >> shift) & 0xff) - int((b >> shift) & 0xff)) > delta) return true;
    return false;
}

// Red where the pictures differ, a faded grey of the golden elsewhere.
bool writeDiff(const Surface& actual, const Surface& golden, int delta, const std::string& path) {
    // Takes its size from the actual picture alone, so the caller must have checked that the
    // golden's size is the same.
    const int w = actual.width(), h = actual.height();
    Surface diff(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h));
    if (!diff.ok()) return false;
    cairo_surface_flush(diff.s);
    unsigned char* data = cairo_image_surface_get_data(diff.s);
    const int stride = cairo_image_surface_get_stride(diff.s);
    for (int y = 0; y < h; ++y) {
        auto* out = reinterpret_cast<uint32_t*>(data + size_t(y) * stride);
        for (int x = 0; x < w; ++x) {
            const uint32_t g = pixelAt(golden, x, y);
            if (differs(pixelAt(actual, x, y), g, delta)) {
                out[x] = 0xffff0000u;
                continue;
            }
            const uint32_t luma =
                (((g >> 16) & 0xff) * 3 + ((g >> 8) & 0xff) * 6 + (g & 0xff)) / 10;
            // Squeezes the grey into 200..255, so black becomes 200 and white stays 255. The
            // golden remains faintly visible and the red marks stand out.
            const uint32_t faded = 200 + luma * 55 / 255;
            out[x] = 0xff000000u | faded << 16 | faded << 8 | faded;
        }
    }
    // The pixels were written behind cairo's back; it must be told before the surface is used
    // again.
    cairo_surface_mark_dirty(diff.s);
    return render::writePNG(diff.s, path);
}

std::string stem(const std::string& goldenFile) {
    return fs::path(goldenFile).stem().string();
}

}  // namespace

// Lays out a Chinese character, a Latin letter and an emoji, then looks at which families the
// layout really used. Both pinned families must appear.
bool pinnedFontsPresent() {
    TextLayout layout("中A😀", NSAttributes{});
    const auto families = fontFamiliesUsed(layout);
    return std::find(families.begin(), families.end(), "Noto Sans CJK SC") != families.end() &&
           std::find(families.begin(), families.end(), "Noto Color Emoji") != families.end();
}

std::string repositoryRoot() {
    // Climbs three folders from this source file's compile-time path, so moving the file to
    // another depth means changing the "../../..".
    return (fs::path(__FILE__).parent_path() / "../../..").lexically_normal().string();
}

std::string goldenPath(const std::string& name) {
    return (fs::path(repositoryRoot()) / "tests/golden" / name).string();
}

std::string testOutputPath(const std::string& file) {
    const char* dir = std::getenv("PC_TEST_OUTPUT_DIR");
    // An empty variable counts as unset.
    const fs::path base = dir && *dir ? fs::path(dir) : fs::current_path() / "test-output";
    fs::create_directories(base);
    return (base / file).string();
}

bool updateGoldensRequested() {
    if (const char* env = std::getenv("PC_UPDATE_GOLDENS"); env && std::string(env) == "1")
        return true;
    // The arguments as the program got them: gtest_main hides argv.
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    // The kernel separates the arguments with NUL bytes, hence the binary read and the '\0'
    // delimiter below. If the file can't be opened the text is empty and the answer is false.
    const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::istringstream args(all);
    for (std::string arg; std::getline(args, arg, '\0');)
        if (arg == "--update-goldens") return true;
    return false;
}

GoldenResult compareWithGolden(cairo_surface_t* actual, const std::string& goldenFile,
                               const GoldenOptions& options) {
    GoldenResult r;
    using Outcome = GoldenResult::Outcome;
    // Comes before the update branch, so a golden that needs the pinned fonts is not rewritten
    // with substitute ones.
    if (options.needsPinnedFonts && !pinnedFontsPresent()) {
        r.outcome = Outcome::Skipped;
        r.message = kFontsMissing;
        return r;
    }
    if (!actual || cairo_surface_status(actual) != CAIRO_STATUS_SUCCESS) {
        r.message = "nothing was rendered to compare with " + goldenFile;
        return r;
    }
    // Finishes pending drawing, since the pixels are read straight from memory later.
    cairo_surface_flush(actual);
    if (options.update) {
        fs::create_directories(fs::path(goldenFile).parent_path());
        if (!render::writePNG(actual, goldenFile)) {
            r.message = "could not rewrite the golden " + goldenFile;
            return r;
        }
        r.outcome = Outcome::Updated;
        r.message = "golden rewritten: " + goldenFile;
        return r;
    }

    // Takes a reference of its own for the wrapper to release; the caller's stays untouched.
    const Surface got(cairo_surface_reference(actual));
    const std::string name = stem(goldenFile);
    // Clears the path when the write fails, so the result names no picture that wasn't saved.
    auto keepActual = [&] {
        r.actualPath = testOutputPath(name + ".actual.png");
        if (!render::writePNG(actual, r.actualPath)) r.actualPath.clear();
    };
    // Cairo reports a missing or unreadable file through the surface's status, not a null pointer,
    // which ok() checks.
    const Surface golden(cairo_image_surface_create_from_png(goldenFile.c_str()));
    if (!golden.ok()) {
        keepActual();
        r.message =
            "no golden at " + goldenFile +
            "; run with --update-goldens or PC_UPDATE_GOLDENS=1 (actual picture: " + r.actualPath +
            ")";
        return r;
    }
    // The pixel loops index both surfaces with one set of coordinates, so unequal sizes must end
    // here, with no difference picture.
    if (golden.width() != got.width() || golden.height() != got.height()) {
        keepActual();
        std::ostringstream m;
        m << "size " << got.width() << "x" << got.height() << " against the golden's "
          << golden.width() << "x" << golden.height() << " (" << goldenFile
          << "); actual picture: " << r.actualPath;
        r.message = m.str();
        return r;
    }
    r.total = size_t(got.width()) * size_t(got.height());
    for (int y = 0; y < got.height(); ++y)
        for (int x = 0; x < got.width(); ++x)
            if (differs(pixelAt(got, x, y), pixelAt(golden, x, y), options.channelDelta))
                ++r.differing;
    std::ostringstream m;
    m << r.differing << " of " << r.total << " pixels differ by more than " << options.channelDelta
      << " from " << goldenFile;
    // With the default 0.005, a 100x100 picture has 10000 pixels and may have 50 differing; 51
    // fail.
    if (double(r.differing) <= options.maxDifferingFraction * double(r.total)) {
        r.outcome = Outcome::Matched;
        r.message = m.str();
        return r;
    }
    keepActual();
    r.diffPath = testOutputPath(name + ".diff.png");
    if (!writeDiff(got, golden, options.channelDelta, r.diffPath)) r.diffPath.clear();
    m << "; actual picture: " << r.actualPath << ", differences: " << r.diffPath;
    r.message = m.str();
    return r;
}

}  // namespace platform::testing
