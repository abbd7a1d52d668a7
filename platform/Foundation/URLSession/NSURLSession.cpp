/*
 * Creates sessions and their tasks, and tracks the tasks so that invalidation can reach them.
 * Tasks and session refer to each other weakly here, so neither keeps the other alive until a task
 * is resumed. One mutex guards the invalidated flag and the task list; a task leaves the list when
 * its completion has been delivered, or when an expired entry is swept out.
 */
#include "Foundation/URLSession/NSURLSession.h"

#include <atomic>

namespace {
// Shared by all sessions, so identifiers are unique across the process. Starting at 1 keeps 0 for
// a task that has not been given one.
std::atomic<uint64_t> g_nextTaskIdentifier{1};
}

NSURLSession::~NSURLSession() = default;

Ref<NSURLSession> NSURLSession::sharedSession() {
    static Ref<NSURLSession> shared = sessionWithConfiguration(
        NSURLSessionConfiguration::defaultSessionConfiguration(), {}, nullptr);
    return shared;
}

Ref<NSURLSession> NSURLSession::sessionWithConfiguration(const NSURLSessionConfiguration& config) {
    return sessionWithConfiguration(config, {}, nullptr);
}

Ref<NSURLSession> NSURLSession::sessionWithConfiguration(const NSURLSessionConfiguration& config,
                                                         Weak<NSURLSessionDelegate> delegate,
                                                         dispatch_queue_t delegateQueue) {
    auto s = alloc<NSURLSession>();
    s->config_ = config;
    s->delegate_ = std::move(delegate);
    s->queue_ = delegateQueue ? std::move(delegateQueue)
                              : dispatch_queue_create("NSURLSession delegate queue", nullptr);
    return s;
}

template <class T>
Ref<T> NSURLSession::makeTask(const NSURLRequest& request, NSURLSessionDataCompletion completion) {
    // The check and the insertion share one lock: a task is either listed before invalidation or
    // refused, never missed in between.
    std::lock_guard lock(mutex_);
    if (invalidated_) return nullptr;
    auto task = alloc<T>();
    task->session_ = std::static_pointer_cast<NSURLSession>(shared_from_this());
    task->request_ = request;
    task->identifier_ = g_nextTaskIdentifier++;
    task->completion_ = std::move(completion);
    // forget() runs only for tasks that complete; this sweeps out those released without
    // completing.
    std::erase_if(tasks_, [](const auto& w) { return w.expired(); });
    tasks_.push_back(task);
    return task;
}

Ref<NSURLSessionDataTask> NSURLSession::dataTaskWithRequest(const NSURLRequest& request,
                                                            NSURLSessionDataCompletion completion) {
    return makeTask<NSURLSessionDataTask>(request, std::move(completion));
}

Ref<NSURLSessionUploadTask> NSURLSession::uploadTaskWithRequest(
    const NSURLRequest& request, const NSData& body, NSURLSessionDataCompletion completion) {
    auto task = makeTask<NSURLSessionUploadTask>(request, std::move(completion));
    // The task is null when the session is invalidated.
    if (task) {
        task->isUpload_ = true;
        task->uploadBody_ = body;
    }
    return task;
}

void NSURLSession::invalidateAndCancel() {
    std::vector<Weak<NSURLSessionTask>> tasks;
    {
        std::lock_guard lock(mutex_);
        invalidated_ = true;
        tasks = tasks_;
    }
    // Works on a copy with the mutex released, because finishing a task leads to forget(), which
    // takes the same non-recursive mutex.
    for (auto& w : tasks)
        if (auto t = w.lock()) t->cancel();
}

void NSURLSession::finishTasksAndInvalidate() {
    std::lock_guard lock(mutex_);
    // Only creation checks this flag, so a task made earlier can still be resumed.
    invalidated_ = true;
}

void NSURLSession::forget(const NSURLSessionTask* task) {
    std::lock_guard lock(mutex_);
    std::erase_if(tasks_, [task](const auto& w) {
        auto t = w.lock();
        return !t || t.get() == task;
    });
}
