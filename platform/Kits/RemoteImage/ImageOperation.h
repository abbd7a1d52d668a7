#pragma once
// One load of the remote image manager, as its caller holds it: cancel it,
// or change its place in the download queue while it waits.
//
// A load reports through its completion until it has reported finished;
// cancelling it makes its one last report a null image with no error, and
// nothing reaches the completion after that.
#include <functional>
#include <mutex>

#include "Core/NSObject.h"
#include "Foundation/RunLoop/NSOperationQueue.h"
#include "Kits/RemoteImage/RemoteImageTypes.h"

class ImageOperation : public NSObject {
    PF_CLASS(ImageOperation, NSObject)
  public:
    ImageOperation(std::optional<NSURL> url, ImageCompletion completion);
    ~ImageOperation() override;

    void cancel();
    bool isCancelled() const;
    // True once the last report was made (finished, failed or cancelled).
    bool isFinished() const;

    // Read by the downloader when it picks the next download to start.
    NSOperationQueuePriority queuePriority() const;
    void setQueuePriority(NSOperationQueuePriority priority);

    const std::optional<NSURL>& url() const { return url_; }

    // ---- for the manager ----
    // Reports unless the operation is finished or cancelled; a finished
    // report ends it. False when nothing was reported.
    bool report(const UIImageRef& image, const std::optional<NSError>& error, ImageCacheType source,
                bool finished);
    // What cancel() does besides reporting: stop the download.
    void setCancelHandler(std::function<void()> handler);
    // Where reports are delivered (the manager's background queue).
    void setReportQueue(dispatch_queue_t queue) { reportQueue_ = std::move(queue); }

  private:
    std::optional<NSURL> url_;
    mutable std::mutex mutex_;
    ImageCompletion completion_;
    std::function<void()> cancelHandler_;
    dispatch_queue_t reportQueue_;
    bool cancelled_ = false;
    bool finished_ = false;
    NSOperationQueuePriority priority_ = NSOperationQueuePriority::Normal;
};
