/*
 * Checks that saving an image writes a PNG into the video folder under Documents, readable by its
 * owner only and named by the local minute. Names depend on the time, so the tests run on the
 * harness's virtual clock and move it forward themselves. They also cover several saves within one
 * minute, the turn of the year and the cases where nothing can be written.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "Core/Clock.h"
#include "Foundation/NSData.h"
#include "tests/ui/Image/ImageTestSupport.h"
#include "ui/Image/UIImageSaving.h"

namespace {

using namespace imagetest;
namespace fs = std::filesystem;

class UIImageSavingTest : public ImageTest {
  protected:
    std::string videoFolder() const { return harness_.home() + "/Documents/video"; }

    // Moves the virtual wall clock forward to `seconds` since 1970.
    static void setNow(double seconds) {
        auto* clock = platform::virtualClock();
        ASSERT_NE(clock, nullptr);
        const double now = clock->wallSeconds();
        ASSERT_GE(seconds, now);
        // The clock is only moved forward, so callers must pass times in ascending order. Adding
        // 0.5 rounds to the nearest nanosecond instead of cutting off. A failed assertion above
        // leaves this helper only, and the calling test goes on.
        clock->advanceNs(int64_t((seconds - now) * 1e9 + 0.5));
    }

    static mode_t modeOf(const std::string& path) {
        struct stat st {};
        EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
        // The mask drops the file type and keeps the permission and special bits, so comparing
        // with 0600 also rules out any special bit.
        return st.st_mode & 07777;
    }
};

TEST_F(UIImageSavingTest, WritesAnOwnerOnlyPngNamedByTheMinuteIntoDocumentsVideo) {
    EXPECT_FALSE(fs::exists(videoFolder()));
    const auto path = saveImage(solidImage(6, 4, kRed, 2));
    ASSERT_TRUE(path);
    EXPECT_EQ(fs::path(*path).parent_path(), fs::path(videoFolder()));
    // The harness clock: 2026-01-15 10:00:00 in the device's zone.
    EXPECT_EQ(fs::path(*path).filename().string().rfind("2026-01-15 10:00", 0), 0u) << *path;
    EXPECT_EQ(fs::path(*path).extension(), ".png");
    EXPECT_EQ(modeOf(*path), 0600);

    const auto bytes = NSData::dataWithContentsOfFile(*path);
    ASSERT_TRUE(bytes);
    const UIImageRef back = UIImage::imageWithData(*bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->CGImage()->width(), 6u);
    EXPECT_EQ(pixel(back, 5, 3), kRed);
}

TEST_F(UIImageSavingTest, SavesInTheSameMinuteKeepTheirOwnFiles) {
    std::set<std::string> paths;
    // The same instant, then later in the same minute.
    for (double step : {0.0, 0.0, 0.0, 0.25, 20.0}) {
        // The first three saves happen at the same instant, so the time alone cannot tell their
        // names apart. The later steps add up to 20.25 seconds, which stays within the minute that
        // began at 10:00:00.
        if (step > 0) setNow(platform::clock().wallSeconds() + step);
        const auto path = saveImage(solidImage(2, 2, kBlue));
        ASSERT_TRUE(path);
        EXPECT_EQ(fs::path(*path).filename().string().rfind("2026-01-15 10:00", 0), 0u) << *path;
        EXPECT_TRUE(paths.insert(*path).second) << "name reused: " << *path;
    }
    // Every cover is still there, none replaced by a later one.
    for (const auto& path : paths) {
        EXPECT_TRUE(fs::exists(path)) << path;
        EXPECT_EQ(modeOf(path), 0600);
    }
    size_t files = 0;
    for (const auto& entry : fs::directory_iterator(videoFolder())) {
        (void)entry;
        ++files;
    }
    // Equal counts show that each save left exactly one file, with no temporary file remaining
    // beside it.
    EXPECT_EQ(files, paths.size());
}

TEST_F(UIImageSavingTest, TheNameCarriesTheCalendarYearAcrossNewYear) {
    struct Case {
        double seconds;  // since 1970; the harness zone is +08:00
        const char* minute;
    };
    // 2026-12-31 falls in the first week of 2027 by week-year counting.
    const Case cases[] = {
        {1798732770, "2026-12-31 23:59"},  // 31 December, 23:59:30
        {1798732810, "2027-01-01 00:00"},  // 1 January, 00:00:10
    };
    // The cases are 40 seconds apart on either side of local midnight and must stay in this order,
    // since setNow refuses to go back.
    for (const Case& c : cases) {
        setNow(c.seconds);
        const auto path = saveImage(solidImage(2, 2, kGreen));
        ASSERT_TRUE(path) << c.minute;
        EXPECT_EQ(fs::path(*path).filename().string().rfind(c.minute, 0), 0u) << *path;
    }
}

TEST_F(UIImageSavingTest, NothingWhenTheFolderCannotBeMadeOrTheImageIsEmpty) {
    EXPECT_FALSE(saveImage(nullptr));
    EXPECT_FALSE(saveImage(alloc<UIImage>()));
    // A file where the folder should be.
    fs::create_directories(harness_.home() + "/Documents");
    // The temporary stream is closed at the end of this statement, so the plain file is in place
    // before the save tries to use that path as a folder.
    std::ofstream(videoFolder()) << "not a folder";
    EXPECT_FALSE(saveImage(solidImage(2, 2, kRed)));
}

}  // namespace
