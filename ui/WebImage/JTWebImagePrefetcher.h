#pragma once
// Downloads a list of image URLs into the shared image cache ahead of need,
// a few at a time at low priority, and reports progress and the end of the
// batch.
//
// The batch is its own group of loads: its limit is counted over its own
// downloads (the shared loader's download limit is left as it is), and
// cancelling the batch, or starting a new one, cancels only its own loads,
// never an image view's.
//
// Reports are handled one at a time; the progress and completion closures
// run on the loader's background queue. Next downloads start on
// prefetcherQueue (the main queue unless set).
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "Core/NSObject.h"
#include "Dispatch/Dispatch.h"
#include "Foundation/NSURL.h"

class ImageOperation;
class RemoteImageManager;

class JTWebImagePrefetcher : public NSObject {
    PF_CLASS(JTWebImagePrefetcher, NSObject)
  public:
    // Finished count, skipped count.
    using CompletionBlock = std::function<void(uint64_t finished, uint64_t skipped)>;
    // Finished count, total count.
    using ProgressBlock = std::function<void(uint64_t finished, uint64_t total)>;

    static Ref<JTWebImagePrefetcher> sharedImagePrefetcher();

    JTWebImagePrefetcher();
    ~JTWebImagePrefetcher() override;

    void prefetchURLs(const std::vector<std::optional<NSURL>>& urls);
    void prefetchURLs(const std::vector<std::optional<NSURL>>& urls, ProgressBlock progress,
                      CompletionBlock completed);
    void startPrefetchingAtIndex(uint64_t index);
    // Forgets the batch (list and counts) and cancels its loads; their
    // reports reach no closure.
    void cancelPrefetching();

    dispatch_queue_t prefetcherQueue() const;
    void setPrefetcherQueue(dispatch_queue_t queue);
    Ref<RemoteImageManager> manager() const;
    void setManager(Ref<RemoteImageManager> manager);
    std::optional<std::vector<std::optional<NSURL>>> prefetchURLs() const;
    uint64_t requestedCount() const;
    uint64_t skippedCount() const;
    uint64_t finishedCount() const;
    double startedTime() const;
    CompletionBlock completionBlock() const;
    void setCompletionBlock(CompletionBlock block);
    ProgressBlock progressBlock() const;
    void setProgressBlock(ProgressBlock block);
    // How many downloads of a batch run at once (3 after init).
    uint64_t maxConcurrentDownloads() const;
    void setMaxConcurrentDownloads(uint64_t count);

  private:
    void handleReport(uint64_t batch, bool hasImage);
    // Forgets the batch and hands back its loads for cancelling.
    std::vector<Ref<ImageOperation>> cancelBatch();

    // Recursive: a closure may call back into the prefetcher (a new batch
    // from the completion) on the thread that holds it.
    mutable std::recursive_mutex mutex_;
    dispatch_queue_t prefetcherQueue_;
    Ref<RemoteImageManager> manager_;
    std::optional<std::vector<std::optional<NSURL>>> prefetchURLs_;
    uint64_t requestedCount_ = 0;
    uint64_t skippedCount_ = 0;
    uint64_t finishedCount_ = 0;
    double startedTime_ = 0;
    CompletionBlock completionBlock_;
    ProgressBlock progressBlock_;
    uint64_t maxConcurrentDownloads_ = 3;
    // Bumped by every cancel: reports of an earlier batch are dropped.
    uint64_t batch_ = 0;
    std::vector<Ref<ImageOperation>> operations_;
};
