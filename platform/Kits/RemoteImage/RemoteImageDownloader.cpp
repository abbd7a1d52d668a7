/*
 * Runs image downloads through a URL session under a limit on how many run at once. download()
 * puts a Job in the waiting list, pump() moves jobs to the running map and starts their tasks, and
 * the delegate methods find the job again by task identifier. When a task ends, its job leaves the
 * map and pump() fills the free slot. One mutex guards the lists, the session and the settings; it
 * is not recursive, so helpers that take it must be called without it, and callbacks run outside
 * it.
 */
#include "Kits/RemoteImage/RemoteImageDownloader.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "Foundation/NSURLRequest.h"
#include "Foundation/URLSession/NSURLSession.h"
#include "ImageIO/ImageTypes.h"

// One download from queueing to its end. The caller may hold it longer than the downloader does,
// as the handle for cancel().
class RemoteImageDownloader::Job {
  public:
    explicit Job(NSURL u) : url(std::move(u)) {}
    NSURL url;
    Weak<ImageOperation> operation;
    Callbacks callbacks;
    uint64_t sequence = 0;
    Ref<NSURLSessionDataTask> task;
    NSData body;
    // Atomic because cancel() sets it on the caller's thread while the delegate methods read it
    // without the lock.
    std::atomic<bool> cancelled{false};
    // Set when the body is too large, so that completion reports that reason and not the error
    // left by the stopped task.
    std::atomic<bool> failed{false};
};

class RemoteImageDownloader::Impl : public NSURLSessionDelegate {
  public:
    explicit Impl(dispatch_queue_t queue) : queue_(std::move(queue)) {}

    ~Impl() override {
        if (session_) session_->invalidateAndCancel();
    }

    mutable std::mutex mutex;
    int maxConcurrent = kDefaultMaxConcurrentDownloads;
    size_t maxBody = ImageDecodeLimits{}.maxInputBytes;
    NSURLSessionConfiguration configuration = [] {
        auto c = NSURLSessionConfiguration::ephemeralSessionConfiguration();
        c.setTimeoutIntervalForRequest(15);
        c.setRequestCachePolicy(NSURLRequestCachePolicy::ReloadIgnoringLocalCacheData);
        return c;
    }();
    Ref<NSURLSession> session_;
    ChallengeHandler challenge;
    // Lets pump() hand the session a weak delegate. A strong pointer here would make the object
    // keep itself alive.
    std::weak_ptr<Impl> self;
    uint64_t nextSequence = 0;
    std::vector<std::shared_ptr<Job>> waiting;
    std::unordered_map<uint64_t, std::shared_ptr<Job>> running;  // by task identifier

    // Starts waiting downloads while there is room. Call without the lock.
    void pump() {
        // Both lists are filled under the lock and acted on after it, so no task starts and no
        // callback is queued while the mutex is held.
        std::vector<Ref<NSURLSessionDataTask>> toStart;
        std::vector<std::shared_ptr<Job>> refused;
        {
            std::lock_guard lock(mutex);
            // With a limit of 6, four running and five waiting, two start and three stay. A limit
            // lowered below the running count stops nothing; it only holds back new starts.
            while (!waiting.empty() && static_cast<int>(running.size()) < maxConcurrent) {
                // The largest element is the next to start. Among equal priorities the later
                // arrival compares as smaller, so of sequences 4 and 2, number 2 wins. Priorities
                // are read afresh on each pass, so a change made while waiting counts.
                auto next = std::max_element(waiting.begin(), waiting.end(),
                                             [](const auto& a, const auto& b) {
                                                 auto pa = priorityOf(*a), pb = priorityOf(*b);
                                                 if (pa != pb) return pa < pb;
                                                 return a->sequence > b->sequence;
                                             });
                std::shared_ptr<Job> job = *next;
                waiting.erase(next);
                // Created on first need, and again after setSessionConfiguration() has taken the
                // old session away.
                if (!session_) {
                    session_ = NSURLSession::sessionWithConfiguration(
                        configuration, Weak<NSURLSessionDelegate>(self.lock()), queue_);
                }
                auto request = NSMutableURLRequest::requestWithURL(job->url);
                job->task = session_ ? session_->dataTaskWithRequest(request) : nullptr;
                if (!job->task) {
                    // A refused job never enters the running map, so it uses no slot and the loop
                    // goes on to the next one.
                    refused.push_back(job);
                    continue;
                }
                // Registered before resume(), so the first delegate call already finds the job.
                running[job->task->taskIdentifier()] = job;
                toStart.push_back(job->task);
            }
        }
        for (auto& task : toStart) task->resume();
        for (auto& job : refused) {
            // Queued rather than called here, so that done runs on the callback queue and not
            // inside the caller's download(). A cancel() that arrives before the block runs still
            // silences it.
            dispatch_async(queue_, [job] {
                if (job->cancelled || !job->callbacks.done) return;
                job->callbacks.done(std::nullopt,
                                    NSError::make(NSURLErrorDomain, NSURLErrorCancelled,
                                                  "the download session is closed"));
            });
        }
    }

    // A job whose operation is gone ranks as 0. This takes the operation's mutex while pump()
    // holds the downloader's, so code holding an operation's mutex must not call into the
    // downloader.
    static int64_t priorityOf(const Job& job) {
        auto op = job.operation.lock();
        return op ? static_cast<int64_t>(op->queuePriority()) : 0;
    }

    std::shared_ptr<Job> jobOf(NSURLSessionTask* task) {
        std::lock_guard lock(mutex);
        auto it = running.find(task->taskIdentifier());
        return it == running.end() ? nullptr : it->second;
    }

    bool didReceiveResponse(NSURLSession*, NSURLSessionTask* task,
                            const NSHTTPURLResponse& response,
                            NSURLSessionResponseHandler handler) override {
        auto job = jobOf(task);
        // A body larger than any image we would decode is not fetched.
        bool tooLarge = response.expectedContentLength() > 0 &&
                        static_cast<uint64_t>(response.expectedContentLength()) > maxBodyBytes();
        // An unknown length of -1 fails the > 0 test before the unsigned cast, which would
        // otherwise make it huge. Such a body is allowed here and measured by didReceiveData() as
        // it arrives.
        if (job && tooLarge) job->failed = true;
        handler(tooLarge ? NSURLSessionResponseDisposition::Cancel
                         : NSURLSessionResponseDisposition::Allow);
        return true;
    }

    bool didReceiveData(NSURLSession*, NSURLSessionTask* task, const NSData& data) override {
        auto job = jobOf(task);
        if (!job || job->cancelled || job->failed) return true;
        job->body.appendData(data);
        // The limit itself is accepted: with 1000 allowed, chunks of 600 and 400 pass, and one
        // more byte fails the job. Chunks that still arrive after that are dropped by the check
        // above.
        if (job->body.length() > maxBodyBytes()) {
            job->failed = true;
            task->cancel();
            return true;
        }
        if (job->callbacks.data) {
            job->callbacks.data(data, static_cast<int64_t>(job->body.length()),
                                task->countOfBytesExpectedToReceive());
        }
        return true;
    }

    bool didCompleteWithError(NSURLSession*, NSURLSessionTask* task,
                              const NSError* error) override {
        std::shared_ptr<Job> job;
        {
            std::lock_guard lock(mutex);
            auto it = running.find(task->taskIdentifier());
            if (it != running.end()) {
                job = it->second;
                // Leaving the map is what frees the slot; cancelled and failed jobs pass through
                // here too.
                running.erase(it);
            }
        }
        if (job && !job->cancelled && job->callbacks.done) {
            auto response = task->response();
            // Tested before the error, because a task stopped for its size ends with an error of
            // its own.
            if (job->failed) {
                job->callbacks.done(std::nullopt,
                                    NSError::make(RemoteImageErrorDomain, RemoteImageErrorTooLarge,
                                                  "image larger than the decoders accept"));
            } else if (error) {
                job->callbacks.done(std::nullopt, *error);
            } else if (!response || response->statusCode() < 200 || response->statusCode() > 299) {
                job->callbacks.done(
                    std::nullopt,
                    NSError::make(
                        RemoteImageErrorDomain, RemoteImageErrorBadStatus,
                        "HTTP status " + std::to_string(response ? response->statusCode() : 0)));
            } else {
                job->callbacks.done(std::move(job->body), std::nullopt);
            }
        }
        // The caller may still hold the job, so its callbacks are dropped here to release what
        // they captured.
        if (job) job->callbacks = {};
        pump();
        return true;
    }

    bool didReceiveChallenge(NSURLSession*, NSURLSessionTask*,
                             const NSURLAuthenticationChallenge& c,
                             NSURLSessionChallengeHandler handler) override {
        // Copied under the lock and called outside it, so the handler can take its time or use the
        // downloader.
        ChallengeHandler answer;
        {
            std::lock_guard lock(mutex);
            answer = challenge;
        }
        if (!answer) return false;
        Ref<NSURLCredential> credential;
        auto disposition = answer(c, credential);
        handler(disposition, std::move(credential));
        return true;
    }

    size_t maxBodyBytes() const {
        std::lock_guard lock(mutex);
        return maxBody;
    }

  private:
    dispatch_queue_t queue_;
};

// The Impl is built with queue_, which is therefore declared first. Its weak self can be set only
// once the shared pointer exists.
RemoteImageDownloader::RemoteImageDownloader()
    : queue_(dispatch_queue_create("RemoteImageDownloader", nullptr)),
      impl_(std::make_shared<Impl>(queue_)) {
    impl_->self = impl_;
}

RemoteImageDownloader::~RemoteImageDownloader() {
    cancelAll();
}

int RemoteImageDownloader::maxConcurrentDownloads() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->maxConcurrent;
}

// Zero and negative counts become 1, since with no slot nothing would ever start.
void RemoteImageDownloader::setMaxConcurrentDownloads(int count) {
    {
        std::lock_guard lock(impl_->mutex);
        impl_->maxConcurrent = std::max(1, count);
    }
    impl_->pump();
}

void RemoteImageDownloader::setSessionConfiguration(
    const NSURLSessionConfiguration& configuration) {
    Ref<NSURLSession> old;
    {
        std::lock_guard lock(impl_->mutex);
        impl_->configuration = configuration;
        // Running downloads finish on the old session; new ones use a new one.
        old = std::move(impl_->session_);
    }
    if (old) old->finishTasksAndInvalidate();
}

void RemoteImageDownloader::setChallengeHandler(ChallengeHandler handler) {
    std::lock_guard lock(impl_->mutex);
    impl_->challenge = std::move(handler);
}

// Also affects downloads under way, as the limit is read again for each response and chunk.
void RemoteImageDownloader::setMaxBodyBytes(size_t bytes) {
    std::lock_guard lock(impl_->mutex);
    impl_->maxBody = bytes;
}

std::shared_ptr<RemoteImageDownloader::Job> RemoteImageDownloader::download(
    const NSURL& url, const Ref<ImageOperation>& operation, Callbacks callbacks) {
    auto job = std::make_shared<Job>(url);
    job->operation = operation;
    job->callbacks = std::move(callbacks);
    {
        std::lock_guard lock(impl_->mutex);
        job->sequence = impl_->nextSequence++;
        impl_->waiting.push_back(job);
    }
    // The task may start before this returns, so callbacks can run before the caller has received
    // the job.
    impl_->pump();
    return job;
}

void RemoteImageDownloader::cancel(const std::shared_ptr<Job>& job) {
    if (!job) return;
    Ref<NSURLSessionDataTask> task;
    {
        std::lock_guard lock(impl_->mutex);
        // Marked and looked up under the same lock that pump() holds, so the job is either still
        // waiting or has already been given its task.
        job->cancelled = true;
        auto it = std::find(impl_->waiting.begin(), impl_->waiting.end(), job);
        if (it != impl_->waiting.end()) {
            impl_->waiting.erase(it);
        } else {
            task = job->task;
        }
    }
    // The slot frees when the task reports its end.
    if (task) task->cancel();
}

void RemoteImageDownloader::cancelAll() {
    std::vector<std::shared_ptr<Job>> all;
    {
        std::lock_guard lock(impl_->mutex);
        // Works on a copy because cancel() takes the mutex itself and erases from the waiting
        // list.
        all = impl_->waiting;
        for (auto& [id, job] : impl_->running) all.push_back(job);
    }
    for (auto& job : all) cancel(job);
}

void RemoteImageDownloader::forgetAll() {
    std::vector<std::shared_ptr<Job>> all;
    {
        std::lock_guard lock(impl_->mutex);
        all = std::move(impl_->waiting);
        impl_->waiting.clear();
        for (auto& [id, job] : impl_->running) all.push_back(job);
        // With the map empty, a late delegate call finds no job. The cancelled flag covers a
        // delegate method that had already fetched one.
        impl_->running.clear();
        for (auto& job : all) job->cancelled = true;
    }
    // The jobs end here, outside the lock: what their callbacks hold may
    // end with them.
    all.clear();
}

// Includes cancelled downloads until their tasks report their end.
size_t RemoteImageDownloader::runningCount() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->running.size();
}

size_t RemoteImageDownloader::waitingCount() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->waiting.size();
}
