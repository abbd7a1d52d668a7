/*
 * Runs size queries and cleans of the image cache one after another on a private queue. A clean
 * only hands its work to the cache, which finishes it elsewhere, so a size query drains the
 * cache's queue before it counts.
 */
#include "ui/WebImage/JTCacheManager.h"

#include <mutex>

#include "Core/Runtime.h"
#include "Foundation/NSPathUtilities.h"
#include "Kits/RemoteImage/ImageCache.h"
#include "app/Tools/JTWebImageManager.h"

namespace {

struct SharedCacheManager {
    std::mutex mutex;
    Ref<JTCacheManager> manager;
};

}  // namespace

Ref<JTCacheManager> JTCacheManager::sharedManager() {
    auto& s = platform::Runtime::current().slot<SharedCacheManager>();
    std::lock_guard lock(s.mutex);
    if (!s.manager) s.manager = alloc<JTCacheManager>();
    return s.manager;
}

JTCacheManager::JTCacheManager() : ioQueue_(dispatch_queue_create("JTCacheManager.io", nullptr)) {
    auto caches = NSSearchPathForDirectoriesInDomains(NSCachesDirectory, NSUserDomainMask, true);
    if (!caches.empty()) diskCachePath_ = caches.front();
}

JTCacheManager::~JTCacheManager() = default;

uint64_t JTCacheManager::getSize() {
    uint64_t size = 0;
    // The block may write to the local by reference because this call returns only after the block
    // has run. Called from a job already on ioQueue_, it would wait for itself forever.
    dispatch_sync(ioQueue_, [&size] {
        // A clean handed to the image cache before now runs on the cache's
        // own queue; wait for it too, so the size is not the one from before
        // the clean.
        auto facade = JTWebImageManager::sharedManager();
        dispatch_sync(JTWebImageManager::imageCache()->ioQueue(), [] {});
        size = facade->getSize();
    });
    return size;
}

void JTCacheManager::cleanDisk() {
    cleanDiskWithCompletionBlock({});
}

void JTCacheManager::cleanDiskWithCompletionBlock(std::function<void()> completion) {
    // The lambda is mutable so that the inner one can move the completion out instead of copying
    // it.
    dispatch_async(ioQueue_, [completion = std::move(completion)]() mutable {
        JTWebImageManager::sharedManager()->clearDiskOnCompletion(
            [completion = std::move(completion)] {
                if (completion) dispatch_async(dispatch_get_main_queue(), completion);
            });
    });
}
