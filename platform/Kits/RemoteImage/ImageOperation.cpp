/*
 * Ends a load exactly once, whether by a finished report or by cancellation. Both paths test and
 * set finished_ under the mutex, and the one that gets there first takes the completion. Handlers
 * and completions run after the lock is released, so they may call back into the operation.
 */
#include "Kits/RemoteImage/ImageOperation.h"

ImageOperation::ImageOperation(std::optional<NSURL> url, ImageCompletion completion)
    : url_(std::move(url)), completion_(std::move(completion)) {}

ImageOperation::~ImageOperation() = default;

void ImageOperation::cancel() {
    ImageCompletion completion;
    std::function<void()> handler;
    {
        std::lock_guard lock(mutex_);
        if (cancelled_ || finished_) return;
        cancelled_ = true;
        finished_ = true;
        completion = std::move(completion_);
        handler = std::move(cancelHandler_);
    }
    // Runs unlocked because the downloader reads queuePriority() while holding its own mutex;
    // taking the two locks in the opposite order could deadlock.
    if (handler) handler();
    if (!completion) return;
    // Copied so that the queued block does not depend on the operation still being alive.
    auto url = url_;
    auto deliver = [completion, url] {
        completion(nullptr, std::nullopt, ImageCacheType::None, true, url);
    };
    if (reportQueue_) {
        dispatch_async(reportQueue_, deliver);
    } else {
        deliver();
    }
}

bool ImageOperation::isCancelled() const {
    std::lock_guard lock(mutex_);
    return cancelled_;
}

bool ImageOperation::isFinished() const {
    std::lock_guard lock(mutex_);
    return finished_;
}

NSOperationQueuePriority ImageOperation::queuePriority() const {
    std::lock_guard lock(mutex_);
    return priority_;
}

void ImageOperation::setQueuePriority(NSOperationQueuePriority priority) {
    std::lock_guard lock(mutex_);
    priority_ = priority;
}

bool ImageOperation::report(const UIImageRef& image, const std::optional<NSError>& error,
                            ImageCacheType source, bool finished) {
    ImageCompletion completion;
    {
        std::lock_guard lock(mutex_);
        if (finished_) return false;
        // A partial report copies the completion, which later reports still need.
        completion = finished ? std::move(completion_) : completion_;
        if (finished) {
            finished_ = true;
            cancelHandler_ = nullptr;
        }
    }
    if (completion) completion(image, error, source, finished, url_);
    return true;
}

void ImageOperation::setCancelHandler(std::function<void()> handler) {
    std::lock_guard lock(mutex_);
    cancelHandler_ = std::move(handler);
}
