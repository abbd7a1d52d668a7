#pragma once
// Downloads image bytes over the URL loading system: at most
// maxConcurrentDownloads at once, the waiting ones started by their
// operation's queue priority, then in order of arrival. Every callback runs
// on the downloader's own serial background queue.
//
// Requests carry no credentials of the service: no session token header
// and no cookies. TLS is the URL loading system's (server trust as the
// process configures it); a client certificate is sent only when the
// challenge handler answers with one, as the HTTP layer's does.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "Core/NSObject.h"
#include "Dispatch/Dispatch.h"
#include "Foundation/URLSession/NSURLSessionConfiguration.h"
#include "Foundation/URLSession/NSURLSessionDelegate.h"
#include "Kits/RemoteImage/ImageOperation.h"

class RemoteImageDownloader : public NSObject {
    PF_CLASS(RemoteImageDownloader, NSObject)
  public:
    using ChallengeHandler = std::function<NSURLSessionAuthChallengeDisposition(
        const NSURLAuthenticationChallenge& challenge, Ref<NSURLCredential>& credential)>;
    struct Callbacks {
        // A chunk of the body, with the bytes so far and those expected (-1
        // when unknown).
        std::function<void(const NSData& chunk, int64_t received, int64_t expected)> data;
        // The whole body of a 2xx reply, or the error. Not called for a
        // cancelled download.
        std::function<void(std::optional<NSData> body, std::optional<NSError> error)> done;
    };
    class Job;

    RemoteImageDownloader();
    ~RemoteImageDownloader() override;

    static constexpr int kDefaultMaxConcurrentDownloads = 6;
    int maxConcurrentDownloads() const;
    // At least 1; more may start at once when raised.
    void setMaxConcurrentDownloads(int count);
    // Time-outs and connection limits for downloads started afterwards.
    void setSessionConfiguration(const NSURLSessionConfiguration& configuration);
    // Answers TLS challenges (the client identity); without one the
    // platform's default handling applies and no certificate is sent.
    void setChallengeHandler(ChallengeHandler handler);
    // Downloads refuse bodies over this many bytes (the decoders' input
    // limit by default).
    void setMaxBodyBytes(size_t bytes);

    const dispatch_queue_t& callbackQueue() const { return queue_; }

    // Queues a download; `operation` (held weakly) gives its priority.
    std::shared_ptr<Job> download(const NSURL& url, const Ref<ImageOperation>& operation,
                                  Callbacks callbacks);
    // Drops a waiting download or stops a running one; its callbacks are
    // not called afterwards.
    void cancel(const std::shared_ptr<Job>& job);
    void cancelAll();
    // Lets every job go without calling it back: for the end of the
    // runtime, when the network thread reports no end any more.
    void forgetAll();

    size_t runningCount() const;
    size_t waitingCount() const;

  private:
    class Impl;
    dispatch_queue_t queue_;
    std::shared_ptr<Impl> impl_;
};
