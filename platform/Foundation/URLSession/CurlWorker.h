#pragma once
// The network thread: one libcurl multi handle serving every session, so
// connections are reused across tasks. Started on first use; a test reset
// hook stops and joins it, dropping transfers without callbacks.
#include <functional>
#include <memory>

#include "Core/NSObject.h"

class NSURLSessionTask;

namespace platform::detail {

class CurlWorker {
  public:
    static CurlWorker& instance();

    // Runs the task's transfer (after asking the delegate for a client
    // certificate when the URL is https).
    void start(Ref<NSURLSessionTask> task);
    // Drops the task's transfer and completes it with −999.
    void cancel(Ref<NSURLSessionTask> task);
    // Stops the thread; transfers in flight end without callbacks.
    void stop();

    struct Impl;

  private:
    CurlWorker();
    Impl* impl_;
};

}  // namespace platform::detail
