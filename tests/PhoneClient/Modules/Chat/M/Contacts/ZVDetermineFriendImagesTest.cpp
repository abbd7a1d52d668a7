/*
 * Covers the image helpers of ZVDetermineFriend, which work on two separate stores. Avatars live
 * in the shared web image cache under their URLs and are evicted one by one or all together. Other
 * images are saved as base64 text under a key in a property list in the harness's Documents
 * folder. The tests fill a store, call the helper and look at the store itself as well as at the
 * helper's answer.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Foundation/NSData.h"
#include "Foundation/NSPathUtilities.h"
#include "Foundation/NSPropertyListSerialization.h"
#include "ImageIO/ImageEncoder.h"
#include "PhoneClient/Modules/Chat/M/Contacts/ZVDetermineFriend.h"
#include "Testing/Harness.h"
#include "UIKit/Image/UIImage.h"
#include "app/Tools/JTWebImageManager.h"

namespace {

// Plain text is enough as cache content, since the eviction tests only ask whether bytes exist
// under a key and never decode them.
JTWebImageManager::Bytes bytesOf(const std::string& text) {
    return {text.begin(), text.end()};
}

class ZVDetermineFriendImagesTest : public ::testing::Test {
  protected:
    // The avatar URLs used as cache keys are built from this host.
    void SetUp() override { setenv("PHONECLIENT_API_HOST", "http://api.example:8080", 1); }
    std::string plistPath() const { return harness.home() + "/Documents/imageDate.plist"; }
    platform::testing::Harness harness;
};

TEST_F(ZVDetermineFriendImagesTest, EvictsTheAvatarUrlThatTheIdsLengthChooses) {
    // The lengths are 10, 8 and 11, and only the id of exactly ten characters evicts the group
    // avatar. The last id also begins with 2, which shows that the first digit does not decide.
    struct Case {
        std::string id;
        bool group;
    } cases[] = {{"2000000001", true}, {"10000001", false}, {"20000000011", false}};
    auto cache = JTWebImageManager::sharedManager();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const std::string user = ZVDetermineFriend::ZVHeadImageUrlImage(c.id);
        const std::string group = ZVDetermineFriend::ZVgroupHeadImageUrlImage(c.id);
        // Both URLs are stored, on disk too, so that the checks can show one gone and the other
        // untouched.
        cache->storeImage(nullptr, bytesOf("u"), user, true);
        cache->storeImage(nullptr, bytesOf("g"), group, true);

        ZVDetermineFriend::cleaWebImageWith(c.id);

        const std::string& evicted = c.group ? group : user;
        const std::string& kept = c.group ? user : group;
        EXPECT_EQ(cache->getImageDataForKey(evicted), std::nullopt);
        EXPECT_FALSE(cache->diskImageExistsForKey(evicted));
        EXPECT_TRUE(cache->diskImageExistsForKey(kept));
        // The manager is shared, so the surviving entry is removed before the next id.
        cache->removeImageForKey(kept);
    }
}

TEST_F(ZVDetermineFriendImagesTest, ClearingTheWholeCacheEmptiesMemoryAtOnceAndDiskLater) {
    auto cache = JTWebImageManager::sharedManager();
    // "a" goes to disk as well, "m" to memory only; that lets the two clearings be observed
    // separately.
    cache->storeImage(nullptr, bytesOf("a"), "a", true);
    cache->storeImage(nullptr, bytesOf("m"), "m", false);

    ZVDetermineFriend::cleaWebImage();
    EXPECT_EQ(cache->getImageDataForKey("m"), std::nullopt);
    // The disk is emptied in the background, so its result has to be waited for, while "m" above
    // is gone as soon as the call returns.
    ASSERT_TRUE(platform::testing::waitFor([&] { return !cache->diskImageExistsForKey("a"); }));
    EXPECT_EQ(cache->getImageDataForKey("a"), std::nullopt);
}

TEST_F(ZVDetermineFriendImagesTest, ImageBytesRoundTripThroughThePropertyList) {
    ImageFrame frame;
    frame.width = 3;
    frame.height = 2;
    frame.pixels.assign(6, 0xFF00FF00u);  // opaque green
    auto png = ImageEncoder::encodePNG(frame);
    ASSERT_TRUE(png);

    ZVDetermineFriend::saveImageDataWith(*png, std::string("avatar"));
    ZVDetermineFriend::saveImageDataWith(NSData(), std::nullopt);  // absent key: nothing
    // Absent data stores nothing under the key, so the lookup of "none" below finds no image.
    ZVDetermineFriend::saveImageDataWith(std::nullopt, std::string("none"));

    auto image = ZVDetermineFriend::getImageDataWith("avatar");
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size().width, 3);
    EXPECT_EQ(image->size().height, 2);
    EXPECT_EQ(ZVDetermineFriend::getImageDataWith("none"), nullptr);
    EXPECT_EQ(ZVDetermineFriend::getImageDataWith("missing"), nullptr);

    ZVDetermineFriend::clearPlistImageData();
    EXPECT_EQ(ZVDetermineFriend::getImageDataWith("avatar"), nullptr);
}

TEST_F(ZVDetermineFriendImagesTest, ShortTextsAndUnreadableFilesGiveNoImage) {
    // A stored text of ten characters or fewer is not taken for an image.
    ZVDetermineFriend::saveImageDataWith(NSData(std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7}),
                                         std::string("short"));  // 12 characters of base64
    ZVDetermineFriend::saveImageDataWith(NSData(std::vector<uint8_t>{1, 2, 3}),
                                         std::string("tiny"));  // 4 characters
    EXPECT_EQ(ZVDetermineFriend::getImageDataWith("tiny"), nullptr);
    EXPECT_EQ(ZVDetermineFriend::getImageDataWith("short"), nullptr);  // not an image

    // A damaged file reads as an empty store and is replaced by the next save.
    ASSERT_TRUE(NSData(std::vector<uint8_t>{'<', 'x'}).writeToFile(plistPath(), true));
    EXPECT_EQ(ZVDetermineFriend::getImageDataWith("tiny"), nullptr);
    ZVDetermineFriend::saveImageDataWith(NSData(std::vector<uint8_t>{9}), std::string("k"));
    auto stored = NSPropertyListSerialization::propertyListWithContentsOfFile(plistPath());
    ASSERT_TRUE(stored);
    // The byte 9 encodes to "CQ==". "short" and "tiny" are missing because the damaged file
    // counted as empty and the save wrote a new one.
    EXPECT_EQ(*stored, JsonValue({{"k", "CQ=="}}));
}

}  // namespace
