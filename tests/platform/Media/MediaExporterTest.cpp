// The 640x480 export: a playable H.264/AAC MP4 the probe reads back, fitting
// the box with the aspect, the duration and the display turn kept; failures
// leave no output behind and never touch an existing file.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>

#include "Media/MediaBackend.h"
#include "Media/MediaErrors.h"
#include "Media/MediaExporter.h"
#include "Testing/Harness.h"
#include "platform/Media/VideoFixtures.h"

namespace media_test {
namespace {

using platform::ExportRequest;
using platform::MediaBackend;
using platform::MediaExporter;
using platform::testing::TestVideoKind;
using platform::testing::testVideoPath;

// GoogleTest builds a new fixture, and with it a new harness, for each test. The helper out only
// joins a name to the harness's home folder and creates no file.
class MediaExporterTest : public ::testing::Test {
  protected:
    platform::testing::Harness harness;
    std::string out(const char* name) const { return harness.home() + "/" + name; }
};

TEST_F(MediaExporterTest, OutputSizeFitsTheDisplayedPictureInTheBox) {
    const struct {
        // The fit is judged on the displayed picture, but the result is the encoded size.
        // 1920x1080 at 90 degrees is shown as 1080x1920, which is scaled by 0.25 to 270x480 and so
        // encoded as 480x270. Smaller pictures are not enlarged. Sides come out even and at least
        // 2: 3x3 gives 2x2, and 4000x10 gives 640x2 although the scaled height is 1.6.
        int w, h, rotation, outW, outH;
    } cases[] = {
        {1280, 720, 0, 640, 360}, {1920, 1080, 90, 480, 270}, {320, 240, 0, 320, 240},
        {640, 480, 0, 640, 480},  {1080, 1920, 0, 270, 480},  {1280, 720, 270, 480, 270},
        {3, 3, 0, 2, 2},          {4000, 10, 0, 640, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + "@" +
                     std::to_string(c.rotation));
        // Starting from zero makes a result that was never written fail the comparison.
        int w = 0, h = 0;
        MediaExporter::outputSize(c.w, c.h, c.rotation, 640, 480, w, h);
        EXPECT_EQ(w, c.outW);
        EXPECT_EQ(h, c.outH);
    }
}

TEST_F(MediaExporterTest, TranscodesToAPlayableMp4ThatTheProbeReadsBack) {
    const struct {
        TestVideoKind kind;
        // The rotated clip already fits, so it keeps 320x240 and its 90 degree tag; the turn is
        // not baked into the pixels.
        int width, height, rotation;
    } cases[] = {
        {TestVideoKind::HD, 640, 360, 0},
        {TestVideoKind::Rotated90, 320, 240, 90},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.kind));
        const std::string source = testVideoPath(c.kind);
        // The kind is part of the name because an export refuses a path that already exists, which
        // a second row with the same name would hit.
        const std::string target = out(("export-" + std::to_string(int(c.kind)) + ".mp4").c_str());
        NSError error;
        ASSERT_TRUE(MediaExporter::exportVideo(
            ExportRequest{
                .sourcePath = source, .outputPath = target, .optimizeForNetworkUse = true},
            &error))
            << error.localizedDescription;
        auto before = MediaBackend::probeFile(source);
        auto after = MediaBackend::probeFile(target, &error);
        ASSERT_TRUE(before && after) << error.localizedDescription;
        EXPECT_EQ(after->width, c.width);
        EXPECT_EQ(after->height, c.height);
        EXPECT_EQ(after->rotationDegrees, c.rotation);
        EXPECT_LE(after->displaySize().width, 640);
        EXPECT_LE(after->displaySize().height, 480);
        EXPECT_NEAR(double(after->width) / after->height, double(before->width) / before->height,
                    0.01);
        EXPECT_TRUE(after->hasAudio);
        // Within one frame of the source.
        EXPECT_NEAR(after->durationSeconds, before->durationSeconds, 1.0 / 30 + 1e-3);
        // Playable: a frame decodes and still shows the red bar on the left.
        auto frame = MediaBackend::frameAtTime(target, platform::FrameRequest{.seconds = 1});
        ASSERT_TRUE(frame);
        // The sample at a sixth of the width and an eighth of the height lies in the red bar
        // whether the frame comes turned or not: red is on the left in the encoded picture and on
        // top after a clockwise quarter turn.
        uint32_t px =
            frame->image->argb32()[size_t(frame->image->height() / 8) * frame->image->width() +
                                   frame->image->width() / 6];
        EXPECT_GT(int((px >> 16) & 0xFF), 180);
        // Low blue rules out the white square, which would pass the check for red.
        EXPECT_LT(int(px & 0xFF), 80);
    }
}

TEST_F(MediaExporterTest, FailuresLeaveNoOutputAndKeepExistingFiles) {
    const std::string garbage = out("garbage.mp4");
    {
        // The inner block closes the stream, so the bytes are on disk before an export opens the
        // file.
        std::ofstream f(garbage, std::ios::binary);
        f << std::string(5000, 'x');
    }
    const std::string existing = out("existing.mp4");
    {
        std::ofstream f(existing, std::ios::binary);
        f << "keep me";
    }
    // The flag is set before the export starts, so the outcome does not depend on timing. The
    // request holds only its address, so the flag must outlive the table.
    std::atomic<bool> cancelled{true};
    const struct {
        const char* name;
        ExportRequest request;
        int64_t code;
        bool outputRemains;
    } cases[] = {
        {"garbage source",
         {.sourcePath = garbage, .outputPath = out("a.mp4")},
         AVErrorFileFormatNotRecognized,
         false},
        {"missing source",
         {.sourcePath = out("none.mp4"), .outputPath = out("b.mp4")},
         AVErrorFileFormatNotRecognized,
         false},
        {"cancelled",
         {.sourcePath = testVideoPath(TestVideoKind::Plain),
          .outputPath = out("c.mp4"),
          .cancel = &cancelled},
         AVErrorOperationCancelled,
         false},
        {"existing output",
         {.sourcePath = testVideoPath(TestVideoKind::Plain), .outputPath = existing},
         AVErrorFileAlreadyExists,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NSError error;
        EXPECT_FALSE(MediaExporter::exportVideo(c.request, &error));
        EXPECT_EQ(error.domain, AVFoundationErrorDomain);
        EXPECT_EQ(error.code, c.code);
        // Where the output did not exist before, a failed export must not leave a partial file at
        // its path.
        EXPECT_EQ(std::filesystem::exists(c.request.outputPath), c.outputRemains);
    }
    // Existence alone would not reveal a truncated or rewritten file, so the content is compared
    // as well.
    std::ifstream kept(existing);
    std::string text;
    std::getline(kept, text);
    EXPECT_EQ(text, "keep me");
}

}  // namespace
}  // namespace media_test
