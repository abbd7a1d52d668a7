/*
 * Builds the album the Photos tests read: pictures encoded on the spot, a copy of the shared test
 * video, and decoys that must stay unlisted. Files are written first and given a fixed
 * modification time afterwards, because the tests expect that time as creation date and sort key.
 * The order therefore does not depend on how fast seeding runs.
 */
#include "AlbumFixture.h"

#include <fcntl.h>
#include <unistd.h>

#include <sys/stat.h>
#include <filesystem>
#include <fstream>

#include "ImageIO/ImageEncoder.h"
#include "Photos/PhotoAlbum.h"
#include "platform/Media/VideoFixtures.h"

namespace fs = std::filesystem;

namespace photos_test {

NSData solidImage(const std::string& format, int width, int height, uint32_t argb) {
    ImageFrame frame;
    frame.width = width;
    frame.height = height;
    frame.pixels.assign(size_t(width) * height, argb);
    std::optional<NSData> data;
    if (format == "png") data = ImageEncoder::encodePNG(frame);
    if (format == "jpg") data = ImageEncoder::encodeJPEG(frame, 0.9);
    if (format == "webp") data = ImageEncoder::encodeWebP(frame, 1, true);
    // An unknown format leaves data empty: the test is marked failed but goes on with an empty
    // NSData.
    EXPECT_TRUE(data) << format;
    return data ? *data : NSData();
}

void setModified(const std::string& path, double secondsSince1970) {
    struct timespec times[2];
    times[0].tv_sec = time_t(secondsSince1970);
    // The fraction becomes nanoseconds: 5000.25 gives 5000 s and 250000000 ns.
    times[0].tv_nsec = long((secondsSince1970 - double(times[0].tv_sec)) * 1e9);
    times[1] = times[0];
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

std::string putInAlbum(const std::string& relative, const NSData& data, double secondsSince1970) {
    const fs::path path = fs::path(platform::photos::albumFolder()) / relative;
    fs::create_directories(path.parent_path());
    // The temporary stream closes at the end of this statement, so the bytes are written out
    // before the time is set. A later flush would replace that time with the current one.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(data.bytes()), std::streamsize(data.length()));
    setModified(path.string(), secondsSince1970);
    return path.string();
}

std::string AlbumTest::album() const {
    return platform::photos::albumFolder();
}

void AlbumTest::seed() {
    const std::string video =
        platform::testing::testVideoPath(platform::testing::TestVideoKind::Plain);
    fs::create_directories(album() + "/2026");
    // A copy, so that setting its time leaves the shared video alone. copy_file fails when the
    // target exists, so seed() can run once per album.
    fs::copy_file(video, album() + "/2026/clip.mp4");
    setModified(album() + "/2026/clip.mp4", 5000);
    putInAlbum("wide.png", solidImage("png", 40, 30), 4000);
    putInAlbum("photo.jpg", solidImage("jpg", 64, 48), 3000);
    putInAlbum("small.webp", solidImage("webp", 20, 10), 2000);

    // Not to be listed, however new.
    putInAlbum("broken.jpg", NSData::fromString("not a picture"), 9000);
    putInAlbum("notes.txt", NSData::fromString("hello"), 9000);
    putInAlbum("fake.mp4", NSData::fromString("not a video"), 9000);
    // Over the size limit; sparse, so it costs no disk.
    const std::string huge = putInAlbum("huge.png", solidImage("png", 8, 8), 9000);
    // Resizing also moves the modification time to now, which is still newer than the clip's 5000.
    fs::resize_file(huge, platform::photos::kMaxImageBytes + 1);
    // Links out of the album.
    const std::string outside = harness_.home() + "/outside";
    fs::create_directories(outside);
    // Two levels above the album is the harness home, so this lands in the folder made just above.
    putInAlbum("../../outside/secret.png", solidImage("png", 8, 8), 9000);
    // The target is a valid picture, so its content gives no reason to skip the link.
    fs::create_symlink(outside + "/secret.png", album() + "/link.png");
    fs::create_symlink(outside, album() + "/linkdir");
}

}  // namespace photos_test
