/*
 * Sends every kind of request through one HTTP session and wraps the caller's closures on the way.
 * Each request method turns its JSON headers into fields and tags the call with a Kind. A success
 * passes on a plain response and the bytes; a failure goes through Impl::failed, which applies the
 * error rules of that Kind before the caller's closure runs. When a certificate challenge cannot
 * load the client identity, the status is kept by host and port, so that a later failure at that
 * origin can be reported with its cause.
 */
#include "Vessa/Networking/Transport/RXSessionManager.h"

#include <map>

#include "Core/Runtime.h"
#include "Foundation/NSHTTPURLResponse.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSURL.h"
#include "Foundation/URLSession/NSURLError.h"
#include "Foundation/URLSession/NSURLSessionConfiguration.h"
#include "Foundation/URLSession/NSURLSessionTask.h"
#include "Kits/HTTPClient/HTTPSessionManager.h"
#include "Kits/Logging/LogFacade.h"
#include "Security/NSURLCredential.h"
#include "Vessa/Dispatch/Dispatch.h"
#include "Vessa/Networking/Session/KBLoginModel.h"
#include "Vessa/Networking/Session/RXLogonSingleton.h"
#include "Vessa/Networking/Transport/RXClientIdentity.h"
#include "Vessa/Networking/Transport/RXTransportAlerts.h"

namespace {

NSHTTPHeaderFields headerFields(const JsonValue& headers) {
    NSHTTPHeaderFields out;
    // Anything but a JSON object, null included, gives no headers.
    if (!headers.is_object()) return out;
    for (auto it = headers.begin(); it != headers.end(); ++it) {
        // Strings go in unquoted; other values as their JSON text, so 5 becomes "5" and true
        // becomes "true". The replace handler substitutes invalid UTF-8 inside nested values,
        // where the default handler would throw.
        out[it.key()] = it->is_string()
                            ? it->get<std::string>()
                            : it->dump(-1, ' ', false, JsonValue::error_handler_t::replace);
    }
    return out;
}

VSAURLResponse responseOf(const Ref<NSURLSessionDataTask>& task) {
    VSAURLResponse r;
    // Without a task, or with a task that has no response, the caller gets a default-constructed
    // response rather than an error.
    if (!task) return r;
    if (auto http = task->response()) {
        r.URL = http->URL().absoluteString();
        r.statusCode = http->statusCode();
        for (const auto& [name, value] : http->allHeaderFields()) r.allHeaderFields[name] = value;
    }
    return r;
}

// Reduces a URL to its path for the log, which keeps the query and its parameters out of it. A URL
// that does not parse is logged as "?".
std::string pathOf(const std::string& url) {
    if (auto u = NSURL::URLWithString(url)) return u->path();
    return "?";
}

// Builds the key under which answerChallenge files import failures, so both must keep the form
// host:port. For host "h" without an explicit port, https gives "h:443" and any other scheme
// "h:80". A URL that does not parse gives "", which matches no key, as each key contains a colon.
std::string originOf(const std::string& url) {
    auto u = NSURL::URLWithString(url);
    if (!u) return "";
    return u->host() + ":" + std::to_string(u->port().value_or(u->scheme() == "https" ? 443 : 80));
}

// The reply as text begins with "404" (UTF-8 or single-byte text alike).
bool replyBeginsWith404(const NSError& error) {
    auto body = kits::errorResponseData(error);
    // The length test guards the three reads below. "404 page" matches; "40" and " 404" do not.
    if (!body || body->length() < 3) return false;
    const uint8_t* b = body->bytes();
    return b[0] == '4' && b[1] == '0' && b[2] == '4';
}

}  // namespace

// Owns the HTTP client and the state behind the public methods. The challenge block and the
// failure wrappers hold a plain pointer to this object, so it has to outlive any callback the
// client can still make.
class RXSessionManager::Impl {
  public:
    Impl() {
        auto configuration = NSURLSessionConfiguration::defaultSessionConfiguration();
        configuration.setRequestCachePolicy(NSURLRequestCachePolicy::ReloadIgnoringLocalCacheData);
        client = std::make_unique<kits::HTTPSessionManager>(configuration);
        auto serializer = std::make_shared<kits::HTTPRequestSerializer>();
        serializer->setTimeoutInterval(kDefaultTimeout);
        serializer->setCachePolicy(NSURLRequestCachePolicy::ReloadIgnoringLocalCacheData);
        client->setRequestSerializer(serializer);
        auto response = std::make_shared<kits::HTTPResponseSerializer>();
        // Both iterators must come from the same vector. That holds because
        // acceptableContentTypes() returns a reference to one static list; returning a copy would
        // pair iterators of two different vectors.
        response->setAcceptableContentTypes(std::set<std::string>(acceptableContentTypes().begin(),
                                                                  acceptableContentTypes().end()));
        client->setResponseSerializer(response);
        // Caller closures and the error rules therefore run on this queue, not on the main thread.
        client->setCompletionQueue(Dispatch::queue());
        client->setSessionDidReceiveAuthenticationChallengeBlock(
            [this](NSURLSession*, const NSURLAuthenticationChallenge& challenge,
                   Ref<NSURLCredential>& credential) {
                return answerChallenge(challenge, credential);
            });
    }

    // Answers a TLS challenge, and records or clears the import result for the origin that asked,
    // which explain() looks up once the transfer has failed.
    NSURLSessionAuthChallengeDisposition answerChallenge(
        const NSURLAuthenticationChallenge& challenge, Ref<NSURLCredential>& credential) {
        // Other challenges, the check of the server's own certificate among them, are left to the
        // system.
        if (challenge.authenticationMethod != NSURLAuthenticationMethodClientCertificate) {
            return NSURLSessionAuthChallengeDisposition::PerformDefaultHandling;
        }
        std::string origin = challenge.host + ":" + std::to_string(challenge.port);
        SecIdentityRef identity;
        OSStatus status = rxp12StatusToIdentity(&identity);
        // Taken after the import, so that reading and decoding the file does not hold up other
        // users of the mutex.
        std::lock_guard lock(mutex);
        if (status != errSecSuccess) {
            // Sent without a certificate: a server that does not ask is
            // unaffected, and one that asks fails the request with the
            // import's error (see failed()).
            importFailures[origin] = status;
            return NSURLSessionAuthChallengeDisposition::PerformDefaultHandling;
        }
        // Forgets an earlier failure, so that a later error at this origin is not blamed on an
        // outdated status.
        importFailures.erase(origin);
        credential = NSURLCredential::credentialWithIdentity(identity, {identity->certificate()},
                                                             NSURLCredentialPersistence::Permanent);
        return NSURLSessionAuthChallengeDisposition::UseCredential;
    }

    // A transfer whose server asked for the client certificate, after the
    // identity could not be imported, reports the import's error instead.
    // Any other failure to that origin keeps its own error.
    NSError explain(const std::string& url, const NSError& error) {
        if (error.domain != NSURLErrorDomain) return error;
        // The object test has to come first, because value() throws on JSON that is not an object.
        if (!error.userInfo.is_object() ||
            !error.userInfo.value(NSURLErrorClientCertificateRequestedKey, false))
            return error;
        // A cancel, a time-out, a bad status, an undecodable body or a missing connection keeps
        // its own code, even with an import failure on record for the origin.
        switch (error.code) {
            case NSURLErrorCancelled:
            case NSURLErrorTimedOut:
            case NSURLErrorBadServerResponse:
            case NSURLErrorCannotDecodeContentData:
            case NSURLErrorNotConnectedToInternet:
                return error;
            default:
                break;
        }
        std::lock_guard lock(mutex);
        auto it = importFailures.find(originOf(url));
        if (it == importFailures.end()) return error;
        // For example, with errSecIO on record for "h:443", a −1200 from that host becomes an
        // error of the RXClientIdentity domain with code errSecIO. The −1200 and its domain move
        // into "NSUnderlyingError", so the transport's view is not lost.
        NSError identityError = RXClientIdentityError(it->second);
        identityError.userInfo["NSUnderlyingError"] = {{"domain", error.domain},
                                                       {"code", error.code}};
        return identityError;
    }

    // Common end of failed requests. The error rules run before the closure, so after a −1011 that
    // ended the session the closure already finds the token empty. Multipart uploads skip both the
    // log line and the rules.
    void failed(Kind kind, const std::string& url, const NSError& error, const Failure& failure) {
        if (kind == Kind::Multipart) {
            if (failure) failure(explain(url, error));
            return;
        }
        LOG_INFO("%s failed: %lld", pathOf(url).c_str(), static_cast<long long>(error.code));
        // The rules look at the original error. explain() may change domain and code, so it is
        // applied just for the closure at the end. Without a closure no rule runs, which is why
        // GET supplies an empty one.
        if (failure && error.domain == NSURLErrorDomain) {
            // The kind is tested first: a form POST or GET with the same "404" text still ends the
            // session. A match skips the whole switch, but the closure below is still called.
            bool skip = kind == Kind::JsonPost && replyBeginsWith404(error);
            if (!skip) {
                switch (error.code) {
                    case NSURLErrorBadServerResponse:
                        RXSessionManager::tokenFailure();
                        break;
                    case NSURLErrorTimedOut:
                        RXTransportAlerts::showTimeoutAlert();
                        break;
                    case NSURLErrorNotConnectedToInternet:
                        RXTransportAlerts::deviceNoInternet();
                        break;
                    default:
                        break;
                }
            }
        }
        if (failure) failure(explain(url, error));
    }

    // Adapts the client's completion to the caller's closure. The URL and the closure are captured
    // by value, because the wrapper runs after the request method has returned. An empty closure
    // is allowed.
    kits::HTTPSessionManager::Success success(Kind kind, const std::string& url, Success s) {
        return [kind, url, s](const Ref<NSURLSessionDataTask>& task, const NSData& data) {
            VSAURLResponse response = responseOf(task);
            if (kind == Kind::Get) {
                LOG_INFO("%s %lld", pathOf(url).c_str(),
                         static_cast<long long>(response.statusCode));
            }
            if (s) s(response, data);
        };
    }

    // Discards the task and routes the error through failed() with the kind and URL of the
    // request, which the error rules and the origin lookup need.
    kits::HTTPSessionManager::Failure failure(Kind kind, const std::string& url, Failure f) {
        return [this, kind, url, f](const Ref<NSURLSessionDataTask>&, const NSError& error) {
            failed(kind, url, error, f);
        };
    }

    std::unique_ptr<kits::HTTPSessionManager> client;
    // Guards importFailures and timeoutInterval, which are used from the challenge callback, the
    // completion queue and callers' threads.
    std::mutex mutex;
    std::map<std::string, OSStatus> importFailures;  // origin -> last import status
    // The value as set by the caller, 0 until then. The time-out in force is the one in the
    // client's request serializer.
    double timeoutInterval = 0;
};

namespace {
// The mutex makes first use from several threads create a single manager.
struct SharedSessionManager {
    std::mutex mutex;
    Ref<RXSessionManager> manager;
};
}  // namespace

Ref<RXSessionManager> RXSessionManager::shared() {
    auto& s = platform::Runtime::current().slot<SharedSessionManager>();
    std::lock_guard lock(s.mutex);
    if (!s.manager) s.manager = alloc<RXSessionManager>();
    return s.manager;
}

RXSessionManager::RXSessionManager() : impl_(std::make_unique<Impl>()) {}

// Defined here because destroying the unique_ptr needs the full Impl, which the header just
// declares.
RXSessionManager::~RXSessionManager() = default;

const std::vector<std::string>& RXSessionManager::acceptableContentTypes() {
    // Built once on first use and kept, so the returned reference stays valid.
    static const std::vector<std::string> types = {"application/xml",
                                                   "application/json",
                                                   "application/x-plist",
                                                   "application/x-javascript",
                                                   "application/x-www-form-urlencoded",
                                                   "text/xml",
                                                   "text/json",
                                                   "text/html",
                                                   "text/plain",
                                                   "text/javascript",
                                                   "image/gif",
                                                   "image/png",
                                                   "image/ico",
                                                   "image/bmp",
                                                   "image/tiff",
                                                   "image/jpeg",
                                                   "image/x-bmp",
                                                   "image/x-icon",
                                                   "image/x-xbitmap",
                                                   "image/x-win-bitmap",
                                                   "audio/mpegurl"};
    return types;
}

Ref<NSURLSessionDataTask> RXSessionManager::GET(const std::string& URLString,
                                                const JsonValue& headers,
                                                const JsonValue& parameters, Success success,
                                                Failure failure) {
    // A GET always applies the error rules, even without a failure closure.
    Failure f = failure ? std::move(failure) : Failure([](const NSError&) {});
    return impl_->client->GET(URLString, parameters, headerFields(headers),
                              impl_->success(Kind::Get, URLString, std::move(success)),
                              impl_->failure(Kind::Get, URLString, std::move(f)));
}

Ref<NSURLSessionDataTask> RXSessionManager::POST(const std::string& URLString,
                                                 const JsonValue& headers,
                                                 const JsonValue& parameters,
                                                 const std::optional<NSData>& body, Success success,
                                                 Failure failure) {
    // Tagged FormPost even when `body` holds ready-made bytes, so a refused reply beginning with
    // "404" gets no exemption here.
    return impl_->client->POST(URLString, parameters, headerFields(headers), body,
                               impl_->success(Kind::FormPost, URLString, std::move(success)),
                               impl_->failure(Kind::FormPost, URLString, std::move(failure)));
}

Ref<NSURLSessionDataTask> RXSessionManager::POST(const std::string& URLString,
                                                 const JsonValue& headers, const NSData& body,
                                                 Success success, Failure failure) {
    NSHTTPHeaderFields fields = headerFields(headers);
    // Set after the caller's headers, so it replaces a value given under the same key.
    fields["Content-Type"] = "application/json";
    // The parameters are null because the bytes are the whole payload. This is the one method
    // tagged JsonPost, and so the one with the "404" exemption.
    return impl_->client->POST(URLString, JsonValue(), fields, std::optional<NSData>(body),
                               impl_->success(Kind::JsonPost, URLString, std::move(success)),
                               impl_->failure(Kind::JsonPost, URLString, std::move(failure)));
}

// The Multipart tag makes failed() go straight to the closure: a −1011 here neither empties the
// token nor shows a prompt.
Ref<NSURLSessionDataTask> RXSessionManager::POST(const std::string& URLString,
                                                 const JsonValue& headers,
                                                 const JsonValue& parameters,
                                                 const BodyBuilder& bodyBuilder, Success success,
                                                 Failure failure) {
    // The headers go with this upload only, never onto the session's
    // serializer where every later request would inherit them.
    return impl_->client->POST(URLString, parameters, headerFields(headers),
                               kits::HTTPSessionManager::ConstructingBody(bodyBuilder),
                               impl_->success(Kind::Multipart, URLString, std::move(success)),
                               impl_->failure(Kind::Multipart, URLString, std::move(failure)));
}

// Differs from the form POST with an optional body in that it takes none and overrides the content
// type. It is still tagged FormPost, so the "404" exemption does not apply despite the JSON
// header.
Ref<NSURLSessionDataTask> RXSessionManager::POST(const std::string& URLString,
                                                 const JsonValue& headers,
                                                 const JsonValue& parameters, Success success,
                                                 Failure failure) {
    NSHTTPHeaderFields fields = headerFields(headers);
    fields["Content-Type"] = "application/json";
    return impl_->client->POST(URLString, parameters, fields, std::optional<NSData>(),
                               impl_->success(Kind::FormPost, URLString, std::move(success)),
                               impl_->failure(Kind::FormPost, URLString, std::move(failure)));
}

void RXSessionManager::cancelAllOperations() {}

void RXSessionManager::invalidateSessionCancelingTasks(bool cancelPendingTasks) {
    // The block holds its own reference, so the manager and its client live until the main thread
    // has run it. shared_from_this() requires that the manager is already owned by a Ref, as the
    // one from shared() is.
    auto me = std::static_pointer_cast<RXSessionManager>(shared_from_this());
    Dispatch::ui([me, cancelPendingTasks] {
        me->impl_->client->invalidateSessionCancelingTasks(cancelPendingTasks);
    });
}

// Returns the number last set, not the time-out in force: 0 at the start, although requests then
// get 15 s.
double RXSessionManager::timeoutInterval() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->timeoutInterval;
}

// Swaps in a changed copy of the request serializer instead of altering the current one, which
// other requests may be using. Copying also carries over the cache policy set at construction. For
// example, 30 gives 30 s, while 0 or −5 gives 15 s, though timeoutInterval() then returns the 0 or
// −5.
void RXSessionManager::setTimeoutInterval(double seconds) {
    {
        std::lock_guard lock(impl_->mutex);
        impl_->timeoutInterval = seconds;
    }
    auto current = impl_->client->requestSerializer();
    auto serializer = std::make_shared<kits::HTTPRequestSerializer>(*current);
    serializer->setTimeoutInterval(seconds > 0 ? seconds : kDefaultTimeout);
    impl_->client->setRequestSerializer(serializer);
}

bool RXSessionManager::runing(const Ref<NSURLSessionDataTask>& task) {
    // A null task counts as not running.
    return task && task->state() != NSURLSessionTaskState::Completed;
}

// Token emptied and stored empty, then the notice; observers run on the
// caller's queue (for a refused reply, the completion queue).
void RXSessionManager::tokenFailure() {
    auto logon = RXLogonSingleton::shared();
    logon->setToken(std::string());
    auto model = alloc<KBLoginModel>();
    // Empty rather than absent: updataByModel would remove the cache entry for an absent token,
    // whereas "" is stored. checkOldData reads a stored "" as no login at the next launch. The
    // account number and profile are left as they are.
    model->token = std::string();
    logon->updataByModel(model);
    // Posted last, so that observers asking hasLogin() already get false.
    NSNotificationCenter::defaultCenter()->postNotificationName(kTokenFailureNotice);
}
