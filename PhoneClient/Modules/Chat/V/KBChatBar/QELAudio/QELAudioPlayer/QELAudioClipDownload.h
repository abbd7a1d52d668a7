#pragma once
// Fetches one remote voice clip whole, refusing what a voice clip cannot
// be: a reply that is not 2xx, or more bytes than the limit (announced or
// not). The answer comes on the main queue; cancel() ends it unheard.
#include <cstddef>
#include <functional>
#include <optional>

#include "Core/NSObject.h"
#include "Foundation/NSData.h"
#include "Foundation/NSURL.h"
#include "Foundation/URLSession/NSURLSessionDelegate.h"

class NSURLSession;
class NSURLSessionDataTask;

class QELAudioClipDownload : public NSObject, public NSURLSessionDelegate {
    PF_CLASS(QELAudioClipDownload, NSObject)

  public:
    // nullopt: the clip could not be fetched.
    using Done = std::function<void(std::optional<NSData> bytes)>;

    QELAudioClipDownload(double timeout, size_t maxBytes)
        : timeout_(timeout), maxBytes_(maxBytes) {}
    ~QELAudioClipDownload() override;

    void start(const NSURL& url, Done done);
    void cancel();

    bool didReceiveResponse(NSURLSession* session, NSURLSessionTask* task,
                            const NSHTTPURLResponse& response,
                            NSURLSessionResponseHandler handler) override;
    bool didReceiveData(NSURLSession* session, NSURLSessionTask* task, const NSData& data) override;
    bool didCompleteWithError(NSURLSession* session, NSURLSessionTask* task,
                              const NSError* error) override;

  private:
    void finish(std::optional<NSData> bytes);

    double timeout_;
    size_t maxBytes_;
    Ref<NSURLSession> session_;
    Ref<NSURLSessionDataTask> task_;
    NSData bytes_;
    Done done_;
};
