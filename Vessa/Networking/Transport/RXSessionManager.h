#pragma once
// The one HTTP transport of the process. Every server call goes through its
// single session (the HTTP client kit over NSURLSession):
//   - no base URL, no local HTTP cache, 15 s time-out per request;
//   - replies are raw bytes, accepted for status 200–299 and, with a body,
//     one of the listed content types (else −1011 / −1016);
//   - every completion runs on one "file.read" queue taken when the session
//     is built, one after another;
//   - a TLS server asking for a client certificate gets the identity of the
//     resource "client" of type "p12" (RXClientIdentity.h); server
//     certificates get the standard check, nothing is pinned.
// Error rules of GET, form POST and JSON POST (not multipart):
//   −1011 (status outside 2xx): the session token is emptied, stored empty
//          under "token" and "kTokenFailureNotice" is posted, once, on the
//          completion queue — except for a JSON POST whose reply text begins
//          with "404";
//   −1001 (timed out): the time-out prompt; −1009 (offline): the offline
//          prompt (RXTransportAlerts.h);
// then the failure closure. Multipart uploads only call their closures.
// Logs carry the path and status of a failed request, never headers,
// tokens or reply bodies.
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "Core/Json.h"
#include "Core/NSObject.h"
#include "Foundation/NSData.h"
#include "Foundation/NSError.h"
#include "Vessa/Result/VSAResult.h"

class NSURLSessionDataTask;
class DispatchQueue;
namespace kits {
class HTTPSessionManager;
class MultipartFormData;
}  // namespace kits

inline constexpr const char* kTokenFailureNotice = "kTokenFailureNotice";

class RXSessionManager : public NSObject {
    PF_CLASS(RXSessionManager, NSObject)
  public:
    using Success = std::function<void(const VSAURLResponse& response, const NSData& data)>;
    using Failure = std::function<void(const NSError& error)>;
    using BodyBuilder = std::function<void(kits::MultipartFormData& formData)>;

    static constexpr double kDefaultTimeout = 15.0;

    static Ref<RXSessionManager> shared();
    RXSessionManager();
    ~RXSessionManager() override;

    // The 21 content types a reply body may have.
    static const std::vector<std::string>& acceptableContentTypes();

    // GET; parameters in the URL query. Error rules always apply.
    Ref<NSURLSessionDataTask> GET(const std::string& URLString, const JsonValue& headers,
                                  const JsonValue& parameters, Success success, Failure failure);
    // POST; parameters form-encoded in the body unless `body` is given.
    // Error rules when a failure closure is given.
    Ref<NSURLSessionDataTask> POST(const std::string& URLString, const JsonValue& headers,
                                   const JsonValue& parameters, const std::optional<NSData>& body,
                                   Success success, Failure failure);
    // POST of JSON body bytes, "Content-Type" "application/json". Error
    // rules when a failure closure is given, unless the reply begins "404".
    Ref<NSURLSessionDataTask> POST(const std::string& URLString, const JsonValue& headers,
                                   const NSData& body, Success success, Failure failure);
    // multipart/form-data: the parameters as fields, then the builder's
    // parts. `headers` go with this upload only.
    Ref<NSURLSessionDataTask> POST(const std::string& URLString, const JsonValue& headers,
                                   const JsonValue& parameters, const BodyBuilder& bodyBuilder,
                                   Success success, Failure failure);

    // POST; parameters form-encoded in the body, yet "Content-Type"
    // "application/json". Error rules when a failure closure is given.
    Ref<NSURLSessionDataTask> POST(const std::string& URLString, const JsonValue& headers,
                                   const JsonValue& parameters, Success success, Failure failure);

    // Maintenance, not called by the client. Nothing waits on a queue of
    // the session's own (every task carries its own completion), so there
    // is nothing for cancelAllOperations to drop; it is kept for callers
    // written against it.
    void cancelAllOperations();
    // On the main thread: invalidates the session, cancelling running tasks
    // when `cancelPendingTasks`, else letting them finish. Requests made
    // afterwards fail with −999.
    void invalidateSessionCancelingTasks(bool cancelPendingTasks);

    // Applies to requests started afterwards; 0 (the start) means 15 s.
    double timeoutInterval() const;
    void setTimeoutInterval(double seconds);

    // True while `task` has not completed (running, suspended, cancelling).
    static bool runing(const Ref<NSURLSessionDataTask>& task);

    // Ends the session as a refused reply does: the token emptied and
    // stored empty, then "kTokenFailureNotice", on the caller's thread.
    // The push socket calls it when the service refuses its token.
    static void tokenFailure();

  private:
    enum class Kind { Get, FormPost, JsonPost, Multipart };
    class Impl;
    std::unique_ptr<Impl> impl_;
};
