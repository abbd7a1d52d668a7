#include "app/Tools/JTWebImageManager.h"

#include <mutex>

#include "Core/Runtime.h"
#include "Kits/RemoteImage/ImageCache.h"
#include "Kits/RemoteImage/ImageCoding.h"
#include "Kits/RemoteImage/RemoteImageManager.h"
#include "UIKit/Image/UIImage.h"
#include "UIKit/UIScreen.h"

namespace {

constexpr const char* kFolderName = "JTWebImageCache";

struct SharedWebImageManager {
    std::mutex mutex;
    Ref<JTWebImageManager> manager;
};

SharedWebImageManager& sharedWebImageManager() {
    return platform::Runtime::current().slot<SharedWebImageManager>();
}

}  // namespace

// The facade is a view of the remote image loader's cache: one
// implementation of memory and disk for the facade and for images loaded by
// URL, in the facade's folder and file format.
struct JTWebImageManager::State {
    Ref<ImageCache> cache = alloc<ImageCache>(kFolderName);
};

Ref<JTWebImageManager> JTWebImageManager::sharedManager() {
    auto& s = sharedWebImageManager();
    std::lock_guard lock(s.mutex);
    if (!s.manager) {
        s.manager = alloc<JTWebImageManager>();
        // Images loaded by URL land in the same cache as the app's own keys.
        RemoteImageManager::sharedManager()->setImageCache(s.manager->state_->cache);
    }
    return s.manager;
}

JTWebImageManager::JTWebImageManager() : state_(std::make_unique<State>()) {}

JTWebImageManager::~JTWebImageManager() = default;

std::string JTWebImageManager::diskCachePath() {
    return ImageCache::diskCachePathForNamespace(kFolderName);
}

std::string JTWebImageManager::diskPathForKey(const std::string& key) {
    return ImageCache::cachePathForKey(kFolderName, key);
}

void JTWebImageManager::storeImage(Ref<const UIImage> image, const Bytes& data,
                                   const std::string& key, bool toDisk) {
    state_->cache->storeImage(image, data.empty() ? std::nullopt : std::optional<Bytes>(data), key,
                              toDisk);
}

std::optional<JTWebImageManager::Bytes> JTWebImageManager::getImageDataForKey(
    const std::string& key) const {
    return state_->cache->imageDataForKey(key);
}

Ref<const UIImage> JTWebImageManager::getImageForKey(const std::string& key) const {
    return state_->cache->imageFromCacheForKey(key);
}

bool JTWebImageManager::diskImageExistsForKey(const std::string& key) const {
    return state_->cache->diskImageExistsWithKey(key);
}

void JTWebImageManager::removeImageForKey(const std::string& key) {
    state_->cache->removeImageForKey(key, true);
}

void JTWebImageManager::clearCache() {
    state_->cache->clearMemory();
}

void JTWebImageManager::clearDiskOnCompletion(std::function<void()> completion) {
    // On the cache's own serial queue, behind any write still queued there;
    // the completion runs there too.
    auto cache = state_->cache;
    dispatch_async(cache->ioQueue(), [cache, completion = std::move(completion)] {
        cache->clearDiskNow();
        if (completion) completion();
    });
}

void JTWebImageManager::clearDisk() {
    state_->cache->clearDiskNow();
}

Ref<ImageCache> JTWebImageManager::imageCache() {
    return sharedManager()->state_->cache;
}

Ref<RemoteImageManager> JTWebImageManager::imageManager() {
    // The shared facade first, so the manager reads and fills its cache.
    sharedManager();
    return RemoteImageManager::sharedManager();
}

std::optional<std::string> JTWebImageManager::cacheKeyForURL(
    const std::optional<NSURL>& url) const {
    if (!url) return std::nullopt;
    return RemoteImageManager::cacheKeyForURL(url);
}

bool JTWebImageManager::diskImageExistsForURL(const std::optional<NSURL>& url) const {
    const auto key = cacheKeyForURL(url);
    return key && diskImageExistsForKey(*key);
}

void JTWebImageManager::queryDiskCacheForKey(
    const std::string& key, std::function<void(UIImageRef, ImageCacheType)> done) const {
    state_->cache->queryDiskCacheForKey(key, std::move(done));
}

void JTWebImageManager::cachedImageExistsForURL(const std::optional<NSURL>& url,
                                                std::function<void(bool)> completion) const {
    state_->cache->diskImageExistsWithKey(cacheKeyForURL(url).value_or(""), std::move(completion));
}

void JTWebImageManager::diskImageExistsForURL(const std::optional<NSURL>& url,
                                              std::function<void(bool)> completion) const {
    cachedImageExistsForURL(url, std::move(completion));
}

uint64_t JTWebImageManager::getSize() const {
    return state_->cache->getSize();
}

void JTWebImageManager::downloadImageWithURL(const JTWebImageURL& url, uint64_t options,
                                             ImageProgress progress,
                                             JTWebImageDownloadCompletion completed) {
    // A missing or invalid URL goes to the manager too: it reports an error,
    // so the caller always hears the end of what it asked for.
    auto op = imageManager()->loadImageWithURL(
        url.url, 0, std::move(progress),
        [completed = std::move(completed)](const UIImageRef& image,
                                           const std::optional<NSError>& error, ImageCacheType,
                                           bool, const std::optional<NSURL>& reported) {
            if (completed) completed(image, std::nullopt, error, true, reported);
        });
    if (options & JTWebImageDownloadHighPriority) {
        op->setQueuePriority(NSOperationQueuePriority::High);
    } else if (options & JTWebImageDownloadLowPriority) {
        op->setQueuePriority(NSOperationQueuePriority::Low);
    }
}

UIImageRef JTWebImageManager::decodedImageWithData(const std::optional<NSData>& data) const {
    if (!data || data->length() == 0) return nullptr;
    auto image = kits::imagecoding::decode(*data, UIScreen::mainScreen()->scale());
    if (!image) return nullptr;
    // A single-frame animation is shown as its still frame.
    if (image->images().size() == 1) return image->images().front();
    return image;
}
