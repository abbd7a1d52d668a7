// The image cache's disk manager: size after a store, cleaning with and
// without a closure, and one shared object across threads.
#include <thread>

#include "Foundation/NSPathUtilities.h"
#include "WebImageTestSupport.h"
#include "ui/WebImage/JTCacheManager.h"

namespace webimage_test {
namespace {

using platform::testing::waitFor;

class JTCacheManagerTest : public WebImageTest {
  protected:
    // Passes encoded bytes and no image, with the last argument asking for the disk, so what is
    // written is a PNG of known size.
    void storeOnDisk(const std::string& key) {
        const std::string png = pngOf(red);
        facade->storeImage(nullptr, JTWebImageManager::Bytes(png.begin(), png.end()), key, true);
    }
    Ref<JTCacheManager> manager = JTCacheManager::sharedManager();
};

TEST_F(JTCacheManagerTest, GetSizeCountsAStoredImage) {
    EXPECT_EQ(manager->getSize(), 0u);
    storeOnDisk("one");
    const uint64_t one = manager->getSize();
    // Only a lower bound is checked against the PNG, as the disk may count more than the bytes
    // themselves.
    EXPECT_GE(one, pngOf(red).size());
    storeOnDisk("two");
    // The same picture under a second key counts in full, so equal contents are not shared between
    // keys.
    EXPECT_EQ(manager->getSize(), 2 * one);
    EXPECT_EQ(manager->diskCachePath(),
              NSSearchPathForDirectoriesInDomains(NSCachesDirectory, NSUserDomainMask, true)[0]);
}

TEST_F(JTCacheManagerTest, CleaningEmptiesTheDiskPartBeforeTheNextSize) {
    struct Case {
        const char* name;
        bool withClosure;
    };
    for (const Case& c : {Case{"with closure", true}, Case{"without", false}}) {
        SCOPED_TRACE(c.name);
        storeOnDisk("a");
        storeOnDisk("b");
        // Without something on disk first, the zero size below would prove nothing.
        ASSERT_GT(manager->getSize(), 0u);
        int calls = 0;
        bool onMain = false;
        if (c.withClosure) {
            manager->cleanDiskWithCompletionBlock([&] {
                ++calls;
                onMain = platform::isMainThread();
            });
        } else {
            manager->cleanDisk();
        }
        // Asked right away, the size already follows the clean.
        EXPECT_EQ(manager->getSize(), 0u);
        EXPECT_FALSE(facade->diskImageExistsForKey("a"));
        platform::testing::runUntilIdle();
        if (c.withClosure) {
            ASSERT_TRUE(waitFor([&] { return calls > 0; }));
            // Runs whatever is still queued after the first call, so a closure called twice would
            // be caught by the count.
            platform::testing::runUntilIdle();
            EXPECT_EQ(calls, 1);
            EXPECT_TRUE(onMain);
        }
    }
}

TEST_F(JTCacheManagerTest, TheSharedManagerIsOneObjectAcrossThreads) {
    Ref<JTCacheManager> a, b;
    std::thread t1([&] { a = JTCacheManager::sharedManager(); });
    std::thread t2([&] { b = JTCacheManager::sharedManager(); });
    // Both threads are joined before `a` and `b` are read, so the comparison does not race with
    // the writes.
    t1.join();
    t2.join();
    EXPECT_EQ(a, b);
    EXPECT_EQ(a, manager);
}

}  // namespace
}  // namespace webimage_test
