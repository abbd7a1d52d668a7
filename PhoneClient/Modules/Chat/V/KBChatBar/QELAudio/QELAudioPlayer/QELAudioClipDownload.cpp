/*
 * Downloads a clip into memory through a session of its own, whose callbacks arrive on the main
 * queue. Whichever comes first, a refused reply, too many bytes, an error or completion, goes
 * through finish, which gives up the callback and so answers at most once.
 */
#include "PhoneClient/Modules/Chat/V/KBChatBar/QELAudio/QELAudioPlayer/QELAudioClipDownload.h"

#include "Foundation/NSURLRequest.h"
#include "Foundation/URLSession/NSURLSession.h"

QELAudioClipDownload::~QELAudioClipDownload() {
    if (session_) session_->invalidateAndCancel();
}

void QELAudioClipDownload::start(const NSURL& url, Done done) {
    done_ = std::move(done);
    session_ = NSURLSession::sessionWithConfiguration(
        NSURLSessionConfiguration::defaultSessionConfiguration(), weakFrom(this),
        dispatch_get_main_queue());
    auto request = NSMutableURLRequest::requestWithURL(
        url, NSURLRequestReloadIgnoringLocalCacheData, timeout_);
    task_ = session_->dataTaskWithRequest(request);
    if (!task_) return finish(std::nullopt);
    task_->resume();
}

// The callback is dropped before the session is cancelled, so the resulting error reaches nobody.
void QELAudioClipDownload::cancel() {
    done_ = nullptr;
    if (session_) session_->invalidateAndCancel();
    session_.reset();
    task_.reset();
}

bool QELAudioClipDownload::didReceiveResponse(NSURLSession*, NSURLSessionTask*,
                                              const NSHTTPURLResponse& response,
                                              NSURLSessionResponseHandler handler) {
    const int status = response.statusCode();
    // An unknown length is reported as −1 and passes here; didReceiveData then enforces the limit
    // on the bytes that really arrive.
    const bool ok =
        status >= 200 && status < 300 && response.expectedContentLength() <= int64_t(maxBytes_);
    handler(ok ? NSURLSessionResponseDisposition::Allow : NSURLSessionResponseDisposition::Cancel);
    if (!ok) finish(std::nullopt);
    return true;
}

bool QELAudioClipDownload::didReceiveData(NSURLSession*, NSURLSessionTask*, const NSData& data) {
    if (!done_) return true;
    bytes_.appendData(data);
    if (bytes_.length() > maxBytes_) finish(std::nullopt);
    return true;
}

bool QELAudioClipDownload::didCompleteWithError(NSURLSession*, NSURLSessionTask*,
                                                const NSError* error) {
    if (error)
        finish(std::nullopt);
    else
        finish(std::move(bytes_));
    return true;
}

// The callback is moved out first, so an error caused by the cancelling below finds none. It runs
// last, as it may release this object.
void QELAudioClipDownload::finish(std::optional<NSData> bytes) {
    auto done = std::move(done_);
    done_ = nullptr;
    if (session_) session_->invalidateAndCancel();
    session_.reset();
    task_.reset();
    if (done) done(std::move(bytes));
}
