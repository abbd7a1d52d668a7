#pragma once
// One HTTP GET for the streaming engine's remote file provider: every byte
// is kept, progress and speed are measured at most every `updateFrequency`
// seconds, and the four closures run on the request's own delegate queue
// under the request's lock (which the provider also takes to clear them).
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Core/NSObject.h"
#include "Foundation/NSData.h"
#include "Foundation/NSError.h"
#include "Foundation/NSURL.h"
#include "Foundation/NSURLHeaderFields.h"
#include "Foundation/URLSession/NSURLSessionDelegate.h"

class NSURLSession;
class NSURLSessionDataTask;

class QELHTTPRequest : public NSObject, public NSURLSessionDelegate {
    PF_CLASS(QELHTTPRequest, NSObject)

  public:
    using CompletedBlock = std::function<void(const NSError*)>;
    using ProgressBlock = std::function<void(double)>;
    using ResponseBlock = std::function<void()>;
    using DataBlock = std::function<void(const NSData&)>;

    explicit QELHTTPRequest(NSURL url);
    ~QELHTTPRequest() override;
    static Ref<QELHTTPRequest> requestWithURL(const std::optional<NSURL>& url);

    static double defaultTimeoutInterval() { return 20.0; }
    static double defaultUpdateFrequency() { return 0.5; }
    static const std::string& defaultUserAgent();

    void start();
    void cancel();

    const NSURL& URL() const { return url_; }
    const std::string& host() const { return host_; }
    void setHost(std::string host) { host_ = std::move(host); }
    const std::string& userAgent() const { return userAgent_; }
    void setUserAgent(std::string agent) { userAgent_ = std::move(agent); }
    double timeoutInterval() const { return timeoutInterval_; }
    void setTimeoutInterval(double seconds) { timeoutInterval_ = seconds; }
    double updateFrequency() const { return updateFrequency_; }
    void setUpdateFrequency(double seconds) { updateFrequency_ = seconds; }

    bool isFailed() const;
    int statusCode() const;
    std::string statusMessage() const;
    NSHTTPHeaderFields responseHeaders() const;
    uint64_t responseContentLength() const;
    uint64_t receivedLength() const;
    double downloadSpeed() const;
    NSData responseData() const;
    std::string responseString();

    void setCompletedBlock(CompletedBlock block);
    void setProgressBlock(ProgressBlock block);
    void setDidReceiveResponseBlock(ResponseBlock block);
    void setDidReceiveDataBlock(DataBlock block);
    // Clears the four closures under the lock they run under, so none of
    // them runs once this returns.
    void clearBlocks();

    // NSURLSessionDelegate
    bool didReceiveResponse(NSURLSession* session, NSURLSessionTask* task,
                            const NSHTTPURLResponse& response,
                            NSURLSessionResponseHandler handler) override;
    bool didReceiveData(NSURLSession* session, NSURLSessionTask* task, const NSData& data) override;
    bool didCompleteWithError(NSURLSession* session, NSURLSessionTask* task,
                              const NSError* error) override;

  private:
    void updateProgress();

    mutable std::recursive_mutex lock_;  // closures run under it; state too
    double lastTime_ = 0;
    std::vector<uint8_t> responseData_;
    uint64_t receivedLength_ = 0;
    uint64_t lastReceivedLength_ = 0;
    double updateFrequency_ = defaultUpdateFrequency();
    Ref<NSURLSession> session_;
    bool failed_ = false;
    double timeoutInterval_ = defaultTimeoutInterval();
    std::string userAgent_;
    std::optional<std::string> responseString_;
    NSHTTPHeaderFields responseHeaders_;
    bool haveResponse_ = false;
    uint64_t responseContentLength_ = 0;
    int statusCode_ = 0;
    std::string statusMessage_;
    double downloadSpeed_ = 0;
    CompletedBlock completedBlock_;
    ProgressBlock progressBlock_;
    ResponseBlock didReceiveResponseBlock_;
    DataBlock didReceiveDataBlock_;
    NSURL url_;
    std::string host_;
    Ref<NSURLSessionDataTask> task_;
};
