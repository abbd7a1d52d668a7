/*
 * Drives a task from suspended to completed and reports its end once. A resumed task is handed to
 * the network worker, and so is its cancellation; a task cancelled before it was resumed skips the
 * worker and completes straight on the delegate queue. Either path first stores a strong session
 * reference and an activity token, which the final delivery takes out under the mutex before
 * calling any handler.
 */
#include "Foundation/URLSession/NSURLSessionTask.h"

#include "Foundation/URLSession/CurlWorker.h"
#include "Foundation/URLSession/NSURLSession.h"

NSURLSessionTask::~NSURLSessionTask() = default;

void NSURLSessionTask::resume() {
    auto expected = NSURLSessionTaskState::Suspended;
    // The compare-exchange lets one caller move Suspended to Running, so repeated calls cannot
    // start a second transfer.
    if (cancelRequested_ ||
        !state_.compare_exchange_strong(expected, NSURLSessionTaskState::Running))
        return;
    auto session = session_.lock();
    if (!session) return;
    {
        std::lock_guard lock(mutex_);
        // Set before start(), since completion may run on another thread and takes both fields.
        // The session lists its tasks weakly, so this strong reference makes no cycle.
        sessionWhileRunning_ = session;
        activity_ = platform::detail::beginActivity(
            "NSURLSessionTask " + std::to_string(identifier_) + " " +
            (request_.URL() ? request_.URL()->absoluteString() : std::string("(no URL)")));
    }
    platform::detail::CurlWorker::instance().start(
        std::static_pointer_cast<NSURLSessionTask>(shared_from_this()));
}

void NSURLSessionTask::cancel() {
    // Only the first cancel goes on. resume() reads the same flag, so a task cancelled while
    // suspended never starts.
    if (cancelRequested_.exchange(true)) return;
    auto previous = state_.load();
    if (previous == NSURLSessionTaskState::Completed) return;
    state_ = NSURLSessionTaskState::Canceling;
    auto self = std::static_pointer_cast<NSURLSessionTask>(shared_from_this());
    if (previous == NSURLSessionTaskState::Running) {
        platform::detail::CurlWorker::instance().cancel(std::move(self));
        return;
    }
    // Never resumed: the network thread knows nothing of it.
    auto session = session_.lock();
    if (!session) return;
    {
        std::lock_guard lock(mutex_);
        sessionWhileRunning_ = session;
        activity_ = platform::detail::beginActivity("NSURLSessionTask " +
                                                    std::to_string(identifier_) + " cancel");
    }
    NSError error = platform::detail::makeURLError(
        NSURLErrorCancelled, request_.URL() ? request_.URL()->absoluteString() : std::string());
    // The block holds the task and its own copy of the error, so both outlive this call.
    dispatch_async(session->delegateQueue(),
                   [self, error]() mutable { self->deliverCompletion(&error); });
}

std::optional<NSHTTPURLResponse> NSURLSessionTask::response() const {
    std::lock_guard lock(mutex_);
    return response_;
}

std::optional<NSError> NSURLSessionTask::error() const {
    std::lock_guard lock(mutex_);
    return error_;
}

void NSURLSessionTask::deliverCompletion(NSError* error) {
    NSURLSessionDataCompletion completion;
    Ref<NSURLSession> session;
    NSData data;
    std::optional<NSHTTPURLResponse> response;
    platform::detail::ActivityToken activity;
    {
        std::lock_guard lock(mutex_);
        // The first delivery wins; a later one returns without touching the stored error or
        // calling anyone.
        if (delivered_) return;
        delivered_ = true;
        if (error) error_ = *error;
        state_ = NSURLSessionTaskState::Completed;
        completion = std::move(completion_);
        // A moved-from std::function has an unspecified value, so it is cleared explicitly.
        completion_ = nullptr;
        session = std::move(sessionWhileRunning_);
        data = std::move(collected_);
        // Copied, not moved: response() must still return the head after completion.
        response = response_;
        activity = std::move(activity_);
    }
    // Cancelled tasks report no reply, as the platform does.
    const NSHTTPURLResponse* head =
        response && !(error && error->code == NSURLErrorCancelled) ? &*response : nullptr;
    // The mutex is free by now, so a handler may call response() or error(), which lock it. With a
    // completion handler the delegate is not told of the end.
    if (completion) {
        completion(data, head, error);
    } else if (session) {
        if (auto delegate = session->delegate())
            delegate->didCompleteWithError(session.get(), this, error);
    }
    if (session) session->forget(this);
    // `activity` ends here, after the completion ran.
}
