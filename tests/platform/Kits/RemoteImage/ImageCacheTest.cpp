// The image cache on its own: disk layout and modes, what is written for
// images given with and without their bytes, memory eviction by pixel
// cost, removal and clearing, in a fresh sandbox per test.
#include <sys/stat.h>

#include "Kits/KeyValueStore/KVFiles.h"
#include "Kits/RemoteImage/ImageCache.h"
#include "ImageIO/ImageDecoder.h"
#include "RemoteImageTestSupport.h"

namespace remoteimage_test {
namespace {

mode_t modeOf(const std::string& path) {
    struct stat st {};
    // lstat does not follow a symbolic link, so a link in place of the file would show its own
    // mode. The mask 07777 keeps the set-id and sticky bits, which means a comparison with 0600
    // also requires those to be clear. A missing path gives 0.
    if (::lstat(path.c_str(), &st) != 0) return 0;
    return st.st_mode & 07777;
}

Bytes bytesOf(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

UIImageRef imageOf(const ImageFrame& f, double scale = 1) {
    // The frame takes a detour through PNG, which is lossless, so colours and alpha arrive
    // unchanged. The scale divides the pixel size: 4 pixels at scale 2 make a width of 2.
    return UIImage::imageWithData(NSData(bytesOf(pngOf(f))), scale);
}

class ImageCacheTest : public ::testing::Test {
  protected:
    // Declared before the cache because members are built in order and destroyed in reverse: the
    // harness is in place when the cache is created and outlasts it.
    platform::testing::Harness harness;
    Ref<ImageCache> cache = alloc<ImageCache>("Avatars");
};

TEST_F(ImageCacheTest, EntriesArePrivateFilesNamedByDigestInTheNamespaceFolder) {
    // Slashes and parent steps in a key must not choose a folder. The file name is the hex MD5 of
    // the key, so none of the key's own text reaches the path.
    const std::vector<std::string> keys = {"http://127.0.0.1:1/a.png?x=1", "../../Documents/db",
                                           "/etc/passwd", "file-key-9f2c"};
    for (const auto& key : keys) {
        SCOPED_TRACE(key);
        // Bytes that come with the call are readable from disk right after it; the checks below do
        // not run the queue first. An image without bytes behaves differently, since it has to be
        // encoded in the background.
        cache->storeImage(nullptr, bytesOf("bytes of " + key), key, true);
        const std::string file = cache->defaultCachePathForKey(key);
        EXPECT_EQ(file, harness.home() + "/Library/Caches/Avatars/" + kits::detail::md5Hex(key));
        EXPECT_EQ(modeOf(file), 0600u);
        EXPECT_EQ(cache->diskImageDataForKey(key), bytesOf("bytes of " + key));
    }
    EXPECT_EQ(modeOf(harness.home() + "/Library/Caches/Avatars"), 0700u);
    EXPECT_EQ(cache->getDiskCount(), keys.size());
    struct stat st {};
    EXPECT_NE(::stat((harness.home() + "/Documents/db").c_str(), &st), 0);
}

TEST_F(ImageCacheTest, NamespacesThatAreNoPlainNameFallBackToTheDefaultFolder) {
    // A namespace has to be a single folder name: "../Documents" and ".." would lead out of
    // Caches, and "a/b" would nest folders.
    for (const std::string ns : {"../Documents", "a/b", "..", ""}) {
        SCOPED_TRACE(ns);
        EXPECT_EQ(alloc<ImageCache>(ns)->diskCachePath(),
                  harness.home() + "/Library/Caches/default");
    }
}

TEST_F(ImageCacheTest, ImagesWithoutBytesAreEncodedInTheBackgroundByTheirAlpha) {
    struct Case {
        const char* name;
        ImageFrame frame;
        double scale;
        ImageFormat format;
    };
    // The top byte of each colour is its alpha. 0xFF is opaque and gives JPEG; 0x80 is translucent
    // and needs PNG, because JPEG cannot store alpha.
    const std::vector<Case> cases = {
        {"opaque", solidFrame(4, 4, 0xFF336699u), 1, ImageFormat::JPEG},
        {"translucent", solidFrame(4, 4, 0x80402010u), 1, ImageFormat::PNG},
        {"opaque at 2x", solidFrame(4, 4, 0xFF336699u), 2, ImageFormat::JPEG},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        cache->storeImage(imageOf(c.frame, c.scale), std::nullopt, c.name, true);
        // The encoding and the write are queued work, so the file can be counted on only after the
        // queue has run dry.
        platform::testing::runUntilIdle();
        auto data = cache->diskImageDataForKey(c.name);
        ASSERT_TRUE(data);
        EXPECT_EQ(ImageDecoder::formatOf(data->data(), data->size()), c.format);
        // Read back by a fresh cache, as after a restart: the scale came
        // with it.
        auto back = alloc<ImageCache>("Avatars")->imageFromDiskCacheForKey(c.name);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->scale(), c.scale);
        EXPECT_EQ(back->size().width, 4 / c.scale);
        // A scale other than 1 is kept in a second file beside the entry, with the same private
        // mode. modeOf gives 0 when that file is missing, so the comparison tells presence and
        // mode at once: the case at 2x has one, the cases at 1x do not.
        const bool sidecar = modeOf(cache->defaultCachePathForKey(c.name) + ".scale") == 0600u;
        EXPECT_EQ(sidecar, c.scale != 1);
    }
}

TEST_F(ImageCacheTest, LookupsByPart) {
    auto image = imageOf(solidFrame(2, 2, 0xFFFF0000u));
    cache->storeImage(image, bytesOf(pngOf(solidFrame(2, 2, 0xFFFF0000u))), "both", true);
    cache->storeImage(image, std::nullopt, "memory", false);
    // Clearing here leaves "both" on disk alone. "memory" was never written to disk, so it is lost
    // and has to be stored again below.
    cache->clearMemory();
    cache->storeImage(image, std::nullopt, "memory", false);

    struct Case {
        std::string key;
        bool inMemory, onDisk;
    };
    for (const Case& c :
         {Case{"both", false, true}, Case{"memory", true, false}, Case{"none", false, false}}) {
        SCOPED_TRACE(c.key);
        // Memory is asked before the combined lookup, because that lookup copies a disk hit into
        // memory. In the other order "both" would already be found here.
        EXPECT_EQ(cache->imageFromMemoryCacheForKey(c.key) != nullptr, c.inMemory);
        EXPECT_EQ(cache->diskImageExistsWithKey(c.key), c.onDisk);
        EXPECT_EQ(cache->imageFromCacheForKey(c.key) != nullptr, c.inMemory || c.onDisk);
    }
    // The disk hit was promoted to memory.
    EXPECT_TRUE(cache->imageFromMemoryCacheForKey("both"));
}

TEST_F(ImageCacheTest, AsynchronousQueriesAnswerOnMain) {
    cache->storeImage(nullptr, bytesOf(pngOf(solidFrame(2, 2, 0xFF00FF00u))), "disk", true);
    cache->storeImage(imageOf(solidFrame(2, 2, 0xFF00FF00u)), std::nullopt, "memory-only", false);
    struct Answer {
        bool called = false, onMain = false, found = false;
        // The default is a source that no case expects, so an answer that was never filled in
        // fails the comparison as well.
        ImageCacheType source = ImageCacheType::Memory;
    };
    std::map<std::string, Answer> query, exists;
    for (const std::string key : {"disk", "memory-only", "none"}) {
        // The key is captured by value because the callback runs after this round of the loop is
        // over. The maps can be captured by reference, since the queue is drained while they still
        // exist.
        cache->queryDiskCacheForKey(key, [&query, key](UIImageRef image, ImageCacheType source) {
            query[key] = {true, platform::isMainThread(), image != nullptr, source};
        });
        cache->diskImageExistsWithKey(key, [&exists, key](bool found) {
            exists[key] = {true, platform::isMainThread(), found};
        });
    }
    platform::testing::runUntilIdle();
    for (const std::string key : {"disk", "memory-only", "none"}) {
        SCOPED_TRACE(key);
        // "memory-only" counts as not found: both asynchronous calls look at the disk and ignore
        // what memory holds.
        const bool found = key == "disk";
        EXPECT_TRUE(query[key].called && query[key].onMain);
        EXPECT_EQ(query[key].found, found);
        EXPECT_EQ(query[key].source, found ? ImageCacheType::Disk : ImageCacheType::None);
        EXPECT_TRUE(exists[key].called && exists[key].onMain);
        EXPECT_EQ(exists[key].found, found);
    }
}

TEST_F(ImageCacheTest, MemoryIsChargedByPixelBytesAndEvictsTheLeastRecentlyUsed) {
    // 10 × 10 pixels: 400 bytes each; room for two.
    cache->setMaxMemoryCost(800);
    for (const char* key : {"a", "b"}) {
        cache->storeImage(imageOf(solidFrame(10, 10, 0xFF0000FFu)), std::nullopt, key, false);
    }
    // Two images of 10 × 10 × 4 = 400 bytes fill the budget exactly, and both stay: a total equal
    // to the limit is allowed.
    EXPECT_EQ(cache->memoryCost(), 800u);
    ASSERT_TRUE(cache->imageFromMemoryCacheForKey("a"));  // "b" is now the oldest
    // A third image would bring the total to 1200, over the 800 allowed, so one entry has to go.
    // The lookup just made counts as a use of "a", which leaves "b" as the one to drop.
    cache->storeImage(imageOf(solidFrame(10, 10, 0xFF0000FFu)), std::nullopt, "c", false);
    EXPECT_TRUE(cache->imageFromMemoryCacheForKey("a"));
    EXPECT_FALSE(cache->imageFromMemoryCacheForKey("b"));
    EXPECT_TRUE(cache->imageFromMemoryCacheForKey("c"));
    // One image larger than the whole budget is not kept at all.
    cache->storeImage(imageOf(solidFrame(20, 20, 0xFF0000FFu)), std::nullopt, "big", false);
    // 20 × 20 × 4 = 1600 bytes, twice the budget.
    EXPECT_FALSE(cache->imageFromMemoryCacheForKey("big"));
}

TEST_F(ImageCacheTest, RemovalAndClearing) {
    for (const char* key : {"a", "b", "c"}) {
        cache->storeImage(nullptr, bytesOf(pngOf(solidFrame(3, 3, 0xFFFFFFFFu))), key, true);
    }
    // This one has no bytes and a scale of 2, so it is encoded on the queue and gets a scale
    // sidecar, which the clearing further down has to remove too.
    cache->storeImage(imageOf(solidFrame(3, 3, 0xFFFFFFFFu), 2), std::nullopt, "scaled", true);
    platform::testing::runUntilIdle();
    // Three entries with bytes plus the scaled one. The sidecar is a file of its own but is not
    // counted.
    EXPECT_EQ(cache->getDiskCount(), 4u);
    // A loose lower bound, since the length of encoded images depends on the codec. A PNG already
    // takes 57 bytes for its signature and chunk framing: 8 + 25 + 12 + 12.
    EXPECT_GT(cache->getSize(), 4 * 50u);

    bool removed = false;
    // The removal shows at once in the lookups below, while the completion arrives later on the
    // main thread; "removed" is therefore checked only after the queue has run.
    cache->removeImageForKey("a", true, [&] { removed = platform::isMainThread(); });
    EXPECT_FALSE(cache->diskImageExistsWithKey("a"));
    EXPECT_FALSE(cache->imageFromCacheForKey("a"));
    // With false the file stays and only the memory entry is dropped, so "b" can still be loaded
    // from disk.
    cache->removeImageForKey("b", false);
    EXPECT_FALSE(cache->imageFromMemoryCacheForKey("b"));
    EXPECT_TRUE(cache->diskImageExistsWithKey("b"));
    platform::testing::runUntilIdle();
    EXPECT_TRUE(removed);
    // Only "a" lost its file: 4 - 1 = 3.
    EXPECT_EQ(cache->getDiskCount(), 3u);

    bool cleared = false;
    cache->clearDisk([&] { cleared = platform::isMainThread(); });
    EXPECT_FALSE(cleared);  // it runs on the cache's queue, not in the call
    platform::testing::runUntilIdle();
    EXPECT_TRUE(cleared);
    EXPECT_EQ(cache->getDiskCount(), 0u);
    EXPECT_EQ(cache->getSize(), 0u);  // the scale sidecars went too
    // Clearing must leave the folder in place, or make it again, with its private mode, so that
    // later stores have somewhere to write.
    EXPECT_EQ(modeOf(cache->diskCachePath()), 0700u);
    // Memory was not part of it: "c" still decodes from the bytes kept there.
    EXPECT_TRUE(cache->imageFromCacheForKey("c"));
    cache->clearMemory();
    EXPECT_FALSE(cache->imageFromCacheForKey("c"));
    EXPECT_EQ(cache->memoryCount(), 0u);
}

TEST_F(ImageCacheTest, NothingIsStoredWithoutKeyOrContent) {
    cache->storeImage(imageOf(solidFrame(2, 2, 0xFFFFFFFFu)), std::nullopt, "", true);
    cache->storeImage(nullptr, std::nullopt, "k", true);
    cache->storeImage(nullptr, Bytes{}, "k", true);
    // Lets queued work finish first; a background write started by one of these calls would
    // otherwise escape the counts below.
    platform::testing::runUntilIdle();
    EXPECT_EQ(cache->memoryCount(), 0u);
    EXPECT_EQ(cache->getDiskCount(), 0u);
    EXPECT_FALSE(cache->imageFromCacheForKey(""));
}

}  // namespace
}  // namespace remoteimage_test
