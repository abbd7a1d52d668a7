#pragma once
// Uploads videos to the cloud video service, one file after another, with
// short-lived credentials from the service's ticket call.
//
// Events go to the listener on the client's own serial background queue.
// Each upload gets each event at most once: onStarted, then either
// onProgress and onSucceed, or onFailed, or onTokenExpired; a transfer that
// broke before any reply is sent once more between onRetry and
// onRetryResume. After stop() returns no event of the stopped upload is
// delivered any more; start() later sends it again from the beginning.
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Dispatch/Dispatch.h"
#include "Foundation/NSData.h"
#include "Kits/VODUpload/LoopbackObjectStore.h"
#include "Kits/VODUpload/VODUploadTypes.h"

namespace kits {

class VODUploadClient : public std::enable_shared_from_this<VODUploadClient> {
  public:
    static std::shared_ptr<VODUploadClient> initWithCredentials(VodCredentials credentials);
    ~VODUploadClient();
    VODUploadClient(const VODUploadClient&) = delete;
    VODUploadClient& operator=(const VODUploadClient&) = delete;

    // Held weakly, like a delegate.
    std::shared_ptr<VODUploadListener> listener() const;
    void setListener(const std::shared_ptr<VODUploadListener>& listener);

    // Queues a file; `objectKey` is the key the service named ("input/<md5>.mp4").
    void addFile(const std::string& path, const std::string& endpoint, const std::string& bucket,
                 const std::string& objectKey, const VodUploadInfo& info);
    std::vector<VodUploadFile> listFiles() const;

    // Begins uploading the files not yet done; false when already running.
    bool start();
    // Cancels the running upload and holds the queue.
    void stop();

  private:
    explicit VODUploadClient(VodCredentials credentials);
    void next(uint64_t generation);
    void send(uint64_t generation);
    void finished(uint64_t generation, const VodPutOutcome& outcome);
    template <class Event>
    void emit(Event&& event);

    dispatch_queue_t queue_;
    std::unique_ptr<LoopbackObjectStore> store_;
    // Recursive: a listener may call stop() or start() from its event.
    mutable std::recursive_mutex mutex_;
    VodCredentials credentials_;
    std::weak_ptr<VODUploadListener> listener_;
    std::vector<VodUploadFile> files_;
    std::optional<size_t> current_;
    NSData body_;
    bool running_ = false, retried_ = false;
    uint64_t generation_ = 0;  // bumped by stop(): completions of older sends are dropped
};

}  // namespace kits
