/*
 * Lets a test script how a URL session's delegate answers and then look at what it was told. The
 * response, data and completion callbacks record into shared vectors under one mutex, while
 * challenges go into a list of their own and add no event. The callbacks read the answer fields,
 * partly before locking, so a test sets these before it starts a task.
 */
#pragma once
// A session delegate that writes down everything it hears, in order, and
// answers as the test tells it.
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/URLSession/NSURLSession.h"

namespace nettest {

struct RecordingDelegate : NSURLSessionDelegate {
    std::mutex mutex;
    std::vector<std::string> events;  // "response", "data", "complete"
    std::vector<std::string> chunks;
    std::optional<NSHTTPURLResponse> response;
    std::optional<NSError> error;
    bool completed = false;
    std::vector<std::string> queueLabels;

    // How to answer; an empty optional leaves the handler unanswered.
    bool respondsToResponse = true;
    std::optional<NSURLSessionResponseDisposition> responseAnswer =
        NSURLSessionResponseDisposition::Allow;
    // Filled only when responseAnswer is empty; the test then decides when to call it.
    NSURLSessionResponseHandler heldResponseHandler;
    bool respondsToChallenge = false;
    NSURLSessionAuthChallengeDisposition challengeAnswer =
        NSURLSessionAuthChallengeDisposition::PerformDefaultHandling;
    Ref<NSURLCredential> credential;
    std::vector<NSURLAuthenticationChallenge> challenges;

    // The caller must already hold the mutex, which is not recursive. Both vectors grow together,
    // so queueLabels[i] names the queue on which events[i] arrived.
    void note(const std::string& what) {
        events.push_back(what);
        queueLabels.emplace_back(dispatch_queue_get_label(DISPATCH_CURRENT_QUEUE_LABEL));
    }
    bool didReceiveResponse(NSURLSession*, NSURLSessionTask*, const NSHTTPURLResponse& r,
                            NSURLSessionResponseHandler handler) override {
        // Declining comes first, so a declined response leaves no event and its handler is not
        // called.
        if (!respondsToResponse) return false;
        std::lock_guard lock(mutex);
        note("response");
        response = r;
        if (responseAnswer)
            handler(*responseAnswer);
        else
            heldResponseHandler = std::move(handler);
        return true;
    }
    bool didReceiveData(NSURLSession*, NSURLSessionTask*, const NSData& data) override {
        std::lock_guard lock(mutex);
        note("data");
        // The explicit length keeps zero bytes inside the data, and one entry per callback keeps
        // the delivery boundaries visible.
        chunks.emplace_back(reinterpret_cast<const char*>(data.bytes()), data.length());
        return true;
    }
    bool didCompleteWithError(NSURLSession*, NSURLSessionTask*, const NSError* e) override {
        std::lock_guard lock(mutex);
        note("complete");
        // A null e leaves error empty, while completed is set either way.
        if (e) error = *e;
        completed = true;
        return true;
    }
    bool didReceiveChallenge(NSURLSession*, NSURLSessionTask*,
                             const NSURLAuthenticationChallenge& challenge,
                             NSURLSessionChallengeHandler handler) override {
        if (!respondsToChallenge) return false;
        {
            std::lock_guard lock(mutex);
            challenges.push_back(challenge);
        }
        // The inner scope has released the mutex by now, so a handler that leads straight to
        // another callback can lock it again.
        handler(challengeAnswer, credential);
        return true;
    }

    bool isCompleted() {
        std::lock_guard lock(mutex);
        return completed;
    }
    std::string body() {
        std::lock_guard lock(mutex);
        std::string all;
        for (const auto& c : chunks) all += c;
        return all;
    }
};

}  // namespace nettest
