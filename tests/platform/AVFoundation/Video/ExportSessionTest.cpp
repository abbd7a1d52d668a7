// The 640x480 export session: the completion runs on a background queue once
// the MP4 is written, and the probe reads the result back; bad settings fail
// with an error rather than a file.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>

#include "AVFoundation/AVAssetExportSession.h"
#include "AVFoundation/AVURLAsset.h"
#include "Core/MainThread.h"
#include "Media/MediaBackend.h"
#include "Testing/Harness.h"
#include "platform/Media/VideoFixtures.h"

namespace video_test {
namespace {

using platform::testing::TestVideoKind;
using platform::testing::testVideoPath;
using platform::testing::waitFor;

// Exports generated videos through AVAssetExportSession and checks the outcome from the test's own
// thread. fileAsset only wraps a path, so it also serves for a source that does not exist. Each
// export takes its settings first, then starts, and the test blocks in waitFor until the
// completion handler sets an atomic flag. Status, error and output file are examined only after
// that, because they are not final before the handler has run.
Ref<AVURLAsset> fileAsset(const std::string& path) {
    return AVURLAsset::URLAssetWithURL(NSURL::fileURLWithPath(path));
}

TEST(AVAssetExportSessionTest, ExportsAPlayable640x480Mp4OnABackgroundQueue) {
    platform::testing::Harness harness;
    auto session = AVAssetExportSession::exportSessionWithAsset(
        fileAsset(testVideoPath(TestVideoKind::HD)), AVAssetExportPreset640x480);
    ASSERT_TRUE(session);
    const std::string out = harness.home() + "/out.mp4";
    session->setOutputURL(NSURL::fileURLWithPath(out));
    session->setOutputFileType(AVFileTypeMPEG4);
    session->setShouldOptimizeForNetworkUse(true);
    // The handler runs on another thread, hence the atomics. The starting values true and -1 are
    // ones the checks reject, so a handler that stored nothing could not pass.
    std::atomic<bool> done{false}, onMain{true};
    std::atomic<int> statusInHandler{-1};
    session->exportAsynchronouslyWithCompletionHandler([&] {
        onMain = platform::isMainThread();
        statusInHandler = int(session->status());
        // Stored last: once the waiting thread sees done, the two values stored before it are
        // visible too.
        done = true;
    });
    ASSERT_TRUE(waitFor([&] { return done.load(); }, 120));
    EXPECT_FALSE(onMain);
    EXPECT_EQ(statusInHandler, int(AVAssetExportSessionStatus::Completed));
    EXPECT_FALSE(session->error());
    auto info = platform::MediaBackend::probeFile(out);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->width, 640);
    // The preset is a box to fit into, not a size to stretch to. A 16:9 picture 640 wide is 640 ×
    // 9 / 16 = 360 high, so 480 is not reached.
    EXPECT_EQ(info->height, 360);
    // The permitted difference is a thirtieth of a second plus a millisecond, about 0.034 s.
    EXPECT_NEAR(info->durationSeconds, 2, 1.0 / 30 + 1e-3);
}

TEST(AVAssetExportSessionTest, BadSettingsFailWithAnError) {
    platform::testing::Harness harness;
    const std::string source = testVideoPath(TestVideoKind::Plain);
    // An unknown preset gives no session at all, whereas the cases below get a session that fails
    // when it exports.
    EXPECT_FALSE(AVAssetExportSession::exportSessionWithAsset(fileAsset(source), "Preset9000"));
    // Each row spoils one thing and keeps the rest valid, so the failure can be traced to that
    // setting.
    const struct {
        const char* name;
        Ref<AVAsset> asset;
        std::optional<NSURL> output;
        std::string type;
        AVAssetExportSessionStatus status;
    } cases[] = {
        {"no output", fileAsset(source), std::nullopt, AVFileTypeMPEG4,
         AVAssetExportSessionStatus::Failed},
        {"web output", fileAsset(source), NSURL::URLWithString("https://127.0.0.1/x.mp4"),
         AVFileTypeMPEG4, AVAssetExportSessionStatus::Failed},
        {"other type", fileAsset(source), NSURL::fileURLWithPath(harness.home() + "/a.mov"),
         "com.apple.quicktime-movie", AVAssetExportSessionStatus::Failed},
        {"garbage source", fileAsset(harness.home() + "/none.mp4"),
         NSURL::fileURLWithPath(harness.home() + "/b.mp4"), AVFileTypeMPEG4,
         AVAssetExportSessionStatus::Failed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto session =
            AVAssetExportSession::exportSessionWithAsset(c.asset, AVAssetExportPreset640x480);
        // An empty output leaves the URL unset, which is the point of the "no output" row.
        if (c.output) session->setOutputURL(*c.output);
        session->setOutputFileType(c.type);
        std::atomic<bool> done{false};
        session->exportAsynchronouslyWithCompletionHandler([&] { done = true; });
        // Failures must be reported through the completion handler as well; a session that failed
        // silently would run into the time limit.
        ASSERT_TRUE(waitFor([&] { return done.load(); }, 60));
        EXPECT_EQ(session->status(), c.status);
        ASSERT_TRUE(session->error());
        EXPECT_EQ(session->error()->domain, "AVFoundationErrorDomain");
        // Only a file URL names a path on disk to look at. A failed export must not leave a
        // partial file there.
        if (c.output && c.output->isFileURL()) {
            EXPECT_FALSE(std::filesystem::exists(c.output->path()));
        }
    }
}

}  // namespace
}  // namespace video_test
