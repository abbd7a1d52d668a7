#pragma once
// The image cache: a memory part and a disk part, both keyed by strings (a
// URL's absolute string, or a caller's own key).
//
// Memory: an NSCache charged by pixel bytes (an entry known only by its
// encoded bytes is charged by those), least recently used out first.
// Disk: one private file (0600) per key in Library/Caches/<namespace>
// (0700), named by the MD5 hex of the key so a key never becomes a path,
// holding the encoded bytes unchanged; the image's scale is written beside
// it in "<name>.scale" when it is not 1.
//
// Safe from any thread. Disk work that the caller does not wait for runs on
// the cache's own serial queue; completions named "on main" run on the main
// queue. Nothing reports an error: a failed write leaves the entry out, a
// missing or unreadable file reads as nothing.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Core/NSObject.h"
#include "Dispatch/Dispatch.h"
#include "Kits/RemoteImage/RemoteImageTypes.h"
#include "UIKit/Image/UIImage.h"

class ImageCache : public NSObject {
    PF_CLASS(ImageCache, NSObject)
  public:
    using Bytes = std::vector<uint8_t>;

    // `nameSpace` names the folder under Library/Caches; it must be a plain
    // name (no "/", not "." or ".."), else "default" is used.
    explicit ImageCache(const std::string& nameSpace);
    ~ImageCache() override;

    // ---- lookups ----
    UIImageRef imageFromMemoryCacheForKey(const std::string& key) const;
    // Reads and decodes the file on the calling thread; a hit is kept in
    // memory.
    UIImageRef imageFromDiskCacheForKey(const std::string& key) const;
    // Memory, then disk.
    UIImageRef imageFromCacheForKey(const std::string& key) const;
    // Disk only, on the cache's queue; `done` runs on main with the image
    // and Disk, or null and None.
    void queryDiskCacheForKey(const std::string& key,
                              std::function<void(UIImageRef, ImageCacheType)> done) const;
    // The bytes of the disk entry.
    std::optional<Bytes> diskImageDataForKey(const std::string& key) const;
    // The bytes the memory part keeps for the key, else the disk entry's
    // (then kept in memory too).
    std::optional<Bytes> imageDataForKey(const std::string& key) const;
    bool diskImageExistsWithKey(const std::string& key) const;
    // Asks on the cache's queue; `done` runs on main.
    void diskImageExistsWithKey(const std::string& key, std::function<void(bool)> done) const;

    // ---- store ----
    // Memory at once (the image, or the bytes alone when there is no image);
    // with `toDisk`, the bytes unchanged at once, or, with no bytes, an
    // encoding of the image (PNG when it has alpha, else JPEG 0.9) written
    // from the cache's queue. Nothing is stored for an empty key or with
    // neither image nor bytes.
    void storeImage(const UIImageRef& image, const std::optional<Bytes>& imageData,
                    const std::string& key, bool toDisk);

    // ---- removal ----
    // `completion` (may be empty) runs on main once the entry is gone.
    void removeImageForKey(const std::string& key, bool fromDisk,
                           std::function<void()> completion = {});
    void clearMemory();
    // Removes every entry file on the cache's queue; `completion` (may be
    // empty) then runs on main. The folder stays, private.
    void clearDisk(std::function<void()> completion);
    // The same, synchronously on the calling thread.
    void clearDiskNow();
    // Bytes of every file of the disk part, and the number of entries.
    uint64_t getSize() const;
    size_t getDiskCount() const;

    // ---- settings and places ----
    size_t maxMemoryCost() const;
    void setMaxMemoryCost(size_t bytes);
    size_t memoryCount() const;
    size_t memoryCost() const;
    const std::string& nameSpace() const { return nameSpace_; }
    // The folder in the current sandbox, and the file of a key in it ("" for
    // an empty key or no sandbox).
    std::string diskCachePath() const;
    std::string defaultCachePathForKey(const std::string& key) const;
    // The same for a namespace, without a cache object.
    static std::string diskCachePathForNamespace(const std::string& nameSpace);
    static std::string cachePathForKey(const std::string& nameSpace, const std::string& key);
    // The serial queue the disk work runs on.
    const dispatch_queue_t& ioQueue() const { return ioQueue_; }

  private:
    struct State;
    std::string nameSpace_;
    dispatch_queue_t ioQueue_;
    // Shared with the work queued on ioQueue_, which may outlive a call.
    std::shared_ptr<State> state_;
};
