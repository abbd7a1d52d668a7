/*
 * Loads a batch of URLs through a sliding window: the first few start at once, and the report of
 * an ended load queues the next start until the list is used up. The batch state sits behind one
 * recursive mutex, which is also held while the progress and completion closures run. A batch
 * number, copied into the callback of each load and raised by every cancel, tells current reports
 * from stale ones.
 */
#include "ui/WebImage/JTWebImagePrefetcher.h"

#include "Core/Runtime.h"
#include "Foundation/NSDate.h"
#include "Kits/RemoteImage/RemoteImageManager.h"
#include "app/Tools/JTWebImageManager.h"

namespace {

struct SharedPrefetcher {
    std::mutex mutex;
    Ref<JTWebImagePrefetcher> prefetcher;
};

}  // namespace

Ref<JTWebImagePrefetcher> JTWebImagePrefetcher::sharedImagePrefetcher() {
    auto& s = platform::Runtime::current().slot<SharedPrefetcher>();
    std::lock_guard lock(s.mutex);
    if (!s.prefetcher) s.prefetcher = alloc<JTWebImagePrefetcher>();
    return s.prefetcher;
}

JTWebImagePrefetcher::JTWebImagePrefetcher()
    : prefetcherQueue_(dispatch_get_main_queue()), manager_(JTWebImageManager::imageManager()) {}

JTWebImagePrefetcher::~JTWebImagePrefetcher() {
    for (auto& op : operations_) op->cancel();
}

void JTWebImagePrefetcher::prefetchURLs(const std::vector<std::optional<NSURL>>& urls) {
    prefetchURLs(urls, {}, {});
}

void JTWebImagePrefetcher::prefetchURLs(const std::vector<std::optional<NSURL>>& urls,
                                        ProgressBlock progress, CompletionBlock completed) {
    // The old batch's loads are cancelled outside the lock: a download's
    // cancellation may wait for the loader's queue, where a report of the
    // old batch may be waiting for the lock.
    for (auto& op : cancelBatch()) op->cancel();
    // Held until all first loads are issued, so a report from another thread waits and then sees
    // the full starting count. startPrefetchingAtIndex takes the same mutex again, which works
    // only because it is recursive.
    std::unique_lock lock(mutex_);
    startedTime_ = NSDate::date().timeIntervalSinceReferenceDate();
    prefetchURLs_ = urls;
    completionBlock_ = std::move(completed);
    progressBlock_ = std::move(progress);
    // An empty list ends at once with counts of 0 and 0, on the calling thread and before this
    // call returns; no load would ever report to end it.
    if (urls.empty()) {
        auto done = std::move(completionBlock_);
        completionBlock_ = {};
        if (done) done(0, 0);
        return;
    }
    // With 10 URLs and a limit of 3, indexes 0 to 2 start here and the other seven follow from
    // reports. With 2 URLs the second condition stops the loop after index 1.
    for (uint64_t i = 0; i < maxConcurrentDownloads_ && requestedCount_ < urls.size(); ++i) {
        startPrefetchingAtIndex(i);
    }
}

void JTWebImagePrefetcher::startPrefetchingAtIndex(uint64_t index) {
    std::unique_lock lock(mutex_);
    // Surplus starts end here. With 4 URLs and a limit of 3, three reports can queue three starts
    // before the first of them runs; that one takes index 3, and the other two arrive with index
    // 4.
    if (!prefetchURLs_ || index >= prefetchURLs_->size()) return;
    // Counted before the load is issued: if the load reports before the call below returns,
    // handleReport must already see it among the requested ones.
    ++requestedCount_;
    // The prefetcher keeps its operations, so a strong reference in their callbacks could keep
    // both alive in a cycle. shared_from_this also requires that the prefetcher is owned by a
    // shared pointer.
    Weak<JTWebImagePrefetcher> weakSelf =
        std::static_pointer_cast<JTWebImagePrefetcher>(shared_from_this());
    const uint64_t batch = batch_;
    auto op = manager_->loadImageWithURL(
        (*prefetchURLs_)[index], 0, {},
        [weakSelf, batch](const UIImageRef& image, const std::optional<NSError>&, ImageCacheType,
                          bool finished, const std::optional<NSURL>&) {
            // Partial images are ignored, so that a load counts once, when it ends.
            if (!finished) return;
            if (auto self = weakSelf.lock()) self->handleReport(batch, image != nullptr);
        });
    op->setQueuePriority(NSOperationQueuePriority::Low);
    // Ended loads are dropped here, so the group holds only live ones.
    std::erase_if(operations_, [](const Ref<ImageOperation>& o) { return o->isFinished(); });
    operations_.push_back(op);
}

void JTWebImagePrefetcher::handleReport(uint64_t batch, bool hasImage) {
    std::unique_lock lock(mutex_);
    // A cancelled load, or one of a batch that was cancelled or replaced.
    if (batch != batch_ || !prefetchURLs_) return;
    ++finishedCount_;
    const uint64_t total = prefetchURLs_->size();
    // A load without an image counts as finished too. Its skip is added after this closure, so
    // skippedCount() read inside it does not include the current load yet.
    if (progressBlock_) progressBlock_(finishedCount_, total);
    if (!hasImage) ++skippedCount_;
    if (total > requestedCount_) {
        Weak<JTWebImagePrefetcher> weakSelf =
            std::static_pointer_cast<JTWebImagePrefetcher>(shared_from_this());
        // The next index is read when the job runs, not when it is queued, so two queued starts
        // never take the same URL. The batch is compared again there because a cancel may come in
        // between.
        dispatch_async(prefetcherQueue_, [weakSelf, batch] {
            auto self = weakSelf.lock();
            if (!self) return;
            std::unique_lock lock(self->mutex_);
            if (batch != self->batch_) return;
            self->startPrefetchingAtIndex(self->requestedCount_);
        });
    } else if (finishedCount_ == requestedCount_) {
        // All URLs have been requested and have reported: 5 URLs, 2 of them without an image, end
        // as 5 and 2. The closures are taken out before the call because the completion may start
        // a new batch, whose own closures a later reset would wipe. The list and counts stay
        // readable until the next batch or cancel.
        auto done = std::move(completionBlock_);
        completionBlock_ = {};
        progressBlock_ = {};
        if (done) done(finishedCount_, skippedCount_);
    }
}

void JTWebImagePrefetcher::cancelPrefetching() {
    for (auto& op : cancelBatch()) op->cancel();
}

std::vector<Ref<ImageOperation>> JTWebImagePrefetcher::cancelBatch() {
    std::unique_lock lock(mutex_);
    // Raising the number under the lock makes any report still on its way fail the comparison in
    // handleReport.
    ++batch_;
    prefetchURLs_.reset();
    requestedCount_ = skippedCount_ = finishedCount_ = 0;
    auto ops = std::move(operations_);
    // A moved-from vector has unspecified contents, so it is emptied explicitly.
    operations_.clear();
    return ops;
}

dispatch_queue_t JTWebImagePrefetcher::prefetcherQueue() const {
    std::unique_lock lock(mutex_);
    return prefetcherQueue_;
}

void JTWebImagePrefetcher::setPrefetcherQueue(dispatch_queue_t queue) {
    std::unique_lock lock(mutex_);
    prefetcherQueue_ = std::move(queue);
}

Ref<RemoteImageManager> JTWebImagePrefetcher::manager() const {
    std::unique_lock lock(mutex_);
    return manager_;
}

void JTWebImagePrefetcher::setManager(Ref<RemoteImageManager> manager) {
    std::unique_lock lock(mutex_);
    manager_ = std::move(manager);
}

std::optional<std::vector<std::optional<NSURL>>> JTWebImagePrefetcher::prefetchURLs() const {
    std::unique_lock lock(mutex_);
    return prefetchURLs_;
}

uint64_t JTWebImagePrefetcher::requestedCount() const {
    std::unique_lock lock(mutex_);
    return requestedCount_;
}

uint64_t JTWebImagePrefetcher::skippedCount() const {
    std::unique_lock lock(mutex_);
    return skippedCount_;
}

uint64_t JTWebImagePrefetcher::finishedCount() const {
    std::unique_lock lock(mutex_);
    return finishedCount_;
}

double JTWebImagePrefetcher::startedTime() const {
    std::unique_lock lock(mutex_);
    return startedTime_;
}

JTWebImagePrefetcher::CompletionBlock JTWebImagePrefetcher::completionBlock() const {
    std::unique_lock lock(mutex_);
    return completionBlock_;
}

// Starting a batch overwrites this closure, even with an empty one, so a closure set beforehand is
// lost.
void JTWebImagePrefetcher::setCompletionBlock(CompletionBlock block) {
    std::unique_lock lock(mutex_);
    completionBlock_ = std::move(block);
}

JTWebImagePrefetcher::ProgressBlock JTWebImagePrefetcher::progressBlock() const {
    std::unique_lock lock(mutex_);
    return progressBlock_;
}

void JTWebImagePrefetcher::setProgressBlock(ProgressBlock block) {
    std::unique_lock lock(mutex_);
    progressBlock_ = std::move(block);
}

uint64_t JTWebImagePrefetcher::maxConcurrentDownloads() const {
    std::unique_lock lock(mutex_);
    return maxConcurrentDownloads_;
}

// Read only when a batch starts its first loads. A running batch keeps its width, since each
// report queues at most one new start.
void JTWebImagePrefetcher::setMaxConcurrentDownloads(uint64_t count) {
    std::unique_lock lock(mutex_);
    maxConcurrentDownloads_ = count;
}
