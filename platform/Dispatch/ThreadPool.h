#pragma once
// The shared worker pool behind every non-main dispatch queue. Threads are
// started on first use (N = max(4, hardware threads)) and joined by
// shutdown(), which drops the tasks not yet started.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace platform::detail {

class ThreadPool {
  public:
    static ThreadPool& instance();

    // Runs `task` on a pool thread. During shutdown the task is dropped.
    void submit(std::function<void()> task);
    // Drops pending tasks and joins every thread; the next submit starts a
    // fresh set. A call from a pool thread does nothing (it cannot join itself).
    void shutdown();
    // shutdown() in two halves, so the caller can release work the pool
    // threads may be waiting on between them: from beginShutdown() on, new
    // tasks are dropped; finishShutdown() joins and reopens the pool.
    void beginShutdown();
    void finishShutdown();
    static bool isPoolThread();
    static size_t targetThreadCount();

  private:
    ThreadPool() = default;
    void workerLoop();

    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> tasks_;
    std::vector<std::thread> threads_;
    bool stopping_ = false;
};

}  // namespace platform::detail
