/*
 * Keeps images by key in a memory cache and in a folder under the user's caches directory. Lookups
 * that consult both try memory first, and an image decoded from disk is put back in memory.
 * Encoded bytes are written on the caller's thread, while images without bytes are encoded on the
 * serial ioQueue_. Queued blocks capture the shared State and not the cache object, so they can
 * finish after the cache is gone. diskMutex orders file access between the queue and direct
 * callers.
 */
#include "Kits/RemoteImage/ImageCache.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

#include "Foundation/NSCache.h"
#include "Foundation/NSPathUtilities.h"
#include "Kits/KeyValueStore/KVFiles.h"
#include "Kits/Logging/LogFacade.h"
#include "Kits/RemoteImage/ImageCoding.h"

namespace {

// write gives this prefix to the atomic writer and forEachFile recognises leftovers by it, so both
// must use the same one.
constexpr const char* kTempPrefix = ".imagecache-";
// forEachFile strips this suffix with a literal length of 6; change both together.
constexpr const char* kScaleSuffix = ".scale";
constexpr const char* kDefaultNamespace = "default";
// Recent images up to this many pixel bytes; the disk has no limit.
constexpr size_t kDefaultMemoryCost = 64u << 20;

// Accepts a name that is a single path component, so the folder stays directly inside the caches
// directory. "a/b", ".." and an empty name are refused, and callers then use the default
// namespace.
bool plainName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

std::vector<uint8_t> bytesOf(const std::string& s) {
    return std::vector<uint8_t>(s.begin(), s.end());
}

}  // namespace

// An empty result means there is no caches directory. pathIn passes the emptiness on, and the disk
// operations then report failure or do nothing.
static std::string folderOf(const std::string& folderName) {
    auto caches = NSSearchPathForDirectoriesInDomains(NSCachesDirectory, NSUserDomainMask, true);
    if (caches.empty()) return {};
    return stringByAppendingPathComponent(caches.front(), folderName);
}

static std::string pathIn(const std::string& folder, const std::string& key) {
    if (folder.empty() || key.empty()) return {};
    return kits::detail::entryPath(folder, key);
}

// What memory holds for one key: an image, its encoded bytes, or both. Entries are shared as
// const, so gaining an image or bytes means storing a new entry in place of the old one.
struct ImageCacheEntry {
    UIImageRef image;
    // The encoded bytes when the caller gave them (or they came from disk).
    std::optional<ImageCache::Bytes> bytes;
    // Kept beside the bytes so that a later decode gives the image the same scale.
    double scale = 1;
};

// The part of the cache that queued work needs, owned through a shared pointer by the cache and by
// the blocks in flight.
struct ImageCache::State {
    std::string folderName;
    // Orders disk writes, reads and removals against each other.
    mutable std::mutex diskMutex;
    mutable NSCache<std::string, std::shared_ptr<const ImageCacheEntry>> memory;

    std::string folder() const { return folderOf(folderName); }
    std::string pathFor(const std::string& key) const { return pathIn(folder(), key); }

    // An entry with an image is charged for its pixels alone, even when it also holds bytes; one
    // without an image is charged its byte length. The cost is worked out before the entry is
    // moved away.
    void keep(const std::string& key, std::shared_ptr<const ImageCacheEntry> entry) const {
        size_t cost = entry->image ? kits::imagecoding::pixelCost(entry->image)
                                   : (entry->bytes ? entry->bytes->size() : 0);
        memory.setObject(std::move(entry), key, cost);
    }

    bool write(const std::string& key, const Bytes& bytes, double scale) const {
        std::string path = pathFor(key);
        if (path.empty()) return false;
        // Held over both the entry and its scale file, so read cannot pair new bytes with the
        // scale of an earlier write.
        std::lock_guard lock(diskMutex);
        if (!kits::detail::ensurePrivateFolder(folder()) ||
            !kits::detail::writeFileAtomically(path, bytes, kTempPrefix)) {
            LOG_WARNING("image cache could not write an entry (%zu bytes)", bytes.size());
            return false;
        }
        std::string sidecar = path + kScaleSuffix;
        // Scale 1 is stored as the absence of a sidecar. When a key saved at scale 2 is saved
        // again at 1, the old sidecar has to go, or read would still return 2.
        if (scale != 1) {
            char text[32];
            std::snprintf(text, sizeof text, "%g", scale);
            if (!kits::detail::writeFileAtomically(sidecar, bytesOf(text), kTempPrefix))
                LOG_WARNING("image cache could not record an entry's scale");
        } else {
            ::unlink(sidecar.c_str());
        }
        return true;
    }

    // Returns the bytes as stored. Callers that need no scale pass null, which skips the sidecar.
    std::optional<Bytes> read(const std::string& key, double* scale) const {
        std::string path = pathFor(key);
        if (path.empty()) return std::nullopt;
        std::lock_guard lock(diskMutex);
        auto bytes = kits::detail::readFile(path);
        if (bytes && scale) {
            *scale = 1;
            if (auto text = kits::detail::readFile(path + kScaleSuffix)) {
                std::string s(text->begin(), text->end());
                double v = std::strtod(s.c_str(), nullptr);
                // Text that is not a number parses as 0 and is ignored like an 8 would be, leaving
                // the scale at 1; "1.5" is taken.
                if (v > 0 && v <= 4) *scale = v;
            }
        }
        return bytes;
    }

    bool exists(const std::string& key) const {
        std::string path = pathFor(key);
        if (path.empty()) return false;
        std::lock_guard lock(diskMutex);
        struct stat st {};
        // lstat does not follow links, so a symbolic link or a folder at this path does not count
        // as an entry.
        return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    }

    // The lock is released once read returns, so decoding does not hold up other disk work. Bytes
    // that fail to decode give null and leave both file and memory as they were.
    UIImageRef fromDisk(const std::string& key) const {
        double scale = 1;
        auto bytes = read(key, &scale);
        if (!bytes) return nullptr;
        auto image = kits::imagecoding::decode(NSData(*bytes), scale);
        if (!image) return nullptr;
        keep(key, std::make_shared<const ImageCacheEntry>(ImageCacheEntry{image, bytes, scale}));
        return image;
    }

    void remove(const std::string& key) const {
        std::string path = pathFor(key);
        if (path.empty()) return;
        std::lock_guard lock(diskMutex);
        // A missing file is no failure: removeImageForKey removes the same entry twice, and the
        // second pass normally finds nothing.
        if (::unlink(path.c_str()) != 0 && errno != ENOENT)
            LOG_WARNING("image cache could not remove an entry (errno %d)", errno);
        ::unlink((path + kScaleSuffix).c_str());
    }

    // Calls `fn(name, path)` for every file the cache wrote (entries, their
    // scale sidecars and stray temporary files).
    template <class Fn>
    void forEachFile(Fn fn) const {
        // Takes no lock itself. Callers hold diskMutex around the walk, and since that mutex is
        // not recursive, fn must not call read, write, exists or remove.
        std::string dir = folder();
        if (dir.empty()) return;
        DIR* d = ::opendir(dir.c_str());
        if (!d) return;
        while (dirent* item = ::readdir(d)) {
            std::string name = item->d_name;
            std::string stem = name;
            if (stem.size() > 6 && stem.compare(stem.size() - 6, 6, kScaleSuffix) == 0)
                stem.resize(stem.size() - 6);
            // Files that match neither form are skipped, so clear leaves them in place and getSize
            // does not count them.
            bool ours = kits::detail::isEntryName(stem) || name.rfind(kTempPrefix, 0) == 0;
            if (ours) fn(name, stringByAppendingPathComponent(dir, name));
        }
        ::closedir(d);
    }

    // Deletes the files but not the folder, and leaves memory alone.
    void clear() const {
        std::lock_guard lock(diskMutex);
        forEachFile([](const std::string&, const std::string& path) { ::unlink(path.c_str()); });
    }
};

// A refused name falls back to the default namespace and so shares its folder. The queue label is
// built from nameSpace_, which therefore has to be declared before ioQueue_.
ImageCache::ImageCache(const std::string& nameSpace)
    : nameSpace_(plainName(nameSpace) ? nameSpace : kDefaultNamespace),
      ioQueue_(dispatch_queue_create(("ImageCache." + nameSpace_).c_str(), nullptr)),
      state_(std::make_shared<State>()) {
    state_->folderName = nameSpace_;
    state_->memory.setTotalCostLimit(kDefaultMemoryCost);
}

ImageCache::~ImageCache() = default;

std::string ImageCache::diskCachePath() const {
    return state_->folder();
}

std::string ImageCache::defaultCachePathForKey(const std::string& key) const {
    return state_->pathFor(key);
}

// Applies the same fallback as the constructor, so the path agrees with diskCachePath of a cache
// made with that name.
std::string ImageCache::diskCachePathForNamespace(const std::string& nameSpace) {
    return folderOf(plainName(nameSpace) ? nameSpace : kDefaultNamespace);
}

std::string ImageCache::cachePathForKey(const std::string& nameSpace, const std::string& key) {
    return pathIn(diskCachePathForNamespace(nameSpace), key);
}

// Does not decode: an entry known by its bytes alone gives null here, while imageFromCacheForKey
// would turn it into an image.
UIImageRef ImageCache::imageFromMemoryCacheForKey(const std::string& key) const {
    if (key.empty()) return nullptr;
    auto hit = state_->memory.objectForKey(key);
    return hit ? (*hit)->image : nullptr;
}

// Skips the memory lookup but still leaves the decoded image in memory for the next caller.
UIImageRef ImageCache::imageFromDiskCacheForKey(const std::string& key) const {
    if (key.empty()) return nullptr;
    return state_->fromDisk(key);
}

// Tries the cheapest source first: a decoded image, then bytes in memory, then the disk. Bytes in
// memory that do not decode fall through to the file.
UIImageRef ImageCache::imageFromCacheForKey(const std::string& key) const {
    if (key.empty()) return nullptr;
    if (auto hit = state_->memory.objectForKey(key)) {
        if ((*hit)->image) return (*hit)->image;
        // Known by its bytes only: decode them once and keep the image.
        if ((*hit)->bytes) {
            auto image = kits::imagecoding::decode(NSData(*(*hit)->bytes), (*hit)->scale);
            if (image) {
                state_->keep(key, std::make_shared<const ImageCacheEntry>(
                                      ImageCacheEntry{image, (*hit)->bytes, (*hit)->scale}));
                return image;
            }
        }
    }
    return state_->fromDisk(key);
}

// Goes straight to disk without looking in memory. done is called on the main queue in every case,
// with null and None for an empty key or a miss.
void ImageCache::queryDiskCacheForKey(const std::string& key,
                                      std::function<void(UIImageRef, ImageCacheType)> done) const {
    if (!done) return;
    dispatch_async(ioQueue_, [state = state_, key, done = std::move(done)] {
        UIImageRef image = key.empty() ? nullptr : state->fromDisk(key);
        dispatch_async(dispatch_get_main_queue(), [image, done] {
            done(image, image ? ImageCacheType::Disk : ImageCacheType::None);
        });
    });
}

// Leaves memory untouched, unlike imageDataForKey, which keeps what it reads.
std::optional<ImageCache::Bytes> ImageCache::diskImageDataForKey(const std::string& key) const {
    if (key.empty()) return std::nullopt;
    return state_->read(key, nullptr);
}

std::optional<ImageCache::Bytes> ImageCache::imageDataForKey(const std::string& key) const {
    if (key.empty()) return std::nullopt;
    if (auto hit = state_->memory.objectForKey(key); hit && (*hit)->bytes) return (*hit)->bytes;
    double scale = 1;
    auto bytes = state_->read(key, &scale);
    if (!bytes) return std::nullopt;
    // The scale goes in with the bytes, so imageFromCacheForKey can decode them later without
    // reading the sidecar again.
    state_->keep(key,
                 std::make_shared<const ImageCacheEntry>(ImageCacheEntry{nullptr, bytes, scale}));
    return bytes;
}

// Asks the disk alone. An image stored without bytes can be in memory and still give false until
// its queued encoding has been written.
bool ImageCache::diskImageExistsWithKey(const std::string& key) const {
    return state_->exists(key);
}

void ImageCache::diskImageExistsWithKey(const std::string& key,
                                        std::function<void(bool)> done) const {
    if (!done) return;
    // Being on the serial queue, the check runs after the encodings queued before it.
    dispatch_async(ioQueue_, [state = state_, key, done = std::move(done)] {
        bool found = state->exists(key);
        dispatch_async(dispatch_get_main_queue(), [found, done] { done(found); });
    });
}

// Memory is filled before the call returns. With bytes, the file is written by then too; without
// them, it appears once the queue has encoded the image. Empty bytes count as none, and with no
// image either, nothing is stored.
void ImageCache::storeImage(const UIImageRef& image, const std::optional<Bytes>& imageData,
                            const std::string& key, bool toDisk) {
    if (key.empty()) return;
    const bool hasBytes = imageData && !imageData->empty();
    if (!image && !hasBytes) return;
    const double scale = image ? image->scale() : 1;
    state_->keep(key, std::make_shared<const ImageCacheEntry>(
                          ImageCacheEntry{image, hasBytes ? imageData : std::nullopt, scale}));
    if (!toDisk) return;
    if (hasBytes) {
        state_->write(key, *imageData, scale);
        return;
    }
    dispatch_async(ioQueue_, [state = state_, image, key, scale] {
        auto encoded = kits::imagecoding::encodeForDisk(image);
        // An image that cannot be encoded stays in memory and leaves the disk as it was.
        if (!encoded) return;
        state->write(key, Bytes(encoded->bytes(), encoded->bytes() + encoded->length()), scale);
    });
}

// An empty key removes nothing but still completes. Without fromDisk the file stays, so a later
// disk lookup can bring the image back into memory. completion runs on the main queue, after the
// queued removal when there is one.
void ImageCache::removeImageForKey(const std::string& key, bool fromDisk,
                                   std::function<void()> completion) {
    if (!key.empty()) state_->memory.removeObjectForKey(key);
    if (fromDisk && !key.empty()) {
        // Behind any write still queued for the key.
        dispatch_async(ioQueue_, [state = state_, key, completion = std::move(completion)] {
            state->remove(key);
            if (completion) dispatch_async(dispatch_get_main_queue(), completion);
        });
        // Gone for synchronous readers at once as well.
        state_->remove(key);
        return;
    }
    if (completion) dispatch_async(dispatch_get_main_queue(), std::move(completion));
}

void ImageCache::clearMemory() {
    state_->memory.removeAllObjects();
}

// Encodings queued earlier are written first and then deleted with the rest. Memory keeps its
// entries, so those images can still be found there.
void ImageCache::clearDisk(std::function<void()> completion) {
    dispatch_async(ioQueue_, [state = state_, completion = std::move(completion)] {
        state->clear();
        if (completion) dispatch_async(dispatch_get_main_queue(), completion);
    });
}

// Runs on the caller's thread and does not wait for ioQueue_, so an encoding still queued writes
// its file afterwards.
void ImageCache::clearDiskNow() {
    state_->clear();
}

// Sidecars and stray temporary files count too: an entry of 1000 bytes with the sidecar "2" makes
// 1001.
uint64_t ImageCache::getSize() const {
    uint64_t total = 0;
    std::lock_guard lock(state_->diskMutex);
    state_->forEachFile([&total](const std::string&, const std::string& path) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            total += static_cast<uint64_t>(st.st_size);
    });
    return total;
}

size_t ImageCache::getDiskCount() const {
    size_t count = 0;
    std::lock_guard lock(state_->diskMutex);
    state_->forEachFile([&count](const std::string& name, const std::string&) {
        // Tests the full name, suffix included, so a sidecar is not taken for a second entry.
        if (kits::detail::isEntryName(name)) ++count;
    });
    return count;
}

size_t ImageCache::maxMemoryCost() const {
    return state_->memory.totalCostLimit();
}

// Uses the same unit as the costs given in keep: pixel bytes for images, byte length for entries
// without one.
void ImageCache::setMaxMemoryCost(size_t bytes) {
    state_->memory.setTotalCostLimit(bytes);
}

size_t ImageCache::memoryCount() const {
    return state_->memory.count();
}

size_t ImageCache::memoryCost() const {
    return state_->memory.totalCost();
}
