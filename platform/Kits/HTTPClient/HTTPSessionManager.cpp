/*
 * Runs HTTP calls through one session: the current request serializer builds the request, the
 * caller's headers go on top, and the task is created and started. When the transfer ends, the
 * response serializer judges the reply, and the matching handler is dispatched to the completion
 * queue, or to the main queue if none is set. Failures before a task exists take the same
 * asynchronous route, with a null task. The serializers and the queue are shared state behind one
 * mutex, and the challenge block has its own lock in the delegate.
 */
#include "Kits/HTTPClient/HTTPSessionManager.h"

namespace kits {

// The session's delegate: only the authentication challenge goes through it
// (tasks carry their own completion). Held by the manager; the session keeps
// it weakly.
class HTTPSessionManager::Delegate : public NSURLSessionDelegate {
  public:
    void setChallengeBlock(ChallengeBlock block) {
        std::lock_guard lock(mutex_);
        block_ = std::move(block);
    }

    bool didReceiveChallenge(NSURLSession* session, NSURLSessionTask* task,
                             const NSURLAuthenticationChallenge& challenge,
                             NSURLSessionChallengeHandler handler) override {
        ChallengeBlock block;
        {
            // The block is copied under the lock and called outside it. It may therefore replace
            // itself through setChallengeBlock without deadlocking on this non-recursive mutex,
            // and a slow block does not hold up the setter.
            std::lock_guard lock(mutex_);
            block = block_;
        }
        // With no block set, the handler is left uncalled and false tells the session so; true is
        // returned once the handler has been called.
        if (!block) return false;
        Ref<NSURLCredential> credential;
        // The block answers synchronously: its return value is the disposition, and any credential
        // it chooses must be in the last argument by the time it returns.
        NSURLSessionAuthChallengeDisposition disposition = block(session, challenge, credential);
        handler(disposition, std::move(credential));
        return true;
    }

  private:
    std::mutex mutex_;
    ChallengeBlock block_;
};

HTTPSessionManager::HTTPSessionManager(const NSURLSessionConfiguration& configuration)
    : delegate_(std::make_shared<Delegate>()),
      requestSerializer_(std::make_shared<HTTPRequestSerializer>()),
      responseSerializer_(std::make_shared<HTTPResponseSerializer>()) {
    // The session gets just a weak handle, so the delegate must already exist and be owned by the
    // manager at this point.
    session_ = NSURLSession::sessionWithConfiguration(
        configuration, Weak<NSURLSessionDelegate>(delegate_), nullptr);
}

HTTPSessionManager::~HTTPSessionManager() = default;

std::shared_ptr<HTTPRequestSerializer> HTTPSessionManager::requestSerializer() const {
    // The lock protects the pointer, not the serializer's own settings. The returned shared
    // pointer keeps the serializer alive for a caller still using it after a replacement.
    std::lock_guard lock(mutex_);
    return requestSerializer_;
}

void HTTPSessionManager::setRequestSerializer(std::shared_ptr<HTTPRequestSerializer> serializer) {
    // Null is ignored so that the request methods can use the serializer without checking it.
    if (!serializer) return;
    std::lock_guard lock(mutex_);
    requestSerializer_ = std::move(serializer);
}

std::shared_ptr<HTTPResponseSerializer> HTTPSessionManager::responseSerializer() const {
    std::lock_guard lock(mutex_);
    return responseSerializer_;
}

void HTTPSessionManager::setResponseSerializer(std::shared_ptr<HTTPResponseSerializer> serializer) {
    // As with the request serializer, null leaves the current one in place, because the completion
    // dereferences it unchecked.
    if (!serializer) return;
    std::lock_guard lock(mutex_);
    responseSerializer_ = std::move(serializer);
}

dispatch_queue_t HTTPSessionManager::completionQueue() const {
    std::lock_guard lock(mutex_);
    return completionQueue_;
}

void HTTPSessionManager::setCompletionQueue(dispatch_queue_t queue) {
    std::lock_guard lock(mutex_);
    // A null queue is allowed here; the main queue is substituted when a handler is about to be
    // scheduled.
    completionQueue_ = std::move(queue);
}

void HTTPSessionManager::setSessionDidReceiveAuthenticationChallengeBlock(ChallengeBlock block) {
    delegate_->setChallengeBlock(std::move(block));
}

namespace {

// Two names are the same field when neither sorts before the other, so "content-type" matches
// "Content-Type".
bool sameField(std::string_view a, std::string_view b) {
    platform::detail::CaseInsensitiveLess less;
    return !less(a, b) && !less(b, a);
}

// Runs after serialization, so a header given for one call replaces the serializer's default. With
// keepBodyFraming, the caller's Content-Type and Content-Length are skipped: the multipart type
// names the boundary used inside the body, and another value would make the parts unreadable.
void applyHeaders(NSMutableURLRequest& request, const NSHTTPHeaderFields& headers,
                  bool keepBodyFraming) {
    for (const auto& [field, value] : headers) {
        if (keepBodyFraming &&
            (sameField(field, "Content-Type") || sameField(field, "Content-Length")))
            continue;
        // A field the request refuses (a line break in it) is left out.
        request.setValue(value, field);
    }
}

}  // namespace

Ref<NSURLSessionDataTask> HTTPSessionManager::GET(const std::string& URLString,
                                                  const JsonValue& parameters,
                                                  const NSHTTPHeaderFields& headers,
                                                  Success success, Failure failure) {
    NSError error;
    auto request = requestSerializer()->requestWithMethod("GET", URLString, parameters, &error);
    if (request) applyHeaders(*request, headers, false);
    return run(std::move(request), error, std::move(success), std::move(failure));
}

Ref<NSURLSessionDataTask> HTTPSessionManager::POST(const std::string& URLString,
                                                   const JsonValue& parameters,
                                                   const NSHTTPHeaderFields& headers,
                                                   Success success, Failure failure) {
    // The spelled-out optional type selects the raw-body overload rather than the one that takes a
    // constructing block; being empty, it lets the parameters be encoded.
    return POST(URLString, parameters, headers, std::optional<NSData>(), std::move(success),
                std::move(failure));
}

Ref<NSURLSessionDataTask> HTTPSessionManager::POST(const std::string& URLString,
                                                   const JsonValue& parameters,
                                                   const NSHTTPHeaderFields& headers,
                                                   const std::optional<NSData>& body,
                                                   Success success, Failure failure) {
    NSError error;
    // A raw body takes the place of the parameters, which are then not encoded at all.
    auto request = requestSerializer()->requestWithMethod("POST", URLString,
                                                          body ? JsonValue() : parameters, &error);
    if (request) {
        applyHeaders(*request, headers, false);
        // The body goes in last because the form serializer sets one of its own even for null
        // parameters.
        if (body) request->setHTTPBody(*body);
    }
    return run(std::move(request), error, std::move(success), std::move(failure));
}

Ref<NSURLSessionDataTask> HTTPSessionManager::POST(const std::string& URLString,
                                                   const JsonValue& parameters,
                                                   const NSHTTPHeaderFields& headers,
                                                   const ConstructingBody& constructingBody,
                                                   Success success, Failure failure) {
    NSError error;
    auto request = requestSerializer()->multipartFormRequestWithMethod(
        "POST", URLString, parameters, constructingBody, &error);
    if (request) applyHeaders(*request, headers, true);
    return run(std::move(request), error, std::move(success), std::move(failure));
}

// Common end of the request methods. A null result means no task was started; the failure handler,
// if there is one, has then been scheduled with a null task.
Ref<NSURLSessionDataTask> HTTPSessionManager::run(std::optional<NSMutableURLRequest> request,
                                                  const NSError& buildError, Success success,
                                                  Failure failure) {
    if (!request) {
        failLater(buildError, std::move(failure));
        return nullptr;
    }
    Ref<NSURLSessionDataTask> task =
        dataTaskWithRequest(*request, std::move(success), std::move(failure));
    // Tasks come back from dataTaskWithRequest not yet started, so a direct caller of that method
    // has to resume them itself.
    if (task) task->resume();
    return task;
}

void HTTPSessionManager::invalidateSessionCancelingTasks(bool cancelPendingTasks) {
    if (cancelPendingTasks) {
        session_->invalidateAndCancel();
    } else {
        // Running tasks may finish here. After either kind of invalidation the session hands out
        // no new tasks, and later calls fail as cancelled.
        session_->finishTasksAndInvalidate();
    }
}

// Dispatches even though the error is already known, so the handler does not run inside the call
// that failed.
void HTTPSessionManager::failLater(const NSError& error, Failure failure) const {
    if (!failure) return;
    dispatch_queue_t queue = completionQueue();
    if (!queue) queue = dispatch_get_main_queue();
    dispatch_async(queue, [error, failure = std::move(failure)] { failure(nullptr, error); });
}

Ref<NSURLSessionDataTask> HTTPSessionManager::dataTaskWithRequest(const NSURLRequest& request,
                                                                  Success success,
                                                                  Failure failure) {
    // The serializer and queue are fixed when the task is created; changing them later affects new
    // tasks, not this one.
    std::shared_ptr<const HTTPResponseSerializer> serializer = responseSerializer();
    dispatch_queue_t queue = completionQueue();
    if (!queue) queue = dispatch_get_main_queue();
    // The task owns its completion, so the completion holds the task weakly;
    // the task is alive while its completion runs.
    auto weakTask = std::make_shared<Weak<NSURLSessionDataTask>>();
    // The weak holder starts empty because the task does not exist until this call returns. The
    // failure handler is copied into the completion, not moved, since it is needed again below if
    // no task comes back.
    Ref<NSURLSessionDataTask> task = session_->dataTaskWithRequest(
        request, [weakTask, serializer, queue, success = std::move(success), failure](
                     const NSData& data, const NSHTTPURLResponse* response, const NSError* error) {
            // The strong reference taken here travels into the dispatched block, keeping the task
            // alive until the handler has run.
            Ref<NSURLSessionDataTask> task = weakTask->lock();
            if (error) {
                if (failure)
                    dispatch_async(queue, [task, failure, e = *error] { failure(task, e); });
                return;
            }
            NSError invalid;
            // Validation happens here, before the dispatch, so a serializer that does heavier work
            // does not occupy the completion queue.
            std::optional<NSData> object =
                serializer->responseObjectForResponse(response, data, &invalid);
            if (object) {
                if (success)
                    dispatch_async(queue, [task, success, object = std::move(*object)] {
                        success(task, object);
                    });
            } else if (failure) {
                dispatch_async(queue, [task, failure, invalid] { failure(task, invalid); });
            }
        });
    if (!task) {
        // The session was invalidated.
        NSError error = NSError::make(NSURLErrorDomain, NSURLErrorCancelled, "cancelled");
        failLater(error, failure);
        return nullptr;
    }
    *weakTask = task;
    // The weak holder is filled by now, and since the task is started after this return, its
    // completion will find it set.
    return task;
}

}  // namespace kits
