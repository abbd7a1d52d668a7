#pragma once
// The object-store back-end that speaks to the local service host's fake
// video endpoint: one "PUT <endpoint>/<bucket>/<object key>" per upload with
// the credential and metadata headers ("X-Vod-…") and the request signature,
// through the HTTP client kit. Replies are judged here: 200 succeeds, 403
// "SecurityTokenExpired" means new credentials are needed, anything else is a
// refusal with the service's code.
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "Dispatch/Dispatch.h"
#include "Foundation/NSData.h"
#include "Foundation/NSURLRequest.h"
#include "Foundation/URLSession/NSURLSession.h"
#include "Kits/VODUpload/VODUploadTypes.h"

namespace kits {

class HTTPSessionManager;

struct VodPutOutcome {
    enum class Kind { Succeeded, TokenExpired, Refused, TransportFailed, Canceled };
    Kind kind = Kind::Refused;
    std::string code, message;
};

class LoopbackObjectStore {
  public:
    using Completion = std::function<void(const VodPutOutcome& outcome)>;

    // `completionQueue` is where every put's completion runs.
    explicit LoopbackObjectStore(dispatch_queue_t completionQueue);
    ~LoopbackObjectStore();
    LoopbackObjectStore(const LoopbackObjectStore&) = delete;
    LoopbackObjectStore& operator=(const LoopbackObjectStore&) = delete;

    // The request for `file` with `body`: empty when the endpoint, bucket and
    // key do not make a URL.
    static std::optional<NSMutableURLRequest> requestFor(const VodUploadFile& file,
                                                         const NSData& body,
                                                         const VodCredentials& credentials);
    // Sends it; `done` runs once, also when the request could not be built.
    void put(const VodUploadFile& file, const NSData& body, const VodCredentials& credentials,
             Completion done);
    // Cancels the running put; its completion then reports Canceled.
    void cancel();

  private:
    dispatch_queue_t queue_;
    std::unique_ptr<HTTPSessionManager> manager_;
    std::mutex mutex_;
    Ref<NSURLSessionDataTask> task_;
};

}  // namespace kits
