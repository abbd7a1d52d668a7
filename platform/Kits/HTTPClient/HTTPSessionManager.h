#pragma once
// An HTTP client over one NSURLSession: builds requests with its request
// serializer, runs them, judges replies with its response serializer and
// calls back on its one completion queue.
//
// Every operation returns the started data task, or nullptr when no request
// could be built (the failure closure then still runs, with the error, on the
// completion queue). Success and failure closures of every task run on
// `completionQueue()` (the main queue unless set), one after another in the
// order the tasks ended when that queue is serial.
//
// Configure the serializers, the queue and the challenge block before
// starting requests; requests may then be started from any thread.
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "Core/Json.h"
#include "Dispatch/Dispatch.h"
#include "Foundation/NSData.h"
#include "Foundation/NSError.h"
#include "Foundation/NSURLHeaderFields.h"
#include "Foundation/URLSession/NSURLSession.h"
#include "Kits/HTTPClient/HTTPRequestSerializer.h"
#include "Kits/HTTPClient/HTTPResponseSerializer.h"
#include "Kits/HTTPClient/MultipartFormData.h"

namespace kits {

// How server certificates are judged. Only the platform's standard trust
// evaluation exists: no pinning, invalid certificates refused, host names
// checked.
class SecurityPolicy {
  public:
    enum class SSLPinningMode { None = 0 };
    static SecurityPolicy defaultPolicy() { return SecurityPolicy(); }
    SSLPinningMode pinningMode() const { return SSLPinningMode::None; }
    bool allowInvalidCertificates() const { return false; }
    bool validatesDomainName() const { return true; }
};

class HTTPSessionManager {
  public:
    using Success =
        std::function<void(const Ref<NSURLSessionDataTask>& task, const NSData& responseObject)>;
    using Failure =
        std::function<void(const Ref<NSURLSessionDataTask>& task, const NSError& error)>;
    // Answers a session-level challenge: returns the disposition and, for
    // UseCredential, fills `credential`.
    using ChallengeBlock = std::function<NSURLSessionAuthChallengeDisposition(
        NSURLSession* session, const NSURLAuthenticationChallenge& challenge,
        Ref<NSURLCredential>& credential)>;
    using ConstructingBody = std::function<void(MultipartFormData& formData)>;

    explicit HTTPSessionManager(const NSURLSessionConfiguration& configuration =
                                    NSURLSessionConfiguration::defaultSessionConfiguration());
    ~HTTPSessionManager();
    HTTPSessionManager(const HTTPSessionManager&) = delete;
    HTTPSessionManager& operator=(const HTTPSessionManager&) = delete;

    const Ref<NSURLSession>& session() const { return session_; }

    // Form encoding by default. nullptr is ignored.
    std::shared_ptr<HTTPRequestSerializer> requestSerializer() const;
    void setRequestSerializer(std::shared_ptr<HTTPRequestSerializer> serializer);
    // Raw bytes, 200–299, any content type by default. nullptr is ignored.
    std::shared_ptr<HTTPResponseSerializer> responseSerializer() const;
    void setResponseSerializer(std::shared_ptr<HTTPResponseSerializer> serializer);

    // nullptr means the main queue.
    dispatch_queue_t completionQueue() const;
    void setCompletionQueue(dispatch_queue_t queue);

    const SecurityPolicy& securityPolicy() const { return securityPolicy_; }

    // Without a block (or with nullptr) challenges get the default handling.
    void setSessionDidReceiveAuthenticationChallengeBlock(ChallengeBlock block);

    // `headers` are set on the request after the serializer built it, so a
    // header given here replaces the serializer's header of the same name.
    Ref<NSURLSessionDataTask> GET(const std::string& URLString, const JsonValue& parameters,
                                  const NSHTTPHeaderFields& headers, Success success,
                                  Failure failure);
    // Parameters encoded by the request serializer (form or JSON).
    Ref<NSURLSessionDataTask> POST(const std::string& URLString, const JsonValue& parameters,
                                   const NSHTTPHeaderFields& headers, Success success,
                                   Failure failure);
    // As above, but `body` bytes, when given, replace whatever the
    // serializer encoded as the body.
    Ref<NSURLSessionDataTask> POST(const std::string& URLString, const JsonValue& parameters,
                                   const NSHTTPHeaderFields& headers,
                                   const std::optional<NSData>& body, Success success,
                                   Failure failure);
    // multipart/form-data: the parameters as form-data parts, then the parts
    // `constructingBody` appends. `headers` go with this request only; its
    // Content-Type (with the boundary) and Content-Length stay the body's own.
    Ref<NSURLSessionDataTask> POST(const std::string& URLString, const JsonValue& parameters,
                                   const NSHTTPHeaderFields& headers,
                                   const ConstructingBody& constructingBody, Success success,
                                   Failure failure);

    // Invalidates the session: running tasks are cancelled when
    // `cancelPendingTasks`, else left to finish. Later requests fail with −999.
    void invalidateSessionCancelingTasks(bool cancelPendingTasks);

    // A task for a request built elsewhere, not yet resumed, with the same
    // reply handling as the operations above.
    Ref<NSURLSessionDataTask> dataTaskWithRequest(const NSURLRequest& request, Success success,
                                                  Failure failure);

  private:
    class Delegate;

    Ref<NSURLSessionDataTask> run(std::optional<NSMutableURLRequest> request,
                                  const NSError& buildError, Success success, Failure failure);
    void failLater(const NSError& error, Failure failure) const;

    std::shared_ptr<Delegate> delegate_;
    Ref<NSURLSession> session_;
    SecurityPolicy securityPolicy_;
    mutable std::mutex mutex_;
    std::shared_ptr<HTTPRequestSerializer> requestSerializer_;
    std::shared_ptr<HTTPResponseSerializer> responseSerializer_;
    dispatch_queue_t completionQueue_;
};

}  // namespace kits
