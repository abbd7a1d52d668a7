// The album read from its folder: what is listed, in which order, with which
// sizes and types, and identifiers that must not reach outside it.
#include <gtest/gtest.h>

#include <filesystem>

#include "AlbumFixture.h"
#include "Photos/PHAsset.h"

namespace photos_test {
namespace {

// What one listed asset must report. The duration is 0 for pictures, and created is the
// modification time the file was given, in seconds since 1970.
struct Expected {
    std::string identifier;
    PHAssetMediaType type;
    int width, height;
    double duration;
    double created;
};

// These repeat what seed() writes and must change with it. The identifier is the path relative to
// the album folder, subfolder included.
const Expected kClip{"2026/clip.mp4", PHAssetMediaType::Video, 320, 240, 2.0, 5000};
const Expected kWide{"wide.png", PHAssetMediaType::Image, 40, 30, 0, 4000};
const Expected kPhoto{"photo.jpg", PHAssetMediaType::Image, 64, 48, 0, 3000};
const Expected kSmall{"small.webp", PHAssetMediaType::Image, 20, 10, 0, 2000};

// Compares position by position, so the order counts as well as the content. A failed ASSERT
// leaves just this helper; the calling test carries on with its next case.
void expectAssets(const Ref<PHFetchResult>& result, const std::vector<Expected>& expected) {
    ASSERT_TRUE(result);
    ASSERT_EQ(result->count(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const auto& e = expected[i];
        auto asset = result->objectAtIndex(i);
        ASSERT_TRUE(asset) << i;
        SCOPED_TRACE(e.identifier);
        EXPECT_EQ(asset->localIdentifier(), e.identifier);
        EXPECT_EQ(asset->mediaType(), e.type);
        EXPECT_EQ(asset->pixelWidth(), e.width);
        EXPECT_EQ(asset->pixelHeight(), e.height);
        // The encoded length need not be exactly the nominal one; 0.05 s allows one and a half
        // frames at 30 fps.
        EXPECT_NEAR(asset->duration(), e.duration, 0.05);
        EXPECT_NEAR(asset->creationDate().timeIntervalSince1970(), e.created, 1e-3);
    }
    // One past the end must give a null asset. For an empty listing this asks for index 0.
    EXPECT_FALSE(result->objectAtIndex(expected.size()));
}

TEST_F(AlbumTest, ListsTheSeededFolderNewestFirstAndSkipsWhatItCannotShow) {
    seed();
    // The fetches run while this array is built, so seed() has to come first. Without options the
    // newest comes first; PHFetchOptions{true} turns that round to 2000, 3000, 4000, 5000. Asking
    // for audio must give an empty result, not a null one.
    const struct {
        const char* name;
        Ref<PHFetchResult> result;
        std::vector<Expected> expected;
    } cases[] = {
        {"all", PHAsset::fetchAssetsWithOptions(std::nullopt), {kClip, kWide, kPhoto, kSmall}},
        {"all, oldest first",
         PHAsset::fetchAssetsWithOptions(PHFetchOptions{true}),
         {kSmall, kPhoto, kWide, kClip}},
        {"images",
         PHAsset::fetchAssetsWithMediaType(PHAssetMediaType::Image, std::nullopt),
         {kWide, kPhoto, kSmall}},
        {"videos",
         PHAsset::fetchAssetsWithMediaType(PHAssetMediaType::Video, std::nullopt),
         {kClip}},
        {"audio", PHAsset::fetchAssetsWithMediaType(PHAssetMediaType::Audio, std::nullopt), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectAssets(c.result, c.expected);
    }
}

TEST_F(AlbumTest, AnEmptyOrMissingAlbumListsNothing) {
    // Nothing has been seeded, and the folder is created only after this first fetch. Both states
    // must give a valid result with no assets.
    expectAssets(PHAsset::fetchAssetsWithOptions(std::nullopt), {});
    std::filesystem::create_directories(album());
    expectAssets(PHAsset::fetchAssetsWithOptions(std::nullopt), {});
}

TEST_F(AlbumTest, TouchingAFileMovesItToTheFront) {
    seed();
    // 6000 is later than the clip's 5000, so the order becomes small.webp, clip.mp4, wide.png,
    // photo.jpg.
    setModified(album() + "/small.webp", 6000);
    auto result = PHAsset::fetchAssetsWithOptions(std::nullopt);
    ASSERT_TRUE(result->firstObject());
    EXPECT_EQ(result->firstObject()->localIdentifier(), "small.webp");
    EXPECT_EQ(result->lastObject()->localIdentifier(), "photo.jpg");
}

TEST_F(AlbumTest, IdentifiersNeverReachOutsideTheAlbum) {
    seed();
    const std::string home = harness_.home();
    // An identifier must have exactly the form a listing gives. "./wide.png", "2026/../wide.png"
    // and the absolute path all lead to a listed file and are still refused. The last case passes
    // its length, 8 + 1 + 4 = 13, to keep the null byte inside the string; a C file call would
    // stop there and open wide.png.
    const struct {
        std::string identifier;
        bool found;
    } cases[] = {
        {"wide.png", true},
        {"2026/clip.mp4", true},
        {"../../outside/secret.png", false},
        {"2026/../../../outside/secret.png", false},
        {"2026/../wide.png", false},
        {"./wide.png", false},
        {home + "/outside/secret.png", false},
        {album() + "/wide.png", false},
        {"link.png", false},
        {"linkdir/secret.png", false},
        {"", false},
        {"notes.txt", false},
        {"broken.jpg", false},
        {"huge.png", false},
        {"missing.png", false},
        {std::string("wide.png\0.png", 13), false},
    };
    for (const auto& c : cases) {
        auto result = PHAsset::fetchAssetsWithLocalIdentifiers({c.identifier}, std::nullopt);
        // The quotes keep the empty identifier visible in a failure message.
        EXPECT_EQ(result->count(), c.found ? 1u : 0u) << '"' << c.identifier << '"';
    }
    // Several at once: only those found, newest first.
    auto mixed = PHAsset::fetchAssetsWithLocalIdentifiers(
        {"small.webp", "../../outside/secret.png", "2026/clip.mp4"}, std::nullopt);
    expectAssets(mixed, {kClip, kSmall});
}

}  // namespace
}  // namespace photos_test
