#pragma once
// One transfer of a session. Created suspended; resume() starts it on the
// network thread, cancel() ends it with −999 and nothing after that
// completion. Thread-safe.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "Core/NSObject.h"
#include "Dispatch/Activity.h"
#include "Foundation/NSData.h"
#include "Foundation/NSError.h"
#include "Foundation/NSHTTPURLResponse.h"
#include "Foundation/NSURLRequest.h"

class NSURLSession;

enum class NSURLSessionTaskState { Running = 0, Suspended = 1, Canceling = 2, Completed = 3 };

using NSURLSessionDataCompletion = std::function<void(
    const NSData& data, const NSHTTPURLResponse* response, const NSError* error)>;

namespace platform::detail {
class CurlWorker;
struct Transfer;
}  // namespace platform::detail

class NSURLSessionTask : public NSObject {
    PF_CLASS(NSURLSessionTask, NSObject)

  public:
    NSURLSessionTask() = default;
    ~NSURLSessionTask() override;

    void resume();
    void cancel();

    NSURLSessionTaskState state() const { return state_.load(); }
    uint64_t taskIdentifier() const { return identifier_; }
    const NSURLRequest& originalRequest() const { return request_; }
    // The reply's head once it arrived.
    std::optional<NSHTTPURLResponse> response() const;
    // The error the task ended with, once completed.
    std::optional<NSError> error() const;
    int64_t countOfBytesReceived() const { return received_.load(); }
    int64_t countOfBytesSent() const { return sent_.load(); }
    // From the reply's Content-Length; -1 until known or when absent.
    int64_t countOfBytesExpectedToReceive() const { return expected_.load(); }

  private:
    friend class NSURLSession;
    friend class platform::detail::CurlWorker;

    // Called once on the delegate queue with the end of the task; every
    // other callback is dropped once this ran or a cancel was asked.
    void deliverCompletion(NSError* error);

    Weak<NSURLSession> session_;
    Ref<NSURLSession> sessionWhileRunning_;  // keeps the queue and delegate reachable
    NSURLRequest request_;
    uint64_t identifier_ = 0;
    NSURLSessionDataCompletion completion_;
    bool isUpload_ = false;
    NSData uploadBody_;

    std::atomic<NSURLSessionTaskState> state_{NSURLSessionTaskState::Suspended};
    std::atomic<bool> cancelRequested_{false};
    std::atomic<int64_t> received_{0};
    std::atomic<int64_t> sent_{0};
    std::atomic<int64_t> expected_{-1};

    mutable std::mutex mutex_;
    std::optional<NSHTTPURLResponse> response_;
    std::optional<NSError> error_;
    NSData collected_;  // the body, for a completion handler
    bool delivered_ = false;
    platform::detail::ActivityToken activity_;
};

class NSURLSessionDataTask : public NSURLSessionTask {
    PF_CLASS(NSURLSessionDataTask, NSURLSessionTask)
};

class NSURLSessionUploadTask : public NSURLSessionDataTask {
    PF_CLASS(NSURLSessionUploadTask, NSURLSessionDataTask)
};
