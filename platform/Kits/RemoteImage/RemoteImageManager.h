#pragma once
// Loads images by URL: the image cache first (memory, then disk), then the
// network through the downloader; a downloaded image is decoded off the
// main thread under the decoders' limits and stored in the cache (memory
// and disk, the bytes unchanged) under the URL's absolute string.
//
// Reports of a load run on the downloader's background queue, never on the
// caller's thread: a nil or invalid URL (not http or https) reports an
// error too, so a caller always hears the end of what it asked for.
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Core/NSObject.h"
#include "Kits/RemoteImage/ImageCache.h"
#include "Kits/RemoteImage/ImageOperation.h"
#include "Kits/RemoteImage/RemoteImageDownloader.h"

class RemoteImageManager : public NSObject {
    PF_CLASS(RemoteImageManager, NSObject)
  public:
    // The shared manager of the process, with the shared image cache
    // ("RemoteImageCache") unless another cache was installed.
    static Ref<RemoteImageManager> sharedManager();

    RemoteImageManager(Ref<ImageCache> cache, Ref<RemoteImageDownloader> downloader);
    ~RemoteImageManager() override;

    // `options`: RemoteImageOptions bits. The returned operation may be
    // cancelled, and its queue priority changed while its download waits.
    Ref<ImageOperation> loadImageWithURL(const std::optional<NSURL>& url, uint64_t options,
                                         ImageProgress progress, ImageCompletion completed);
    // The URL's absolute string; "" for none.
    static std::string cacheKeyForURL(const std::optional<NSURL>& url);
    // True for an absolute http or https URL with a host.
    static bool isLoadableURL(const std::optional<NSURL>& url);

    Ref<ImageCache> imageCache() const;
    // Loads started afterwards read and fill `cache` (one cache for the
    // whole app: the app installs its own here).
    void setImageCache(Ref<ImageCache> cache);
    const Ref<RemoteImageDownloader>& imageDownloader() const { return downloader_; }

    void cancelAll();
    // True while some load has not reported its end.
    bool isRunning() const;

  private:
    void startDownload(const Ref<ImageOperation>& op, const NSURL& url, uint64_t options,
                       ImageProgress progress, const Ref<ImageCache>& cache);
    void forget(const ImageOperation* op);

    mutable std::mutex mutex_;
    Ref<ImageCache> cache_;
    Ref<RemoteImageDownloader> downloader_;
    // Loads that have not ended: the manager keeps them alive for callers
    // that drop the operation.
    std::vector<Ref<ImageOperation>> running_;
};
