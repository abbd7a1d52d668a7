/*
 * Runs a list of files through the object store one at a time. start() posts next() to the serial
 * queue; next() picks and reads a file, send() hands it to the store, and finished() turns the
 * outcome into a status and events before calling next() again. The mutex guards the list and the
 * current upload and stays held during listener calls. next() and finished() carry the generation
 * they were started under and do nothing once it differs from generation_.
 */
#include "Kits/VODUpload/VODUploadClient.h"

#include "Kits/Logging/LogFacade.h"

namespace kits {

// The client must be owned by a shared_ptr, since start() and send() rely on weak_from_this().
std::shared_ptr<VODUploadClient> VODUploadClient::initWithCredentials(VodCredentials credentials) {
    return std::shared_ptr<VODUploadClient>(new VODUploadClient(std::move(credentials)));
}

VODUploadClient::VODUploadClient(VodCredentials credentials)
    : queue_(dispatch_queue_create("kits.vodupload", DISPATCH_QUEUE_SERIAL)),
      store_(std::make_unique<LoopbackObjectStore>(queue_)),
      credentials_(std::move(credentials)) {}

// Pending blocks hold only weak references, which no longer lock by now, so the cancelled upload
// ends without an event.
VODUploadClient::~VODUploadClient() {
    std::lock_guard lock(mutex_);
    ++generation_;
    store_->cancel();
}

std::shared_ptr<VODUploadListener> VODUploadClient::listener() const {
    std::lock_guard lock(mutex_);
    return listener_.lock();
}

void VODUploadClient::setListener(const std::shared_ptr<VODUploadListener>& listener) {
    std::lock_guard lock(mutex_);
    listener_ = listener;
}

void VODUploadClient::addFile(const std::string& path, const std::string& endpoint,
                              const std::string& bucket, const std::string& objectKey,
                              const VodUploadInfo& info) {
    std::lock_guard lock(mutex_);
    files_.push_back(VodUploadFile{path, endpoint, bucket, objectKey, info});
}

std::vector<VodUploadFile> VODUploadClient::listFiles() const {
    std::lock_guard lock(mutex_);
    return files_;
}

bool VODUploadClient::start() {
    std::lock_guard lock(mutex_);
    if (running_) return false;
    running_ = true;
    // A fresh number per run separates it from earlier ones: start() gives 1, stop() 2, the next
    // start() 3, and a late completion carrying 1 is dropped.
    const uint64_t generation = ++generation_;
    std::weak_ptr<VODUploadClient> weak = weak_from_this();
    // Going through the queue keeps file reading and events off the caller's thread.
    dispatch_async(queue_, [weak, generation] {
        if (auto self = weak.lock()) self->next(generation);
    });
    return true;
}

void VODUploadClient::stop() {
    std::lock_guard lock(mutex_);
    ++generation_;
    running_ = false;
    // The upload may already have ended when a listener calls stop() from its last event; a
    // Success, Failure or TokenExpired status must then survive.
    if (current_ && files_[*current_].status == VodUploadStatus::Uploading) {
        files_[*current_].status = VodUploadStatus::Canceled;
        LOG_INFO("video upload of %s stopped", files_[*current_].objectKey.c_str());
    }
    current_.reset();
    // The cancelled put still completes, but finished() drops it because the generation has
    // already moved on.
    store_->cancel();
}

template <class Event>
void VODUploadClient::emit(Event&& event) {
    // Called with the mutex held, so stop() on another thread either comes
    // before the check of the generation or after the listener returned.
    if (auto listener = listener_.lock()) event(*listener, files_[*current_]);
}

void VODUploadClient::next(uint64_t generation) {
    std::lock_guard lock(mutex_);
    while (generation == generation_) {
        current_.reset();
        // Takes the first file that is Ready or Canceled: with Success, Canceled, Ready it picks
        // index 1. Failed and expired files are passed over.
        for (size_t i = 0; i < files_.size() && !current_; ++i)
            if (files_[i].status == VodUploadStatus::Ready ||
                files_[i].status == VodUploadStatus::Canceled)
                current_ = i;
        if (!current_) {
            // Clearing the flag lets a later start() pick up files added after the list ran out.
            running_ = false;
            return;
        }
        VodUploadFile& file = files_[*current_];
        file.status = VodUploadStatus::Uploading;
        retried_ = false;
        LOG_INFO("video upload of %s to bucket %s started", file.objectKey.c_str(),
                 file.bucket.c_str());
        emit([](VODUploadListener& l, const VodUploadFile& f) { l.onStarted(f); });
        if (generation != generation_) return;  // stopped by the listener
        NSError error;
        auto body = NSData::dataWithContentsOfFile(file.path, &error);
        if (!body) {
            file.status = VodUploadStatus::Failure;
            const std::string message = "cannot read the video: " + error.localizedDescription;
            LOG_WARNING("video upload of %s failed: %s", file.objectKey.c_str(), message.c_str());
            emit([&](VODUploadListener& l, const VodUploadFile& f) {
                l.onFailed(f, "FileError", message);
            });
            // The loop condition is tested again here, since the listener may have stopped the
            // client in onFailed.
            continue;
        }
        // Kept as a member so that a retry can send the same bytes without reading the file again.
        body_ = std::move(*body);
        send(generation);
        return;
    }
}

void VODUploadClient::send(uint64_t generation) {
    std::weak_ptr<VODUploadClient> weak = weak_from_this();
    store_->put(files_[*current_], body_, credentials_,
                [weak, generation](const VodPutOutcome& outcome) {
                    if (auto self = weak.lock()) self->finished(generation, outcome);
                });
}

void VODUploadClient::finished(uint64_t generation, const VodPutOutcome& outcome) {
    std::lock_guard lock(mutex_);
    if (generation != generation_ || !current_) return;  // stopped meanwhile
    VodUploadFile& file = files_[*current_];
    using Kind = VodPutOutcome::Kind;
    // Only the first broken transfer is repeated. If the second breaks too, this test fails and
    // the switch below reports it as a failure.
    if (outcome.kind == Kind::TransportFailed && !retried_) {
        retried_ = true;
        LOG_INFO("video upload of %s broke (%s), sending again", file.objectKey.c_str(),
                 outcome.message.c_str());
        emit([](VODUploadListener& l, const VodUploadFile& f) { l.onRetry(f); });
        if (generation == generation_) send(generation);
        return;
    }
    // Any reply after a retry shows that the service was reached, so onRetryResume comes before
    // the final event, even when that is a refusal.
    if (retried_ && outcome.kind != Kind::TransportFailed && outcome.kind != Kind::Canceled) {
        emit([](VODUploadListener& l, const VodUploadFile& f) { l.onRetryResume(f); });
        if (generation != generation_) return;
    }
    switch (outcome.kind) {
        case Kind::Succeeded: {
            const uint64_t total = body_.length();
            file.status = VodUploadStatus::Success;
            LOG_INFO("video upload of %s done (%llu bytes)", file.objectKey.c_str(),
                     static_cast<unsigned long long>(total));
            emit([total](VODUploadListener& l, const VodUploadFile& f) {
                l.onProgress(f, total, total);
            });
            // A stop() inside onProgress clears current_, which the next emit would dereference.
            if (generation != generation_) return;
            emit([](VODUploadListener& l, const VodUploadFile& f) { l.onSucceed(f); });
            break;
        }
        case Kind::TokenExpired:
            file.status = VodUploadStatus::TokenExpired;
            // Cleared before the event, so a start() called from onTokenExpired is not turned away
            // as already running.
            running_ = false;
            LOG_INFO("video upload of %s waits for new credentials", file.objectKey.c_str());
            emit([](VODUploadListener& l, const VodUploadFile& f) { l.onTokenExpired(f); });
            return;  // the queue holds: the caller asks the service for new credentials
        // Cancellations by stop() are dropped at the top by their generation, so this covers one
        // that arrives while the run is still current.
        case Kind::Canceled:
            file.status = VodUploadStatus::Canceled;
            running_ = false;
            return;
        case Kind::Refused:
        case Kind::TransportFailed:
            file.status = VodUploadStatus::Failure;
            LOG_WARNING("video upload of %s failed: %s %s", file.objectKey.c_str(),
                        outcome.code.c_str(), outcome.message.c_str());
            emit([&](VODUploadListener& l, const VodUploadFile& f) {
                l.onFailed(f, outcome.code, outcome.message);
            });
            break;
    }
    body_ = NSData();
    // The recursive mutex allows this call with the lock held; the check leaves the list alone if
    // the last listener stopped or restarted the client.
    if (generation == generation_) next(generation);
}

}  // namespace kits
