/*
 * Matches the player's byte requests to the one current download. A new request joins requestList_
 * and is then answered from the bytes on disk, left waiting for the download to reach it, or made
 * the start of a new download. After the reply and after each stored chunk the downloader calls
 * updateCacheProgressIsNeed(), which runs the list through configFinishLoadingRequest() again, so
 * requests fill up piece by piece. Requests speak in offsets of the resource, while the file's own
 * offsets are smaller by requestOffset.
 */
#include "PhoneClient/Modules/Chat/V/VideoView/DGVideoResourceLoader.h"

#include <algorithm>

#include "Core/MainThread.h"
#include "Core/NSAssertionHandler.h"
#include "MobileCoreServices/UTType.h"
#include "PhoneClient/Modules/Chat/V/VideoView/DGVideoStrFileHandle.h"

// setCancel() does not call the delegate, so a loader being destroyed gets no call back from it.
DGVideoResourceLoader::~DGVideoResourceLoader() {
    cancelDownload();
}

void DGVideoResourceLoader::cancelDownload() {
    if (downloadManager_) downloadManager_->setCancel(true);
}

bool DGVideoResourceLoader::shouldWaitForLoadingOfRequestedResource(
    AVAssetResourceLoader&, const Ref<AVAssetResourceLoadingRequest>& request) {
    // Registered on the main queue, where the downloads call back too: one
    // request is handled at a time without a lock.
    NSAssert(platform::isMainThread(), "the video loader runs on the main thread");
    handleLoadingRequest(request);
    // true tells the player that the answer may come later; the request is held in requestList_
    // until it is finished or cancelled.
    return true;
}

// Drops the request only; the download goes on for the others and for the cache.
void DGVideoResourceLoader::didCancelLoadingRequest(
    AVAssetResourceLoader&, const Ref<AVAssetResourceLoadingRequest>& request) {
    requestList_.erase(std::remove(requestList_.begin(), requestList_.end(), request),
                       requestList_.end());
}

void DGVideoResourceLoader::handleLoadingRequest(
    const Ref<AVAssetResourceLoadingRequest>& request) {
    requestList_.push_back(request);
    if (!downloadManager_) return startNewLoadrequest(request, true);
    const auto& d = *downloadManager_;
    const uint64_t offset =
        uint64_t(std::max<int64_t>(request->dataRequest()->requestedOffset(), 0));
    // With a start of 1000 and 3000 bytes stored, offsets 1000 to 4000 are taken here. Byte 4000
    // is not there yet but is the next to arrive, so waiting beats a restart. A later offset
    // without isSeek just stays in the list.
    if (offset >= d.requestOffset && offset <= d.requestOffset + d.cacheLength)
        return haveCacheProcessRequestList();
    // A request before the running download's start would wait forever: it
    // restarts the download there, as a seek does.
    if (isSeek || offset < d.requestOffset) startNewLoadrequest(request, false);
}

void DGVideoResourceLoader::startNewLoadrequest(const Ref<AVAssetResourceLoadingRequest>& request,
                                                bool cache) {
    uint64_t knownLength = 0;
    if (downloadManager_) {
        // Read before the old downloader is replaced: a known length lets the new range request
        // name its last byte.
        knownLength = downloadManager_->fileLenth;
        downloadManager_->setCancel(true);
    }
    auto manager = alloc<DGVideoDownloadManager>();
    // Stored before startRequest(), because the callbacks below ignore a downloader that is not
    // the one in downloadManager_.
    downloadManager_ = manager;
    manager->path = path;
    manager->requestURL = request->request().URL();
    manager->originalURL = originalURL;
    manager->requestOffset =
        uint64_t(std::max<int64_t>(request->dataRequest()->requestedOffset(), 0));
    manager->isCache = cache;
    if (knownLength != 0) manager->fileLenth = knownLength;
    manager->downloadManagerDelegate = std::static_pointer_cast<DGVideoDownloadManagerDelegate>(
        std::static_pointer_cast<DGVideoResourceLoader>(shared_from_this()));
    manager->startRequest();
    isSeek = false;
}

void DGVideoResourceLoader::haveCacheProcessRequestList() {
    std::vector<Ref<AVAssetResourceLoadingRequest>> finished;
    // Iterates over a copy and removes afterwards: answering a request hands control to the
    // player, and a cancellation arriving meanwhile would change requestList_ under the loop.
    const auto pending = requestList_;
    for (const auto& request : pending)
        if (configFinishLoadingRequest(request)) finished.push_back(request);
    for (const auto& request : finished)
        requestList_.erase(std::remove(requestList_.begin(), requestList_.end(), request),
                           requestList_.end());
}

// Gives one request what the file holds for it and returns true once it is complete.
// downloadManager_ must be set. The content information is written on each pass, so values from
// before the reply are replaced by the real ones.
bool DGVideoResourceLoader::configFinishLoadingRequest(
    const Ref<AVAssetResourceLoadingRequest>& request) {
    const auto& d = *downloadManager_;
    if (const auto& info = request->contentInformationRequest()) {
        const std::string mime = d.getMyMimeType().value_or("video/mp4");
        info->setContentType(UTTypeCreatePreferredIdentifierForTag(kUTTagClassMIMEType, mime));
        info->setByteRangeAccessSupported(true);
        info->setContentLength(int64_t(d.fileLenth));
    }
    const auto& data = request->dataRequest();
    const uint64_t requested = uint64_t(std::max<int64_t>(data->requestedOffset(), 0));
    const uint64_t length = uint64_t(std::max<int64_t>(data->requestedLength(), 0));
    // The current offset moves on as data is delivered, so a partly served request resumes there;
    // at 0 the requested offset is used.
    const uint64_t start = data->currentOffset() != 0
                               ? uint64_t(std::max<int64_t>(data->currentOffset(), 0))
                               : requested;
    const uint64_t spanEnd = d.requestOffset + d.cacheLength;
    // Example: a download from 0 with 2500 bytes stored, and a request for 2000 bytes from 1000
    // that has reached 1500. 1000 bytes are available and 1500 are left, so 1000 are sent and the
    // request stays open, since 2500 is short of 3000. A start outside the span gives 0 instead of
    // an unsigned wrap-around.
    const uint64_t available = (start >= d.requestOffset && start <= spanEnd) ? spanEnd - start : 0;
    // Never more than the request has left.
    const uint64_t left = requested + length > start ? requested + length - start : 0;
    const uint64_t count = std::min(available, left);
    if (count > 0)
        data->respondWithData(
            DGVideoStrFileHandle::readFileData(d.filePath(), start - d.requestOffset, count));
    const bool done = start + available >= requested + length;
    if (done) request->finishLoading();
    return done;
}

void DGVideoResourceLoader::updateCacheProgressIsNeed(DGVideoDownloadManager& manager,
                                                      bool isCache) {
    if (&manager != downloadManager_.get()) return;
    auto self = std::static_pointer_cast<DGVideoResourceLoader>(shared_from_this());
    haveCacheProcessRequestList();
    double progress = 0;
    // Progress is the share of this download, not of the resource: 1000 bytes stored from offset
    // 1000 of 5000 give 0.25. The comparison also rules out a division by zero.
    if (isCache && manager.fileLenth > manager.requestOffset)
        progress = std::clamp(
            double(manager.cacheLength) / double(manager.fileLenth - manager.requestOffset), 0.0,
            1.0);
    if (auto d = loaderDelegate.lock()) d->resourceLoaderCacheProgress(*this, progress);
}

void DGVideoResourceLoader::failure(DGVideoDownloadManager& manager, const NSError& error) {
    if (&manager != downloadManager_.get()) return;
    auto self = std::static_pointer_cast<DGVideoResourceLoader>(shared_from_this());
    if (auto d = loaderDelegate.lock()) d->failure(*this, error);
}
