#pragma once
// The app's one image cache: the images it was given and their encoded
// bytes, by key (a file key or an image URL). Memory always; on disk as
// well when asked, one private file per key in
// Library/Caches/"JTWebImageCache", named by the MD5 hex of the key so a
// key never becomes a path. The cache calls never download.
//
// It is a view of the remote image loader's cache (ImageCache of
// Kits/RemoteImage, namespace "JTWebImageCache"): the shared facade installs
// its cache as the shared loader's, so images loaded by URL and the app's
// own keys live in one cache.
//
// Memory keeps the decoded image beside its bytes; an entry known only by
// its bytes (read back from disk, or stored without an image) is decoded on
// the first getImageForKey.
//
// Safe from any thread. The cache calls report no error: a write that fails
// leaves the entry out, a missing or unreadable file reads as no bytes.
//
// Besides the cache it downloads an image without a view (reported on the
// loader's background queue) and decodes image data for display.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Core/NSObject.h"
#include "Foundation/NSData.h"
#include "Kits/RemoteImage/RemoteImageTypes.h"

class ImageCache;
class RemoteImageManager;
class UIImage;

// Bits of downloadImageWithURL's options; only the priority is read, and
// high wins when both are set.
enum JTWebImageDownloadOptions : uint64_t {
    JTWebImageDownloadLowPriority = 1,
    JTWebImageDownloadHighPriority = 2,
};

// A URL argument that may be given as a URL or as a string; a string that is
// no valid URL gives none.
struct JTWebImageURL {
    std::optional<NSURL> url;
    JTWebImageURL() = default;
    JTWebImageURL(std::nullopt_t) {}
    JTWebImageURL(std::optional<NSURL> u) : url(std::move(u)) {}
    JTWebImageURL(NSURL u) : url(std::move(u)) {}
    JTWebImageURL(const std::string& s) : url(NSURL::URLWithString(s)) {}
    JTWebImageURL(const char* s) : url(s ? NSURL::URLWithString(s) : std::nullopt) {}
};

// One report of an image view's or a button's load: the image (or null),
// the error (or none), where the image came from, and the URL asked for.
using JTWebImageCompletion =
    std::function<void(const UIImageRef& image, const std::optional<NSError>& error,
                       ImageCacheType source, const std::optional<NSURL>& url)>;

// One report of downloadImageWithURL: the image (null on failure or
// cancellation), the data (always none), the error, finished (always true)
// and the URL asked for.
using JTWebImageDownloadCompletion = std::function<void(
    const UIImageRef& image, const std::optional<NSData>& data, const std::optional<NSError>& error,
    bool finished, const std::optional<NSURL>& url)>;

class JTWebImageManager : public NSObject {
    PF_CLASS(JTWebImageManager, NSObject)
  public:
    using Bytes = std::vector<uint8_t>;

    // The one facade, made on first use.
    static Ref<JTWebImageManager> sharedManager();

    JTWebImageManager();
    ~JTWebImageManager() override;

    // Keeps `image` and `data` under `key` in memory, and the bytes on disk
    // too when `toDisk` is set. An empty key stores nothing.
    void storeImage(Ref<const UIImage> image, const Bytes& data, const std::string& key,
                    bool toDisk);
    // The bytes under `key`: memory first, then disk (a disk hit is kept in
    // memory again).
    std::optional<Bytes> getImageDataForKey(const std::string& key) const;
    // The image under `key`: from memory, else decoded from the stored bytes
    // (memory, then disk) and kept in memory; null when there is none or the
    // bytes are not an image.
    Ref<const UIImage> getImageForKey(const std::string& key) const;
    bool diskImageExistsForKey(const std::string& key) const;
    // Forgets `key` in memory and on disk.
    void removeImageForKey(const std::string& key);
    // Empties the memory part; the files stay.
    void clearCache();
    // Removes every cached file; returns when done.
    void clearDisk();
    // Removes every cached file on the disk part's own background queue,
    // then runs `completion` (may be empty) there. Returns at once.
    void clearDiskOnCompletion(std::function<void()> completion);

    // The loader's shared image cache (this facade's once the shared facade
    // exists) and its shared manager.
    static Ref<ImageCache> imageCache();
    static Ref<RemoteImageManager> imageManager();

    // The URL's absolute string; none for none.
    std::optional<std::string> cacheKeyForURL(const std::optional<NSURL>& url) const;
    bool diskImageExistsForURL(const std::optional<NSURL>& url) const;
    // The disk part only, read and decoded on the cache's queue; `done` runs
    // on main with the image and Disk (a hit is kept in memory too), or null
    // and None.
    void queryDiskCacheForKey(const std::string& key,
                              std::function<void(UIImageRef, ImageCacheType)> done) const;
    // The disk part only, asked on the cache's queue; `completion` runs on
    // main. An image held only in memory counts as absent.
    void cachedImageExistsForURL(const std::optional<NSURL>& url,
                                 std::function<void(bool)> completion) const;
    void diskImageExistsForURL(const std::optional<NSURL>& url,
                               std::function<void(bool)> completion) const;
    // Bytes of every file of the disk part.
    uint64_t getSize() const;

    // Downloads one image without a view through the shared manager (into
    // the shared cache). The completion runs once, on the loader's
    // background queue, also for a missing or invalid URL (with an error).
    void downloadImageWithURL(const JTWebImageURL& url, uint64_t options, ImageProgress progress,
                              JTWebImageDownloadCompletion completed);
    // Data decoded for display at the main screen's scale: an animated image
    // when it has two frames or more, else its first frame; null for none
    // or for bytes that are no image.
    UIImageRef decodedImageWithData(const std::optional<NSData>& data) const;

    // The cache folder of the current sandbox and the file of `key` in it.
    static std::string diskCachePath();
    static std::string diskPathForKey(const std::string& key);

  private:
    struct State;
    std::unique_ptr<State> state_;
};
