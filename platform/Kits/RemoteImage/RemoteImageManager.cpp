/*
 * Finds an image for a URL and reports it through an operation handed back to the caller. A load
 * runs from the caller's thread to the cache's IO queue, where memory and then disk are asked, and
 * on a miss to the downloader, whose callbacks decode, store and report. The manager's mutex
 * guards the installed cache and the list of running operations, and is released before an
 * operation is cancelled. An operation leaves that list once it has ended or been cancelled. The
 * shared manager sits in a slot of the current runtime, with a mutex of its own.
 */
#include "Kits/RemoteImage/RemoteImageManager.h"

#include <algorithm>

#include "Core/Runtime.h"
#include "ImageIO/IncrementalImageDecoder.h"
#include "Kits/RemoteImage/ImageCoding.h"

namespace {

// Holds the manager that sharedManager() hands out. Its mutex covers both creation and shutdown,
// so two threads asking at once get one manager, and stopWork() cannot meet a half-made one.
struct SharedRemoteImageManager {
    std::mutex mutex;
    Ref<RemoteImageManager> manager;
    void stopWork() {
        std::lock_guard lock(mutex);
        if (!manager) return;
        // Cancelling comes first, while the downloader still has its jobs; forgetAll() then drops
        // what is left.
        manager->cancelAll();
        // The runtime is ending: the cancelled downloads' ends will not be
        // reported, so their jobs (which hold the loads) are let go now.
        manager->imageDownloader()->forgetAll();
    }
};

NSError errorOf(int64_t code, const std::string& text) {
    return NSError::make(RemoteImageErrorDomain, code, text);
}

}  // namespace

Ref<RemoteImageManager> RemoteImageManager::sharedManager() {
    auto& s = platform::Runtime::current().slot<SharedRemoteImageManager>();
    std::lock_guard lock(s.mutex);
    if (!s.manager) {
        s.manager = alloc<RemoteImageManager>(alloc<ImageCache>("RemoteImageCache"),
                                              alloc<RemoteImageDownloader>());
    }
    return s.manager;
}

RemoteImageManager::RemoteImageManager(Ref<ImageCache> cache, Ref<RemoteImageDownloader> downloader)
    : cache_(std::move(cache)), downloader_(std::move(downloader)) {}

RemoteImageManager::~RemoteImageManager() = default;

std::string RemoteImageManager::cacheKeyForURL(const std::optional<NSURL>& url) {
    return url ? url->absoluteString() : std::string();
}

bool RemoteImageManager::isLoadableURL(const std::optional<NSURL>& url) {
    if (!url) return false;
    return (url->scheme() == "http" || url->scheme() == "https") && !url->host().empty();
}

Ref<ImageCache> RemoteImageManager::imageCache() const {
    std::lock_guard lock(mutex_);
    return cache_;
}

void RemoteImageManager::setImageCache(Ref<ImageCache> cache) {
    // A null cache is ignored and the present one stays, because loadImageWithURL uses cache_
    // without testing it.
    if (!cache) return;
    std::lock_guard lock(mutex_);
    cache_ = std::move(cache);
}

Ref<ImageOperation> RemoteImageManager::loadImageWithURL(const std::optional<NSURL>& url,
                                                         uint64_t options, ImageProgress progress,
                                                         ImageCompletion completed) {
    // Needs the manager to be owned by a Ref already; shared_from_this() throws on one that is
    // not. The strong reference keeps the manager alive while the closures below wait on their
    // queues.
    Ref<RemoteImageManager> self = std::static_pointer_cast<RemoteImageManager>(shared_from_this());
    auto op = alloc<ImageOperation>(url, std::move(completed));
    const auto& reportQueue = downloader_->callbackQueue();
    // Set before anything is dispatched, so the operation knows its queue by the time a first
    // report is made.
    op->setReportQueue(reportQueue);

    if (!isLoadableURL(url)) {
        dispatch_async(reportQueue, [op] {
            op->report(nullptr, errorOf(RemoteImageErrorBadURL, "no valid image URL"),
                       ImageCacheType::None, true);
        });
        return op;
    }
    {
        std::lock_guard lock(mutex_);
        running_.push_back(op);
    }
    // imageCache() locks mutex_ itself, which is why the block above has already let it go. The
    // cache is picked once here: a setImageCache() during the load changes neither where this load
    // looks nor where it stores.
    Ref<ImageCache> cache = imageCache();
    const std::string key = cacheKeyForURL(url);
    // The cache is asked on its own queue: a disk read never waits behind
    // downloads, nor holds up the caller.
    dispatch_async(cache->ioQueue(), [self, op, cache, key, url = *url, options,
                                      progress = std::move(progress), reportQueue]() mutable {
        // The operation may have ended while this block waited on the IO queue; then neither the
        // disk nor the network is touched.
        if (op->isFinished()) {
            self->forget(op.get());
            return;
        }
        ImageCacheType source = ImageCacheType::Memory;
        UIImageRef image = cache->imageFromMemoryCacheForKey(key);
        if (!image) {
            source = ImageCacheType::Disk;
            image = cache->imageFromDiskCacheForKey(key);
        }
        if (image) {
            // The operation is forgotten after its report, so the list keeps it until the caller
            // has been told.
            dispatch_async(reportQueue, [self, op, image, source] {
                op->report(image, std::nullopt, source, true);
                self->forget(op.get());
            });
            return;
        }
        self->startDownload(op, url, options, std::move(progress), cache);
    });
    return op;
}

void RemoteImageManager::startDownload(const Ref<ImageOperation>& op, const NSURL& url,
                                       uint64_t options, ImageProgress progress,
                                       const Ref<ImageCache>& cache) {
    Ref<RemoteImageManager> self = std::static_pointer_cast<RemoteImageManager>(shared_from_this());
    Weak<ImageOperation> weakOp = op;
    const bool progressive = options & RemoteImageProgressiveDownload;
    // Shared by the copies of the data callback, since the decoder must gather the bytes from one
    // chunk to the next. Without the progressive bit it stays null and chunks only drive the
    // progress closure.
    auto decoder = progressive ? std::make_shared<IncrementalImageDecoder>() : nullptr;
    RemoteImageDownloader::Callbacks callbacks;
    // The operation is held weakly: a chunk that arrives after it has gone or finished is dropped
    // before progress is reported.
    callbacks.data = [weakOp, decoder, progress](const NSData& chunk, int64_t received,
                                                 int64_t expected) {
        auto op = weakOp.lock();
        if (!op || op->isFinished()) return;
        if (progress) progress(received, expected);
        if (!decoder) return;
        if (auto partial = decoder->appendData(chunk, false)) {
            // Reported as not finished, so the operation goes on and the done callback still
            // delivers the last image.
            if (auto image = kits::imagecoding::imageOfDecoded(std::move(*partial), 1))
                op->report(image, std::nullopt, ImageCacheType::Network, false);
        }
    };
    callbacks.done = [self, weakOp, cache, key = cacheKeyForURL(url)](
                         std::optional<NSData> body, std::optional<NSError> error) {
        auto op = weakOp.lock();
        if (!op) return;
        // The error is tested first because the next branch reads the body without a test: a reply
        // without an error must bring a body.
        if (error) {
            op->report(nullptr, error, ImageCacheType::None, true);
        } else if (auto image = kits::imagecoding::decode(*body, 1)) {
            // Stored under the key and in the cache that were fixed when the load began, and
            // before the report goes out.
            cache->storeImage(image,
                              std::vector<uint8_t>(body->bytes(), body->bytes() + body->length()),
                              key, true);
            op->report(image, std::nullopt, ImageCacheType::Network, true);
        } else {
            op->report(nullptr, errorOf(RemoteImageErrorNotAnImage, "the reply is no image"),
                       ImageCacheType::None, true);
        }
        self->forget(op.get());
    };
    auto job = downloader_->download(url, op, std::move(callbacks));
    Weak<RemoteImageDownloader> downloader = downloader_;
    // The handler lives in the operation, so it takes the operation as a raw pointer; a strong
    // reference would make the operation own itself. forget() only compares that address and does
    // not read through it.
    op->setCancelHandler([downloader, job, self, raw = op.get()] {
        if (auto d = downloader.lock()) d->cancel(job);
        self->forget(raw);
    });
    // Cancelled while the cache was asked: the handler was not in place yet.
    if (op->isCancelled()) downloader_->cancel(job);
}

// Matches by address. An operation that is no longer listed is no error, so the cancel handler and
// the done callback may both call this for the same load.
void RemoteImageManager::forget(const ImageOperation* op) {
    std::lock_guard lock(mutex_);
    running_.erase(std::remove_if(running_.begin(), running_.end(),
                                  [op](const auto& r) { return r.get() == op; }),
                   running_.end());
}

void RemoteImageManager::cancelAll() {
    std::vector<Ref<ImageOperation>> all;
    {
        std::lock_guard lock(mutex_);
        // The list is emptied under the lock but cancelled outside it: a cancel handler calls
        // forget(), which takes the same non-recursive mutex and would deadlock here.
        all.swap(running_);
    }
    for (auto& op : all) op->cancel();
    downloader_->cancelAll();
}

bool RemoteImageManager::isRunning() const {
    std::lock_guard lock(mutex_);
    // Looks at each operation's state and not at the list's size, since a finished one may stay
    // listed until forget() runs.
    return std::any_of(running_.begin(), running_.end(),
                       [](const auto& op) { return !op->isFinished(); });
}
