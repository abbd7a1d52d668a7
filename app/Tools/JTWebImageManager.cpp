#include "app/Tools/JTWebImageManager.h"

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <mutex>
#include <unistd.h>

#include "Core/Runtime.h"
#include "Dispatch/Dispatch.h"
#include "Foundation/NSCache.h"
#include "Foundation/NSPathUtilities.h"
#include "Kits/KeyValueStore/KVFiles.h"
#include "Kits/Logging/LogFacade.h"
#include "UIKit/Image/UIImage.h"

namespace {

constexpr const char* kFolderName = "JTWebImageCache";
constexpr const char* kTempPrefix = ".jtwebimage-";
// Memory keeps recent images up to this many bytes; the disk has no limit.
constexpr size_t kMemoryCostLimit = 64u << 20;

struct Entry {
    Ref<const UIImage> image;
    JTWebImageManager::Bytes bytes;
};

struct SharedWebImageManager {
    std::mutex mutex;
    Ref<JTWebImageManager> manager;
};

SharedWebImageManager& sharedWebImageManager() {
    return platform::Runtime::current().slot<SharedWebImageManager>();
}

}  // namespace

struct JTWebImageManager::State {
    // Orders disk writes and removals of one key against each other.
    std::mutex diskMutex;
    mutable NSCache<std::string, std::shared_ptr<const Entry>> memory;
};

Ref<JTWebImageManager> JTWebImageManager::sharedManager() {
    auto& s = sharedWebImageManager();
    std::lock_guard lock(s.mutex);
    if (!s.manager) s.manager = alloc<JTWebImageManager>();
    return s.manager;
}

JTWebImageManager::JTWebImageManager() : state_(std::make_unique<State>()) {
    state_->memory.setTotalCostLimit(kMemoryCostLimit);
}

JTWebImageManager::~JTWebImageManager() = default;

std::string JTWebImageManager::diskCachePath() {
    auto caches = NSSearchPathForDirectoriesInDomains(NSCachesDirectory, NSUserDomainMask, true);
    if (caches.empty()) return {};
    return stringByAppendingPathComponent(caches.front(), kFolderName);
}

std::string JTWebImageManager::diskPathForKey(const std::string& key) {
    std::string folder = diskCachePath();
    if (folder.empty() || key.empty()) return {};
    return stringByAppendingPathComponent(folder, kits::detail::md5Hex(key));
}

void JTWebImageManager::storeImage(Ref<const UIImage> image, const Bytes& data,
                                   const std::string& key, bool toDisk) {
    if (key.empty()) return;
    auto entry = std::make_shared<const Entry>(Entry{std::move(image), data});
    state_->memory.setObject(entry, key, data.size());
    if (!toDisk) return;
    std::string path = diskPathForKey(key);
    if (path.empty()) return;
    std::lock_guard lock(state_->diskMutex);
    if (!kits::detail::makeDirectories(diskCachePath(), 0700) ||
        !kits::detail::writeFileAtomically(path, data, kTempPrefix)) {
        LOG_WARNING("image cache could not write an entry (%zu bytes)", data.size());
    }
}

std::optional<JTWebImageManager::Bytes> JTWebImageManager::getImageDataForKey(
    const std::string& key) const {
    if (key.empty()) return std::nullopt;
    if (auto hit = state_->memory.objectForKey(key)) return (*hit)->bytes;
    std::string path = diskPathForKey(key);
    if (path.empty()) return std::nullopt;
    std::optional<Bytes> bytes;
    {
        std::lock_guard lock(state_->diskMutex);
        bytes = kits::detail::readFile(path);
    }
    if (!bytes) return std::nullopt;
    state_->memory.setObject(std::make_shared<const Entry>(Entry{nullptr, *bytes}), key,
                             bytes->size());
    return bytes;
}

Ref<const UIImage> JTWebImageManager::getImageForKey(const std::string& key) const {
    if (key.empty()) return nullptr;
    if (auto hit = state_->memory.objectForKey(key); hit && (*hit)->image) return (*hit)->image;
    auto bytes = getImageDataForKey(key);
    if (!bytes) return nullptr;
    auto image = UIImage::imageWithData(NSData(*bytes));
    if (!image) return nullptr;
    state_->memory.setObject(std::make_shared<const Entry>(Entry{image, *bytes}), key,
                             bytes->size());
    return image;
}

bool JTWebImageManager::diskImageExistsForKey(const std::string& key) const {
    std::string path = diskPathForKey(key);
    if (path.empty()) return false;
    std::lock_guard lock(state_->diskMutex);
    return ::access(path.c_str(), F_OK) == 0;
}

void JTWebImageManager::removeImageForKey(const std::string& key) {
    if (key.empty()) return;
    state_->memory.removeObjectForKey(key);
    std::string path = diskPathForKey(key);
    if (path.empty()) return;
    std::lock_guard lock(state_->diskMutex);
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
        LOG_WARNING("image cache could not remove an entry (errno %d)", errno);
    }
}

void JTWebImageManager::clearCache() {
    state_->memory.removeAllObjects();
}

void JTWebImageManager::clearDiskOnCompletion(std::function<void()> completion) {
    // The disk part's own background queue: one serial queue for every
    // asynchronous clear, so two clears never interleave.
    static dispatch_queue_t queue = dispatch_queue_create("JTWebImageCache.disk", nullptr);
    Ref<JTWebImageManager> self = std::static_pointer_cast<JTWebImageManager>(shared_from_this());
    dispatch_async(queue, [self, completion = std::move(completion)] {
        self->clearDisk();
        if (completion) completion();
    });
}

void JTWebImageManager::clearDisk() {
    std::string folder = diskCachePath();
    if (folder.empty()) return;
    std::lock_guard lock(state_->diskMutex);
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    // Only entry files (and stray temporary files of ours) go: the folder
    // itself stays, with its mode.
    while (dirent* item = ::readdir(dir)) {
        std::string name = item->d_name;
        bool ours = kits::detail::isEntryName(name) || name.rfind(kTempPrefix, 0) == 0;
        if (ours) ::unlink(stringByAppendingPathComponent(folder, name).c_str());
    }
    ::closedir(dir);
}
