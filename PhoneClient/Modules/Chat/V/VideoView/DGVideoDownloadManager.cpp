/*
 * Streams one HTTP body into a private file, appending each chunk as it arrives and telling the
 * delegate after each step. Callers set the public fields and then call startRequest(); the
 * session calls back on the main queue with the reply, the chunks and the completion. cancel_ and
 * finished_ are the shared guards: once either is set, the callbacks leave file, counters and
 * delegate alone. fail() ends a download with an error for the delegate, while setCancel(true)
 * ends it silently. After a good end the bytes stay on disk until the object is cancelled or
 * destroyed.
 */
#include "PhoneClient/Modules/Chat/V/VideoView/DGVideoDownloadManager.h"

#include <cstdlib>

#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSURLRequest.h"
#include "Foundation/URLSession/NSURLSession.h"
#include "PhoneClient/Modules/Chat/V/VideoView/DGVideoStrFileHandle.h"

namespace {

// The total of "bytes a-b/total"; 0 when absent or not a number ("*").
int64_t totalOfContentRange(const std::optional<std::string>& header) {
    if (!header) return 0;
    const auto slash = header->rfind('/');
    if (slash == std::string::npos) return 0;
    const std::string total = header->substr(slash + 1);
    if (total.empty() || total.find_first_not_of("0123456789") != std::string::npos) return 0;
    // Only digits get here, so the result is never negative. strtoll caps a number too big for 64
    // bits at the largest value, which didReceiveResponse() then turns away as too large.
    return std::strtoll(total.c_str(), nullptr, 10);
}

}  // namespace

// An empty path means no file could be made. That is not reported here: the first appendFileData()
// fails on it and the download ends through fail().
DGVideoDownloadManager::DGVideoDownloadManager()
    : filePath_(DGVideoStrFileHandle::createDownloadFile()) {}

DGVideoDownloadManager::~DGVideoDownloadManager() {
    if (session_) session_->invalidateAndCancel();
    DGVideoStrFileHandle::removeFile(filePath_);
}

void DGVideoDownloadManager::startRequest() {
    if (!requestURL) return;
    const NSURL url = originalURL ? *originalURL : DGVideoStrFileHandle::originalUrl(*requestURL);
    auto request = NSMutableURLRequest::requestWithURL(
        url, NSURLRequestReloadIgnoringLocalCacheData, kTimeout);
    // Offset 0 goes out as a plain request, so a 200 is a good answer to it. With offset 1000 and
    // a known length of 5000 the header reads "bytes=1000-4999", as the end is inclusive; with the
    // length unknown it reads "bytes=1000-".
    if (requestOffset != 0) {
        char range[64];
        if (fileLenth > requestOffset)
            std::snprintf(range, sizeof range, "bytes=%ld-%ld", long(requestOffset),
                          long(fileLenth) - 1);
        else
            std::snprintf(range, sizeof range, "bytes=%ld-", long(requestOffset));
        request.setValue(std::string(range), "Range");
        rangeRequested_ = true;
    }
    session_ = NSURLSession::sessionWithConfiguration(
        NSURLSessionConfiguration::defaultSessionConfiguration(), weakFrom(this),
        dispatch_get_main_queue());
    task_ = session_->dataTaskWithRequest(request);
    if (task_) task_->resume();
}

// The flag is set before the teardown, so a callback that still arrives does nothing. Passing
// false only clears the flag; session and file do not come back.
void DGVideoDownloadManager::setCancel(bool cancel) {
    cancel_ = cancel;
    if (!cancel) return;
    endSession();
    DGVideoStrFileHandle::removeFile(filePath_);
}

void DGVideoDownloadManager::endSession() {
    if (session_) session_->invalidateAndCancel();
    if (task_) task_->cancel();
    session_.reset();
    task_.reset();
}

// Setting finished_ first makes a second failure a no-op. The delegate is called last, with
// session and file already gone, and self keeps this object alive should the delegate drop its
// last reference during the call.
void DGVideoDownloadManager::fail(const NSError& error) {
    if (finished_) return;
    finished_ = true;
    endSession();
    DGVideoStrFileHandle::removeFile(filePath_);
    auto self = std::static_pointer_cast<DGVideoDownloadManager>(shared_from_this());
    if (auto d = downloadManagerDelegate.lock()) d->failure(*this, error);
}

bool DGVideoDownloadManager::didReceiveResponse(NSURLSession*, NSURLSessionTask*,
                                                const NSHTTPURLResponse& response,
                                                NSURLSessionResponseHandler handler) {
    if (!response.MIMEType().empty()) mimeType_ = response.MIMEType();
    if (cancel_ || finished_) return true;
    const int status = response.statusCode();
    const bool refused = status < 200 || status > 299 || (rangeRequested_ && status == 200);
    if (refused) {
        handler(NSURLSessionResponseDisposition::Cancel);
        fail(NSError::make(kErrorDomain, status,
                           "unexpected reply " + std::to_string(status) + " to the video request"));
        return true;
    }
    // Content-Range comes first because the expected length of a ranged reply counts only the part
    // being sent: 4000 for bytes 1000 to 4999 of 5000, where the checks need 5000.
    int64_t total = totalOfContentRange(response.valueForHTTPHeaderField("Content-Range"));
    if (total < 1) total = response.expectedContentLength();
    // The limit is on what this download fetches, not on the whole resource: from an offset of 100
    // MiB a total of 356 MiB still passes. A negative, unknown length passes too and is held to
    // the limit chunk by chunk in didReceiveData().
    if (total > int64_t(requestOffset + kMaxBytes)) {
        handler(NSURLSessionResponseDisposition::Cancel);
        fail(NSError::make(kErrorDomain, 413, "the video is too large"));
        return true;
    }
    handler(NSURLSessionResponseDisposition::Allow);
    // Replaces a length handed over from an earlier download. 0 stands for unknown and turns off
    // the length check in didCompleteWithError().
    fileLenth = total > 0 ? uint64_t(total) : 0;
    auto self = std::static_pointer_cast<DGVideoDownloadManager>(shared_from_this());
    if (auto d = downloadManagerDelegate.lock()) d->updateCacheProgressIsNeed(*this, isCache);
    return true;
}

bool DGVideoDownloadManager::didReceiveData(NSURLSession*, NSURLSessionTask*, const NSData& data) {
    if (cancel_ || finished_) return true;
    if (cacheLength + data.length() > kMaxBytes) {
        fail(NSError::make(kErrorDomain, 413, "the video is too large"));
        return true;
    }
    // The bytes reach the file before cacheLength counts them, because the loader reads up to that
    // count and must find them there.
    if (!DGVideoStrFileHandle::appendFileData(filePath_, data)) {
        fail(NSError::make(kErrorDomain, 5, "the video could not be stored"));
        return true;
    }
    cacheLength += data.length();
    auto self = std::static_pointer_cast<DGVideoDownloadManager>(shared_from_this());
    if (auto d = downloadManagerDelegate.lock()) d->updateCacheProgressIsNeed(*this, isCache);
    return true;
}

bool DGVideoDownloadManager::didCompleteWithError(NSURLSession*, NSURLSessionTask*,
                                                  const NSError* error) {
    if (cancel_ || finished_) return true;
    if (error) {
        fail(*error);
        return true;
    }
    // A body shorter than announced is a cut connection, not a video.
    if (fileLenth > 0 && requestOffset + cacheLength < fileLenth) {
        // From offset 1000 with 3000 bytes stored, the end reached is 4000; against a length of
        // 5000 the download fails here and never gets to the cache.
        fail(NSError::make(kErrorDomain, -1005, "the video download was cut short"));
        return true;
    }
    finished_ = true;
    session_.reset();
    task_.reset();
    if (isCache) DGVideoStrFileHandle::cacheFileAtPath(filePath_, path);
    auto self = std::static_pointer_cast<DGVideoDownloadManager>(shared_from_this());
    if (auto d = downloadManagerDelegate.lock()) d->downloadFinished(*this);
    NSNotificationCenter::defaultCenter()->postNotificationName(kVideoDownloadSuccess, nullptr);
    // The loader may still read the bytes until it lets this downloader go.
    return true;
}
