#pragma once
// The resource loader of an asset whose URL the player cannot fetch itself
// (a custom scheme): the player asks the delegate for bytes through loading
// requests, on the delegate's queue, and the delegate answers them, at once
// or later, from any thread.
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include "Core/NSObject.h"
#include "Dispatch/Dispatch.h"
#include "Foundation/NSData.h"
#include "Foundation/NSError.h"
#include "Foundation/NSURLRequest.h"

class AVAssetResourceLoader;
class AVAssetResourceLoadingRequest;

class AVAssetResourceLoaderDelegate {
  public:
    virtual ~AVAssetResourceLoaderDelegate() = default;
    // True when the delegate will answer the request (now or later).
    virtual bool shouldWaitForLoadingOfRequestedResource(
        AVAssetResourceLoader& loader, const Ref<AVAssetResourceLoadingRequest>& request) {
        return false;
    }
    // The player no longer needs the request (a seek moved elsewhere).
    virtual void didCancelLoadingRequest(AVAssetResourceLoader& loader,
                                         const Ref<AVAssetResourceLoadingRequest>& request) {}
};

class AVAssetResourceLoader : public NSObject {
    PF_CLASS(AVAssetResourceLoader, NSObject)
  public:
    AVAssetResourceLoader() = default;
    // The delegate is held weakly; a null queue means the main queue.
    void setDelegate(Weak<AVAssetResourceLoaderDelegate> delegate, dispatch_queue_t queue);
    Ref<AVAssetResourceLoaderDelegate> delegate() const;
    dispatch_queue_t delegateQueue() const;

  private:
    mutable std::mutex mutex_;
    Weak<AVAssetResourceLoaderDelegate> delegate_;
    dispatch_queue_t queue_;
};

// What the loader learns about the resource: its type, length and whether
// byte ranges may be asked for.
class AVAssetResourceLoadingContentInformationRequest : public NSObject {
    PF_CLASS(AVAssetResourceLoadingContentInformationRequest, NSObject)
  public:
    AVAssetResourceLoadingContentInformationRequest() = default;
    std::string contentType() const;
    void setContentType(std::string type);
    int64_t contentLength() const;
    void setContentLength(int64_t length);
    bool isByteRangeAccessSupported() const;
    void setByteRangeAccessSupported(bool supported);

  private:
    mutable std::mutex mutex_;
    std::string contentType_;
    int64_t contentLength_ = 0;
    bool byteRangeAccessSupported_ = false;
};

// The bytes asked for; respondWithData hands them over in order.
class AVAssetResourceLoadingDataRequest : public NSObject {
    PF_CLASS(AVAssetResourceLoadingDataRequest, NSObject)
  public:
    // (offset of the first byte, the bytes)
    using Sink = std::function<void(int64_t, const NSData&)>;
    AVAssetResourceLoadingDataRequest() = default;
    AVAssetResourceLoadingDataRequest(int64_t offset, int64_t length, bool toEnd, Sink sink)
        : requestedOffset_(offset),
          requestedLength_(length),
          toEnd_(toEnd),
          currentOffset_(offset),
          sink_(std::move(sink)) {}
    int64_t requestedOffset() const { return requestedOffset_; }
    int64_t requestedLength() const { return requestedLength_; }
    bool requestsAllDataToEndOfResource() const { return toEnd_; }
    // The offset of the next byte to deliver.
    int64_t currentOffset() const;
    // Delivers the next bytes; bytes beyond the requested span are dropped.
    void respondWithData(const NSData& data);

  private:
    friend class AVAssetResourceLoadingRequest;
    void stop();
    int64_t requestedOffset_ = 0;
    int64_t requestedLength_ = 0;
    bool toEnd_ = false;
    mutable std::mutex mutex_;
    int64_t currentOffset_ = 0;
    Sink sink_;
};

class AVAssetResourceLoadingRequest : public NSObject {
    PF_CLASS(AVAssetResourceLoadingRequest, NSObject)
  public:
    // (the request; empty error for finishLoading)
    using FinishSink = std::function<void(std::optional<NSError>)>;
    AVAssetResourceLoadingRequest() = default;
    AVAssetResourceLoadingRequest(NSURLRequest request, bool wantsContentInformation,
                                  Ref<AVAssetResourceLoadingDataRequest> dataRequest,
                                  FinishSink finish);

    const NSURLRequest& request() const { return request_; }
    // Null unless the loader asks for the resource's type and length.
    const Ref<AVAssetResourceLoadingContentInformationRequest>& contentInformationRequest() const {
        return contentInformationRequest_;
    }
    const Ref<AVAssetResourceLoadingDataRequest>& dataRequest() const { return dataRequest_; }

    // Only the first finish counts; a cancelled request ignores them.
    void finishLoading();
    void finishLoadingWithError(const NSError& error);
    bool isFinished() const;
    bool isCancelled() const;

    // The loader's side: the request is no longer wanted.
    void cancel();

  private:
    void finish(std::optional<NSError> error);
    NSURLRequest request_;
    Ref<AVAssetResourceLoadingContentInformationRequest> contentInformationRequest_;
    Ref<AVAssetResourceLoadingDataRequest> dataRequest_;
    mutable std::mutex mutex_;
    bool finished_ = false;
    bool cancelled_ = false;
    FinishSink finish_;
};
