#pragma once
// A sandbox album seeded with generated pictures and a generated video, each
// with a modification time of its own, for the album tests.
#include <gtest/gtest.h>

#include <string>

#include "Foundation/NSData.h"
#include "Testing/Harness.h"

namespace photos_test {

// Pixels of one colour, encoded as `format` ("png", "jpg", "webp").
NSData solidImage(const std::string& format, int width, int height, uint32_t argb = 0xff3366cc);

// Writes `data` at `relative` below the album folder and sets its
// modification time to `secondsSince1970`.
std::string putInAlbum(const std::string& relative, const NSData& data, double secondsSince1970);
void setModified(const std::string& path, double secondsSince1970);

class AlbumTest : public ::testing::Test {
  protected:
    platform::testing::Harness harness_;
    std::string album() const;
    // Seeds (newest first):
    //   2026/clip.mp4  video 320x240, 2 s     t=5000
    //   wide.png       image 40x30            t=4000
    //   photo.jpg      image 64x48            t=3000
    //   small.webp     image 20x10            t=2000
    // and beside them what must not be listed: a file with image name but
    // no image in it, a text file, an oversized picture, links out of the
    // album (to a file and to a folder).
    void seed();
};

}  // namespace photos_test
