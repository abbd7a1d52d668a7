// The image cache facade: memory and disk entries by key, private files
// named by digest, removal and clearing, in a fresh sandbox per test.
#include <gtest/gtest.h>

#include <type_traits>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "ImageIO/ImageEncoder.h"
#include "Testing/Harness.h"
#include "UIKit/Image/UIImage.h"
#include "app/Tools/JTWebImageManager.h"

namespace {

// The manager is an object made by alloc only.
static_assert(std::is_abstract_v<JTWebImageManager>);
static_assert(platform::detail::allocatable<JTWebImageManager>);

using Bytes = JTWebImageManager::Bytes;

Bytes bytesOf(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// A real 3 × 2 PNG, made here.
Bytes pngBytes() {
    ImageFrame frame;
    frame.width = 3;
    frame.height = 2;
    frame.pixels.assign(6, 0xFFFF0000u);  // opaque red
    auto data = ImageEncoder::encodePNG(frame);
    return data ? Bytes(data->bytes(), data->bytes() + data->length()) : Bytes{};
}

mode_t modeOf(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return 0;
    return st.st_mode & 07777;
}

class JTWebImageManagerTest : public ::testing::Test {
  protected:
    platform::testing::Harness harness;
    Ref<JTWebImageManager> cache = JTWebImageManager::sharedManager();
};

TEST_F(JTWebImageManagerTest, SharedManagerIsOneObject) {
    EXPECT_EQ(JTWebImageManager::sharedManager(), cache);
}

TEST_F(JTWebImageManagerTest, MemoryOnlyEntryIsReadableButNotOnDisk) {
    auto image = UIImage::imageWithData(NSData(pngBytes()));
    ASSERT_TRUE(image);
    cache->storeImage(image, bytesOf("jpeg-bytes"), "k-mem", false);
    EXPECT_EQ(cache->getImageDataForKey("k-mem"), bytesOf("jpeg-bytes"));
    EXPECT_EQ(cache->getImageForKey("k-mem"), image);
    EXPECT_FALSE(cache->diskImageExistsForKey("k-mem"));

    // A fresh facade (as after a restart) has nothing of it.
    auto fresh = alloc<JTWebImageManager>();
    EXPECT_EQ(fresh->getImageDataForKey("k-mem"), std::nullopt);
}

TEST_F(JTWebImageManagerTest, DiskEntryIsAPrivateFileNamedByDigestAndOutlivesMemory) {
    cache->storeImage(nullptr, bytesOf("png-bytes"), "9f2c-file-key", true);
    ASSERT_TRUE(cache->diskImageExistsForKey("9f2c-file-key"));

    const std::string folder = JTWebImageManager::diskCachePath();
    const std::string file = JTWebImageManager::diskPathForKey("9f2c-file-key");
    EXPECT_EQ(folder, harness.home() + "/Library/Caches/JTWebImageCache");
    // md5("9f2c-file-key") in lower-case hex: the key never becomes the name.
    EXPECT_EQ(file.substr(0, folder.size() + 1), folder + "/");
    EXPECT_EQ(file.size(), folder.size() + 1 + 32);
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_EQ(modeOf(file), 0600u);

    auto fresh = alloc<JTWebImageManager>();
    EXPECT_EQ(fresh->getImageDataForKey("9f2c-file-key"), bytesOf("png-bytes"));
    // Bytes that are no image decode to nothing.
    EXPECT_EQ(fresh->getImageForKey("9f2c-file-key"), nullptr);
}

TEST_F(JTWebImageManagerTest, ImagesKnownOnlyByTheirBytesAreDecodedOnceAndKept) {
    // Stored without an image (as after an upload), then read by a fresh
    // facade (as after a restart): decoded from the disk bytes.
    cache->storeImage(nullptr, pngBytes(), "file-key", true);
    auto fresh = alloc<JTWebImageManager>();
    auto image = fresh->getImageForKey("file-key");
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size().width, 3);
    EXPECT_EQ(image->size().height, 2);
    // Kept in memory: the same object comes back, even with the file gone.
    fresh->clearDisk();
    EXPECT_EQ(fresh->getImageForKey("file-key"), image);
}

TEST_F(JTWebImageManagerTest, KeysThatLookLikePathsStayInsideTheFolder) {
    const std::vector<std::string> keys = {"../../Documents/RXMSG_Dir.db", "/etc/passwd",
                                           "http://h/api/file/v2/get?file_key=a&b=c", "a/b"};
    for (const auto& key : keys) {
        SCOPED_TRACE(key);
        cache->storeImage(nullptr, bytesOf("x" + key), key, true);
        const std::string file = JTWebImageManager::diskPathForKey(key);
        EXPECT_EQ(file.rfind(JTWebImageManager::diskCachePath() + "/", 0), 0u);
        EXPECT_EQ(file.find("..", JTWebImageManager::diskCachePath().size()), std::string::npos);
        EXPECT_EQ(alloc<JTWebImageManager>()->getImageDataForKey(key), bytesOf("x" + key));
    }
    struct stat st {};
    EXPECT_NE(::stat((harness.home() + "/Documents/RXMSG_Dir.db").c_str(), &st), 0);
}

TEST_F(JTWebImageManagerTest, StoringAgainReplacesTheBytes) {
    cache->storeImage(nullptr, bytesOf("old"), "k", true);
    cache->storeImage(nullptr, bytesOf("new"), "k", true);
    EXPECT_EQ(cache->getImageDataForKey("k"), bytesOf("new"));
    EXPECT_EQ(alloc<JTWebImageManager>()->getImageDataForKey("k"), bytesOf("new"));
}

TEST_F(JTWebImageManagerTest, RemoveAndClearForgetMemoryAndDisk) {
    cache->storeImage(nullptr, bytesOf("a"), "a", true);
    cache->storeImage(nullptr, bytesOf("b"), "b", true);
    cache->storeImage(nullptr, bytesOf("c"), "c", false);

    cache->removeImageForKey("a");
    EXPECT_EQ(cache->getImageDataForKey("a"), std::nullopt);
    EXPECT_FALSE(cache->diskImageExistsForKey("a"));
    EXPECT_TRUE(cache->diskImageExistsForKey("b"));

    // Clearing the memory part leaves the files: "b" comes back from disk,
    // "c" (memory only) is gone.
    cache->clearCache();
    EXPECT_EQ(cache->getImageDataForKey("c"), std::nullopt);
    EXPECT_TRUE(cache->diskImageExistsForKey("b"));
    EXPECT_EQ(cache->getImageDataForKey("b"), bytesOf("b"));

    cache->clearDisk();
    cache->clearCache();
    EXPECT_EQ(cache->getImageDataForKey("b"), std::nullopt);
    EXPECT_FALSE(cache->diskImageExistsForKey("b"));
    // The folder stays, still private, and takes new entries.
    EXPECT_EQ(modeOf(JTWebImageManager::diskCachePath()), 0700u);
    cache->storeImage(nullptr, bytesOf("d"), "d", true);
    EXPECT_TRUE(cache->diskImageExistsForKey("d"));
}

TEST_F(JTWebImageManagerTest, EmptyKeyStoresAndFindsNothing) {
    cache->storeImage(nullptr, bytesOf("x"), "", true);
    EXPECT_EQ(cache->getImageDataForKey(""), std::nullopt);
    EXPECT_EQ(cache->getImageForKey(""), nullptr);
    EXPECT_FALSE(cache->diskImageExistsForKey(""));
    cache->removeImageForKey("");  // harmless
}

}  // namespace
