#pragma once
// The network thread: one libcurl multi handle serving every session, so
// connections are reused across tasks. Started on first use; the runtime
// that holds it stops and joins it when it ends, dropping transfers without
// callbacks.
#include <functional>
#include <memory>

#include "Core/NSObject.h"

class NSURLSessionTask;

namespace platform::detail {

class CurlWorker {
  public:
    // The current runtime's worker.
    static CurlWorker& instance();
    CurlWorker();
    ~CurlWorker();
    CurlWorker(const CurlWorker&) = delete;
    CurlWorker& operator=(const CurlWorker&) = delete;

    // Runs the task's transfer (after asking the delegate for a client
    // certificate when the URL is https).
    void start(Ref<NSURLSessionTask> task);
    // Drops the task's transfer and completes it with −999.
    void cancel(Ref<NSURLSessionTask> task);
    // Stops the thread; transfers in flight end without callbacks.
    void stop();
    // Ends the thread before the runtime destroys anything it may use.
    void stopWork() { stop(); }

    struct Impl;

  private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform::detail
