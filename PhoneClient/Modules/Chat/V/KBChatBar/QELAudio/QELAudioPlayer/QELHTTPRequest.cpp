/*
 * Downloads one URL into memory and reports on it as it goes. `start` makes the session once and a
 * task per call; the delegate callbacks then store status, headers and body and call the closures.
 * They share their state with the getters through one recursive lock, so a closure may call a
 * getter on the thread that already holds it. URL, host, user agent, timeout and update frequency
 * are not guarded by that lock, so set them before `start`.
 */
#include "PhoneClient/Modules/Chat/V/KBChatBar/QELAudio/QELAudioPlayer/QELHTTPRequest.h"

#include <cstdio>

#include "Darwin/HostTime.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSHTTPURLResponse.h"
#include "Foundation/NSLocale.h"
#include "Foundation/NSURLRequest.h"
#include "Foundation/URLSession/NSURLSession.h"
#include "UIKit/UIDevice.h"

namespace {

// A missing key or a value that is not a string gives an empty string, which leaves a gap in the
// user agent but does not stop it from being built.
std::string qelInfoString(const char* key) {
    const JsonValue v = NSBundle::mainBundle()->objectForInfoDictionaryKey(key);
    return v.is_string() ? v.get<std::string>() : std::string();
}

}  // namespace

// The session is made on the first start: its delegate is this request,
// held weakly, which needs the request to be owned already.
QELHTTPRequest::QELHTTPRequest(NSURL url) : userAgent_(defaultUserAgent()), url_(std::move(url)) {}

// The session holds its delegate weakly, so a running transfer does not keep the request alive and
// the destructor can come in the middle of one. Cancelling here ends that transfer with its last
// owner.
QELHTTPRequest::~QELHTTPRequest() {
    std::fprintf(stderr, "%s  dealloc\n", "QELHTTPRequest");
    if (session_) session_->invalidateAndCancel();
}

Ref<QELHTTPRequest> QELHTTPRequest::requestWithURL(const std::optional<NSURL>& url) {
    if (!url) return nullptr;
    return alloc<QELHTTPRequest>(*url);
}

// Built on the first call and kept for the life of the process, so a later change of locale does
// not show. `snprintf` cuts the text at 1023 characters instead of overrunning the buffer.
const std::string& QELHTTPRequest::defaultUserAgent() {
    static const std::string agent = [] {
        auto device = UIDevice::currentDevice();
        char buf[1024];
        std::snprintf(buf, sizeof buf, "%s %s build %s (%s; %s %s; %s)",
                      qelInfoString("CFBundleName").c_str(),
                      qelInfoString("CFBundleShortVersionString").c_str(),
                      qelInfoString("CFBundleVersion").c_str(), device->model().c_str(),
                      device->systemName().c_str(), device->systemVersion().c_str(),
                      NSLocale::currentLocale().localeIdentifier().c_str());
        return std::string(buf);
    }();
    return agent;
}

void QELHTTPRequest::start() {
    std::lock_guard lock(lock_);
    if (!session_) {
        auto config = NSURLSessionConfiguration::defaultSessionConfiguration();
        // The session keeps the timeout of the first `start`; the request built below takes the
        // current value each time.
        config.setTimeoutIntervalForRequest(timeoutInterval_);
        // A queue of its own: the provider's handlers run off the main thread.
        session_ = NSURLSession::sessionWithConfiguration(config, weakFrom(this), nullptr);
    }
    if (!session_) return;
    auto request = NSMutableURLRequest::requestWithURL(url_, NSURLRequestUseProtocolCachePolicy,
                                                       timeoutInterval_);
    request.setValue(userAgent_, "User-Agent");
    if (!host_.empty()) request.setValue(host_, "Host");
    task_ = session_->dataTaskWithRequest(request);
    // The speed window opens before the task resumes, so the first sample also counts the wait for
    // the server.
    lastTime_ = CFAbsoluteTimeGetCurrent();
    receivedLength_ = lastReceivedLength_ = 0;
    downloadSpeed_ = 0;
    // No closure runs on this path; a caller learns of it only through `isFailed`.
    if (!task_) {
        failed_ = true;
        return;
    }
    task_->resume();
}

// The task is copied under the lock and cancelled after the lock is released, so the call into the
// session is not made with it held. A request that has failed or was not started is left alone.
void QELHTTPRequest::cancel() {
    Ref<NSURLSessionDataTask> task;
    {
        std::lock_guard lock(lock_);
        if (failed_) return;
        task = task_;
    }
    if (task) task->cancel();
}

bool QELHTTPRequest::isFailed() const {
    std::lock_guard lock(lock_);
    return failed_;
}
int QELHTTPRequest::statusCode() const {
    std::lock_guard lock(lock_);
    return statusCode_;
}
std::string QELHTTPRequest::statusMessage() const {
    std::lock_guard lock(lock_);
    return statusMessage_;
}
NSHTTPHeaderFields QELHTTPRequest::responseHeaders() const {
    std::lock_guard lock(lock_);
    return responseHeaders_;
}
uint64_t QELHTTPRequest::responseContentLength() const {
    std::lock_guard lock(lock_);
    return responseContentLength_;
}
uint64_t QELHTTPRequest::receivedLength() const {
    std::lock_guard lock(lock_);
    return receivedLength_;
}
double QELHTTPRequest::downloadSpeed() const {
    std::lock_guard lock(lock_);
    return downloadSpeed_;
}
NSData QELHTTPRequest::responseData() const {
    std::lock_guard lock(lock_);
    return NSData(responseData_);
}
// Copies the body bytes as they are, with no check of their encoding, and caches the result.
// `didReceiveData` drops the cache, so a call in the middle of a download returns what has arrived
// so far.
std::string QELHTTPRequest::responseString() {
    std::lock_guard lock(lock_);
    if (!responseString_) responseString_ = std::string(responseData_.begin(), responseData_.end());
    return *responseString_;
}

void QELHTTPRequest::setCompletedBlock(CompletedBlock block) {
    std::lock_guard lock(lock_);
    completedBlock_ = std::move(block);
}
void QELHTTPRequest::setProgressBlock(ProgressBlock block) {
    std::lock_guard lock(lock_);
    progressBlock_ = std::move(block);
}
void QELHTTPRequest::setDidReceiveResponseBlock(ResponseBlock block) {
    std::lock_guard lock(lock_);
    didReceiveResponseBlock_ = std::move(block);
}
void QELHTTPRequest::setDidReceiveDataBlock(DataBlock block) {
    std::lock_guard lock(lock_);
    didReceiveDataBlock_ = std::move(block);
}
void QELHTTPRequest::clearBlocks() {
    std::lock_guard lock(lock_);
    completedBlock_ = nullptr;
    progressBlock_ = nullptr;
    didReceiveResponseBlock_ = nullptr;
    didReceiveDataBlock_ = nullptr;
}

// The handler is answered once on either path, since the task waits for that answer. The response
// closure runs last, when status, headers and length are already stored for it to read.
bool QELHTTPRequest::didReceiveResponse(NSURLSession*, NSURLSessionTask* task,
                                        const NSHTTPURLResponse& response,
                                        NSURLSessionResponseHandler handler) {
    std::lock_guard lock(lock_);
    if (task && task->error()) {
        // The task already failed: refuse the response so nothing more comes.
        failed_ = true;
        handler(NSURLSessionResponseDisposition::Cancel);
        return true;
    }
    std::fprintf(stderr, "get response\n");
    statusCode_ = response.statusCode();
    statusMessage_ = NSHTTPURLResponse::localizedStringForStatusCode(statusCode_);
    responseHeaders_ = response.allHeaderFields();
    haveResponse_ = true;
    responseContentLength_ = 0;
    if (auto it = responseHeaders_.find("Content-Length"); it != responseHeaders_.end()) {
        // `stoull` throws on text without leading digits and on numbers that do not fit. Both
        // leave 0, which `updateProgress` takes as an unknown length.
        try {
            responseContentLength_ = std::stoull(it->second);
        } catch (...) {
            responseContentLength_ = 0;
        }
    }
    handler(NSURLSessionResponseDisposition::Allow);
    if (didReceiveResponseBlock_) didReceiveResponseBlock_();
    return true;
}

// The chunk is stored and counted before the progress and data closures run, so a getter called
// inside them already includes it.
bool QELHTTPRequest::didReceiveData(NSURLSession*, NSURLSessionTask*, const NSData& data) {
    std::lock_guard lock(lock_);
    responseData_.insert(responseData_.end(), data.bytes(), data.bytes() + data.length());
    responseString_.reset();
    receivedLength_ += data.length();
    lastReceivedLength_ += data.length();
    updateProgress();
    if (didReceiveDataBlock_) didReceiveDataBlock_(data);
    return true;
}

// Expects the lock to be held by the caller. Chunks that come too early only add to
// `lastReceivedLength_`, and the next due call measures them together: 50,000 bytes over 0.5 s
// give 100,000 bytes per second. With 250,000 of 1,000,000 bytes received, the closure gets 0.25.
// When the length is unknown it gets 1.0 from the first report on.
void QELHTTPRequest::updateProgress() {
    const double now = CFAbsoluteTimeGetCurrent();
    const double elapsed = now - lastTime_;
    if (elapsed < updateFrequency_) return;
    double progress = 0.0;
    if (responseContentLength_ > 0)
        progress = double(receivedLength_) / double(responseContentLength_);
    else if (haveResponse_)
        progress = 1.0;
    // With an update frequency of 0, two chunks may read the same clock value; the test keeps that
    // from dividing by zero.
    downloadSpeed_ = elapsed > 0 ? double(lastReceivedLength_) / elapsed : 0;
    lastTime_ = now;
    lastReceivedLength_ = 0;
    if (progressBlock_) progressBlock_(progress);
}

// `failed_` is set before the closure, so `isFailed` is right inside it. It covers transport
// errors only: a 404 that arrives whole completes without an error and shows in `statusCode`.
bool QELHTTPRequest::didCompleteWithError(NSURLSession*, NSURLSessionTask*, const NSError* error) {
    std::lock_guard lock(lock_);
    std::fprintf(stderr, "finish request\n");
    if (error) failed_ = true;
    if (completedBlock_) completedBlock_(error);
    return true;
}
