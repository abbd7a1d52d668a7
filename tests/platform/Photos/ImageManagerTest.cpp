// Pictures at a requested size (on main) and playable assets for videos (on
// a background queue) from the seeded album.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>

#include "AlbumFixture.h"
#include "Core/MainThread.h"
#include "Photos/PHImageManager.h"

namespace photos_test {
namespace {

using platform::testing::waitFor;

// Looks the asset up anew on each call, so the album has to be seeded before.
Ref<PHAsset> assetNamed(const std::string& identifier) {
    return PHAsset::fetchAssetsWithLocalIdentifiers({identifier}, std::nullopt)->firstObject();
}

// Filled in by the result handler and read by the test once done is true. The other fields are
// plain, so they may be read only after that.
struct ImageAnswer {
    std::atomic<bool> done{false};
    bool onMain = false;
    UIImageRef image;
    PHImageResultInfo info;
};

// Turns the asynchronous request into a blocking one. The handler holds a reference to answer,
// which therefore has to outlive the request. On a timeout the ASSERT returns to the caller, which
// then finds no image.
void requestImage(const Ref<PHAsset>& asset, CGSize target, PHImageContentMode mode,
                  ImageAnswer& answer) {
    PHImageManager::defaultManager()->requestImageForAsset(
        asset, target, mode, std::nullopt, [&](UIImageRef image, const PHImageResultInfo& info) {
            answer.onMain = platform::isMainThread();
            answer.image = image;
            answer.info = info;
            // Set last: the atomic store makes the fields written before it visible to a thread
            // that sees done as true.
            answer.done = true;
        });
    ASSERT_TRUE(waitFor([&] { return answer.done.load(); }));
}

TEST_F(AlbumTest, ImagesComeAtTheTargetSizeOnMain) {
    seed();
    const auto fit = PHImageContentMode::AspectFit, fill = PHImageContentMode::AspectFill;
    // Expected sizes are in pixels. Fit takes the smaller of the two scales and fill the larger,
    // neither above 1. For the 64x48 photo and a 32x32 target these are 0.5 and 0.667, giving
    // 32x24 and, rounded from 42.67, 43x32. Filling 16x100 would need a scale of 2.08, so the
    // picture keeps its 64x48.
    const struct {
        const char* identifier;
        CGSize target;
        PHImageContentMode mode;
        CGSize expected;
    } cases[] = {
        {"photo.jpg", {32, 32}, fit, {32, 24}},
        {"photo.jpg", {32, 32}, fill, {43, 32}},
        {"photo.jpg", {16, 100}, fit, {16, 12}},
        {"photo.jpg", {16, 100}, fill, {64, 48}},  // covering needs more than it has
        {"photo.jpg", {640, 480}, fit, {64, 48}},  // never enlarged
        {"photo.jpg", PHImageManagerMaximumSize, fit, {64, 48}},
        {"wide.png", {20, 20}, fit, {20, 15}},
        {"wide.png", {20, 20}, fill, {27, 20}},
        {"small.webp", {10, 10}, fit, {10, 5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.identifier) + " " + std::to_string(int(c.target.width)) + "x" +
                     std::to_string(int(c.target.height)) + " mode " + std::to_string(int(c.mode)));
        ImageAnswer answer;
        requestImage(assetNamed(c.identifier), c.target, c.mode, answer);
        EXPECT_TRUE(answer.onMain);
        ASSERT_TRUE(answer.image);
        EXPECT_FALSE(answer.info.error);
        // size() is in points; multiplying by the scale gives pixels, so the check holds for any
        // screen scale.
        EXPECT_EQ(answer.image->size().width * answer.image->scale(), c.expected.width);
        EXPECT_EQ(answer.image->size().height * answer.image->scale(), c.expected.height);
    }
}

TEST_F(AlbumTest, AnImageRequestWithoutAPictureAnswersWithAnError) {
    seed();
    auto photo = assetNamed("photo.jpg");
    ASSERT_TRUE(photo);
    // Gone between the fetch and the request.
    std::filesystem::remove(album() + "/photo.jpg");
    // Each of these must still be answered, on main and with an error. A request that never called
    // back would fail too, through the wait in requestImage.
    const struct {
        const char* name;
        Ref<PHAsset> asset;
    } cases[] = {
        {"removed file", photo},
        {"a video", assetNamed("2026/clip.mp4")},
        {"no asset", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ImageAnswer answer;
        requestImage(c.asset, {32, 32}, PHImageContentMode::AspectFit, answer);
        EXPECT_TRUE(answer.onMain);
        EXPECT_FALSE(answer.image);
        EXPECT_TRUE(answer.info.error);
    }
}

TEST_F(AlbumTest, AVideoRequestGivesAFileAssetThatProbes) {
    seed();
    const struct {
        const char* identifier;
        bool playable;
    } cases[] = {{"2026/clip.mp4", true}, {"wide.png", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.identifier);
        // onMain starts as true, so the check for false below can pass only if the handler ran and
        // stored it.
        std::atomic<bool> done{false}, onMain{true};
        Ref<AVAsset> result;
        PHImageResultInfo info;
        PHImageManager::defaultManager()->requestAVAssetForVideo(
            assetNamed(c.identifier), std::nullopt,
            [&](Ref<AVAsset> asset, const PHImageResultInfo& i) {
                onMain = platform::isMainThread();
                result = asset;
                info = i;
                // Last again, since result and info are plain variables written on another thread.
                done = true;
            });
        ASSERT_TRUE(waitFor([&] { return done.load(); }));
        EXPECT_FALSE(onMain);
        // A picture is no video: the answer is an error without an asset, and there is nothing
        // further to inspect.
        if (!c.playable) {
            EXPECT_FALSE(result);
            EXPECT_TRUE(info.error);
            continue;
        }
        // The handler receives the base type, and the URL is available on the file-based class.
        // The path check shows that the asset plays the album's own file and not a copy.
        auto urlAsset = std::dynamic_pointer_cast<AVURLAsset>(result);
        ASSERT_TRUE(urlAsset);
        EXPECT_EQ(urlAsset->URL().path(), album() + "/2026/clip.mp4");
        auto probed = urlAsset->mediaInfo();
        ASSERT_TRUE(probed);
        EXPECT_EQ(probed->width, 320);
        EXPECT_EQ(probed->height, 240);
        EXPECT_NEAR(CMTimeGetSeconds(urlAsset->duration()), 2.0, 0.05);
    }
}

}  // namespace
}  // namespace photos_test
