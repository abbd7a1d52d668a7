#pragma once
// Downloads one video resource over HTTP from a byte offset to its end into
// a temporary file of its own (DGVideoStrFileHandle::createDownloadFile),
// learns the total length from the reply, reports progress after the reply
// and after every chunk, and at a successful end stores the file in the
// video cache (or not) and posts "kVideoDownloadSuccess". The file goes
// when the download ends or is cancelled.
//
// Refused replies fail the download and touch neither file nor cache: a
// status outside 2xx, a 200 to a request that asked for a range (the body
// would not start at the offset), more than 256 MiB. A failure reaches only
// the delegate. A downloader lives for one download; main thread only.
#include <cstdint>
#include <optional>
#include <string>

#include "Core/NSObject.h"
#include "Foundation/NSError.h"
#include "Foundation/NSURL.h"
#include "Foundation/URLSession/NSURLSessionDelegate.h"

class DGVideoDownloadManager;
class NSURLSession;
class NSURLSessionDataTask;

inline constexpr const char* kVideoDownloadSuccess = "kVideoDownloadSuccess";

class DGVideoDownloadManagerDelegate {
  public:
    virtual ~DGVideoDownloadManagerDelegate() = default;
    virtual void updateCacheProgressIsNeed(DGVideoDownloadManager& manager, bool isCache) = 0;
    virtual void failure(DGVideoDownloadManager& manager, const NSError& error) = 0;
    // The download ended well (after storing it, before the notification).
    virtual void downloadFinished(DGVideoDownloadManager& manager) {}
};

class DGVideoDownloadManager : public NSObject, public NSURLSessionDelegate {
    PF_CLASS(DGVideoDownloadManager, NSObject)

  public:
    static constexpr const char* kErrorDomain = "DGVideoDownloadManager";
    static constexpr double kTimeout = 10;
    static constexpr uint64_t kMaxBytes = 256ull << 20;

    DGVideoDownloadManager();
    ~DGVideoDownloadManager() override;

    void startRequest();
    void setCancel(bool cancel);
    bool cancel() const { return cancel_; }
    std::optional<std::string> getMyMimeType() const { return mimeType_; }

    bool isCache = false;
    Weak<DGVideoDownloadManagerDelegate> downloadManagerDelegate;
    uint64_t requestOffset = 0;
    uint64_t fileLenth = 0;
    uint64_t cacheLength = 0;
    // The resource's address under the "streaming" scheme, and the address
    // it stands for (when the caller knows it; else derived from the former).
    std::optional<NSURL> requestURL;
    std::optional<NSURL> originalURL;
    std::string path;  // the cache key

    // Where this download's bytes are: byte 0 is the resource's requestOffset.
    const std::string& filePath() const { return filePath_; }
    bool finished() const { return finished_; }

    // NSURLSessionDelegate
    bool didReceiveResponse(NSURLSession* session, NSURLSessionTask* task,
                            const NSHTTPURLResponse& response,
                            NSURLSessionResponseHandler handler) override;
    bool didReceiveData(NSURLSession* session, NSURLSessionTask* task, const NSData& data) override;
    bool didCompleteWithError(NSURLSession* session, NSURLSessionTask* task,
                              const NSError* error) override;

  private:
    void fail(const NSError& error);
    void endSession();

    bool cancel_ = false;
    bool finished_ = false;
    bool rangeRequested_ = false;
    std::optional<std::string> mimeType_;
    std::string filePath_;
    Ref<NSURLSession> session_;
    Ref<NSURLSessionDataTask> task_;
};
