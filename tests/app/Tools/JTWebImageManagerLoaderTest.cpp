// The facade and the remote image loader share one cache: what one stores
// the other finds, in the facade's folder, with no second copy on disk.
#include <gtest/gtest.h>

#include <dirent.h>

#include <functional>
#include <string>

#include "ImageIO/ImageEncoder.h"
#include "Kits/RemoteImage/RemoteImageManager.h"
#include "Testing/Harness.h"
#include "UIKit/Image/UIImage.h"
#include "app/Tools/JTWebImageManager.h"

namespace {

using Bytes = JTWebImageManager::Bytes;

// Checks that the image cache facade and the remote image loader work on one cache. The fixture
// takes both shared objects inside a fresh sandbox; each case then stores a small PNG, made here,
// through one side and looks it up through the other. Counting the files in the facade's folder
// after each store shows that an entry is written once.
Bytes greenSquarePng() {
    ImageFrame frame;
    frame.width = 2;
    frame.height = 2;
    frame.pixels.assign(4, 0xFF00FF00u);
    auto data = ImageEncoder::encodePNG(frame);
    return Bytes(data->bytes(), data->bytes() + data->length());
}

// Skips names that start with a dot, which covers the folder's own two entries. A folder that
// cannot be opened counts as 0.
size_t filesIn(const std::string& folder) {
    size_t n = 0;
    if (DIR* d = ::opendir(folder.c_str())) {
        while (dirent* e = ::readdir(d)) n += e->d_name[0] != '.';
        ::closedir(d);
    }
    return n;
}

class JTWebImageManagerLoaderTest : public ::testing::Test {
  protected:
    // Declared first so that the sandbox exists before the shared managers below are asked for.
    platform::testing::Harness harness;
    Ref<JTWebImageManager> facade = JTWebImageManager::sharedManager();
    Ref<ImageCache> loaderCache = RemoteImageManager::sharedManager()->imageCache();
};

TEST_F(JTWebImageManagerLoaderTest, TheLoaderUsesTheFacadesCache) {
    EXPECT_EQ(loaderCache->diskCachePath(), JTWebImageManager::diskCachePath());
    // A second facade object (not the shared one) leaves the loader alone.
    alloc<JTWebImageManager>();
    EXPECT_EQ(RemoteImageManager::sharedManager()->imageCache(), loaderCache);
}

TEST_F(JTWebImageManagerLoaderTest, WhatOneSideStoresTheOtherFinds) {
    struct Case {
        const char* name;
        std::function<void(const std::string&)> store;
        std::function<bool(const std::string&)> find;
    };
    const std::vector<Case> cases = {
        {"loader stores, facade finds",
         [&](const std::string& key) { loaderCache->storeImage(nullptr, greenSquarePng(), key, true); },
         [&](const std::string& key) {
             // The image alone could come from memory; the second check asks for the file as well.
             return facade->getImageForKey(key) && facade->diskImageExistsForKey(key);
         }},
        {"facade stores, loader finds",
         [&](const std::string& key) { facade->storeImage(nullptr, greenSquarePng(), key, true); },
         [&](const std::string& key) {
             return loaderCache->imageFromCacheForKey(key) &&
                    loaderCache->diskImageExistsWithKey(key);
         }},
    };
    size_t stored = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The case name makes the key unique, so the second case cannot find what the first one
        // stored.
        const std::string key = std::string("http://127.0.0.1:1/") + c.name;
        c.store(key);
        ++stored;
        EXPECT_TRUE(c.find(key));
        // One file per entry, in the one folder.
        EXPECT_EQ(filesIn(JTWebImageManager::diskCachePath()), stored);
    }
}

}  // namespace
