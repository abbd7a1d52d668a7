#pragma once
// The URL loading system over libcurl. Every session's transfers run on one
// network thread (started on first use, stopped between tests) and reuse its
// connections; callbacks and completions run on the session's delegate
// queue. Each task counts as pending activity from resume() until its
// completion has run.
#include <memory>
#include <mutex>
#include <vector>

#include "Core/NSObject.h"
#include "Dispatch/Dispatch.h"
#include "Foundation/URLSession/NSURLError.h"
#include "Foundation/URLSession/NSURLSessionConfiguration.h"
#include "Foundation/URLSession/NSURLSessionDelegate.h"
#include "Foundation/URLSession/NSURLSessionTask.h"

class NSURLSession : public NSObject {
    PF_CLASS(NSURLSession, NSObject)

  public:
    NSURLSession() = default;
    ~NSURLSession() override;

    // The process-wide session: default configuration, no delegate.
    static Ref<NSURLSession> sharedSession();
    static Ref<NSURLSession> sessionWithConfiguration(const NSURLSessionConfiguration& config);
    // `delegateQueue` nullptr gives the session a serial queue of its own.
    static Ref<NSURLSession> sessionWithConfiguration(const NSURLSessionConfiguration& config,
                                                      Weak<NSURLSessionDelegate> delegate,
                                                      dispatch_queue_t delegateQueue);

    const NSURLSessionConfiguration& configuration() const { return config_; }
    const dispatch_queue_t& delegateQueue() const { return queue_; }
    Ref<NSURLSessionDelegate> delegate() const { return delegate_.lock(); }

    // nullptr once the session is invalidated. A completion, when given,
    // receives the whole body and the delegate hears no data callbacks.
    Ref<NSURLSessionDataTask> dataTaskWithRequest(const NSURLRequest& request,
                                                  NSURLSessionDataCompletion completion = {});
    Ref<NSURLSessionUploadTask> uploadTaskWithRequest(const NSURLRequest& request,
                                                      const NSData& body,
                                                      NSURLSessionDataCompletion completion = {});

    // Cancels every task and refuses new ones.
    void invalidateAndCancel();
    // Lets running tasks finish and refuses new ones.
    void finishTasksAndInvalidate();

  private:
    friend class NSURLSessionTask;
    template <class T>
    Ref<T> makeTask(const NSURLRequest& request, NSURLSessionDataCompletion completion);
    void forget(const NSURLSessionTask* task);

    NSURLSessionConfiguration config_;
    Weak<NSURLSessionDelegate> delegate_;
    bool hasDelegate_ = false;
    dispatch_queue_t queue_;
    std::mutex mutex_;
    bool invalidated_ = false;
    std::vector<Weak<NSURLSessionTask>> tasks_;
};
