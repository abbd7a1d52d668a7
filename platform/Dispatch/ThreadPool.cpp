#include "Dispatch/ThreadPool.h"

#include <algorithm>

namespace platform::detail {
namespace {
thread_local bool t_isPoolThread = false;
}

ThreadPool& ThreadPool::instance() {
    static ThreadPool* pool = new ThreadPool;  // joined explicitly, never destroyed
    return *pool;
}

size_t ThreadPool::targetThreadCount() {
    return std::max<size_t>(4, std::thread::hardware_concurrency());
}

bool ThreadPool::isPoolThread() {
    return t_isPoolThread;
}

void ThreadPool::submit(std::function<void()> task) {
    std::unique_lock lock(mutex_);
    if (stopping_) {
        lock.unlock();
        return;  // `task` is destroyed here, outside the lock
    }
    tasks_.push_back(std::move(task));
    if (threads_.size() < targetThreadCount()) {
        // Threads start lazily, one per submit until the pool is full.
        threads_.emplace_back([this] { workerLoop(); });
    }
    lock.unlock();
    cv_.notify_one();
}

void ThreadPool::workerLoop() {
    t_isPoolThread = true;
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(mutex_);
            cv_.wait(lock, [&] { return stopping_ || !tasks_.empty(); });
            if (stopping_) return;
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        task();
    }
}

void ThreadPool::shutdown() {
    beginShutdown();
    finishShutdown();
}

void ThreadPool::beginShutdown() {
    if (t_isPoolThread) return;
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        dropped.swap(tasks_);
    }
    cv_.notify_all();
    // Destroying the closures releases their activity tokens and captures,
    // outside the lock: a destructor may dispatch again (and is dropped).
    dropped.clear();
}

void ThreadPool::finishShutdown() {
    if (t_isPoolThread) return;
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(mutex_);
        threads.swap(threads_);
    }
    cv_.notify_all();
    for (auto& t : threads) t.join();
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(mutex_);
        dropped.swap(tasks_);
        stopping_ = false;
    }
}

}  // namespace platform::detail
