/*
 * Passes a delegate's answers on to the callbacks a loading request was built with. A data request
 * cuts each delivery to the span asked for and hands it to its sink; a loading request ends once,
 * by finishing or by cancellation, and then stops its data request. Each object guards its
 * changing state with its own mutex, and the sinks are called only after that mutex is released.
 */
#include "AVFoundation/AVAssetResourceLoader.h"

#include <algorithm>

void AVAssetResourceLoader::setDelegate(Weak<AVAssetResourceLoaderDelegate> delegate,
                                        dispatch_queue_t queue) {
    std::lock_guard lock(mutex_);
    delegate_ = std::move(delegate);
    queue_ = std::move(queue);
}

Ref<AVAssetResourceLoaderDelegate> AVAssetResourceLoader::delegate() const {
    std::lock_guard lock(mutex_);
    // The delegate is held weakly, so this gives null once it is gone.
    return delegate_.lock();
}

dispatch_queue_t AVAssetResourceLoader::delegateQueue() const {
    std::lock_guard lock(mutex_);
    return queue_ ? queue_ : dispatch_get_main_queue();
}

std::string AVAssetResourceLoadingContentInformationRequest::contentType() const {
    std::lock_guard lock(mutex_);
    return contentType_;
}
void AVAssetResourceLoadingContentInformationRequest::setContentType(std::string type) {
    std::lock_guard lock(mutex_);
    contentType_ = std::move(type);
}
int64_t AVAssetResourceLoadingContentInformationRequest::contentLength() const {
    std::lock_guard lock(mutex_);
    return contentLength_;
}
void AVAssetResourceLoadingContentInformationRequest::setContentLength(int64_t length) {
    std::lock_guard lock(mutex_);
    contentLength_ = length;
}
bool AVAssetResourceLoadingContentInformationRequest::isByteRangeAccessSupported() const {
    std::lock_guard lock(mutex_);
    return byteRangeAccessSupported_;
}
void AVAssetResourceLoadingContentInformationRequest::setByteRangeAccessSupported(bool s) {
    std::lock_guard lock(mutex_);
    byteRangeAccessSupported_ = s;
}

int64_t AVAssetResourceLoadingDataRequest::currentOffset() const {
    std::lock_guard lock(mutex_);
    return currentOffset_;
}

// Works out the accepted part under the lock and delivers it outside. With offset 100, length 50
// and 30 bytes already delivered, currentOffset_ is 130 and room is 20: a 30-byte answer is cut to
// 20, and the next one finds no room and is dropped.
void AVAssetResourceLoadingDataRequest::respondWithData(const NSData& data) {
    Sink sink;
    int64_t at = 0;
    NSData part;
    {
        std::lock_guard lock(mutex_);
        if (!sink_ || data.length() == 0) return;
        const int64_t end = requestedOffset_ + requestedLength_;
        const int64_t room = std::max<int64_t>(0, end - currentOffset_);
        const int64_t n = std::min<int64_t>(room, int64_t(data.length()));
        if (n <= 0) return;
        at = currentOffset_;
        part = n == int64_t(data.length()) ? data : NSData(data.bytes(), size_t(n));
        currentOffset_ += n;
        // The sink is copied so that stop() may clear the member meanwhile, and called unlocked so
        // that it may use this request again without deadlock.
        sink = sink_;
    }
    sink(at, part);
}

// Turns later respondWithData calls into no-ops. It does not wait for a delivery that has already
// copied the sink.
void AVAssetResourceLoadingDataRequest::stop() {
    std::lock_guard lock(mutex_);
    sink_ = nullptr;
}

AVAssetResourceLoadingRequest::AVAssetResourceLoadingRequest(
    NSURLRequest request, bool wantsContentInformation,
    Ref<AVAssetResourceLoadingDataRequest> dataRequest, FinishSink finish)
    : request_(std::move(request)),
      dataRequest_(std::move(dataRequest)),
      finish_(std::move(finish)) {
    if (wantsContentInformation)
        contentInformationRequest_ = alloc<AVAssetResourceLoadingContentInformationRequest>();
}

void AVAssetResourceLoadingRequest::finishLoading() {
    finish(std::nullopt);
}

void AVAssetResourceLoadingRequest::finishLoadingWithError(const NSError& error) {
    finish(error);
}

void AVAssetResourceLoadingRequest::finish(std::optional<NSError> error) {
    FinishSink sink;
    {
        std::lock_guard lock(mutex_);
        if (finished_ || cancelled_) return;
        finished_ = true;
        // Moving the sink out under the lock, together with the finished_ flag, ensures that it
        // runs at most once even when two threads finish together.
        sink = std::move(finish_);
    }
    if (dataRequest_) dataRequest_->stop();
    if (sink) sink(std::move(error));
}

bool AVAssetResourceLoadingRequest::isFinished() const {
    std::lock_guard lock(mutex_);
    return finished_;
}

bool AVAssetResourceLoadingRequest::isCancelled() const {
    std::lock_guard lock(mutex_);
    return cancelled_;
}

// Ends the request silently: the finish sink is dropped without being called.
void AVAssetResourceLoadingRequest::cancel() {
    {
        std::lock_guard lock(mutex_);
        if (finished_ || cancelled_) return;
        cancelled_ = true;
        finish_ = nullptr;
    }
    if (dataRequest_) dataRequest_->stop();
}
