/*
 * Sends the client's HTTP requests and turns their replies into results. Each send form gathers
 * URL, headers and parameters on the caller's thread, hands them to RXSessionManager with a
 * success and a failure closure, and stores the returned task so that cancel() can reach it.
 * Success bytes go through map(), failures through handleFailure(), and whatever is reported to
 * the caller passes through complete() to the UI queue. GET, upload and form requests also enter a
 * registry keyed by ID(), where a newer request cancels the older one; its map is touched only on
 * a serial queue.
 */
#include "Vessa/Networking/Requests/RXRequestBase.h"

#include <cstring>
#include <map>

#include "Core/NSAssertionHandler.h"
#include "Core/Runtime.h"
#include "Dispatch/Dispatch.h"
#include "Foundation/NSURL.h"
#include "Foundation/NSUUID.h"
#include "Foundation/NSUserDefaults.h"
#include "Foundation/UTF8.h"
#include "Foundation/URLSession/NSURLError.h"
#include "Foundation/URLSession/NSURLSessionTask.h"
#include "Kits/HTTPClient/HTTPResponseSerializer.h"
#include "Kits/HTTPClient/MultipartFormData.h"
#include "Kits/Logging/LogFacade.h"
#include "Vessa/Dispatch/Dispatch.h"
#include "Vessa/Extension/VSADictionary.h"
#include "Vessa/Extension/VSAString.h"
#include "Vessa/Networking/Config/AppConfig.h"
#include "Vessa/Networking/Mapping/RXResponseMapper.h"
#include "Vessa/Networking/Requests/RXRequestManager.h"
#include "Vessa/Networking/Session/KBLoginModel.h"
#include "Vessa/Networking/Session/RXLogonSingleton.h"
#include "Vessa/Networking/Transport/RXSessionManager.h"
#include "Vessa/Networking/Transport/RXTransportSettings.h"
#include "Vessa/Object/VSAWeakPackage.h"

namespace {

// The reply as text: UTF-8, else each byte as its own character.
std::string replyText(const NSData& data) {
    std::string_view bytes(reinterpret_cast<const char*>(data.bytes()), data.length());
    if (platform::detail::isValidUTF8(bytes)) return std::string(bytes);
    std::string out;
    // The byte 0xE9 becomes the character U+00E9, so the text is valid UTF-8 even when the reply
    // was not.
    for (unsigned char c : bytes) platform::detail::appendUTF8(out, c);
    return out;
}

// The path of a URL, for logs: never its query (a GET's query is the
// caller's data).
std::string pathForLog(const std::string& url) {
    if (auto u = NSURL::URLWithString(url)) return u->path();
    return "?";
}

struct RequestRegistry {
    // The null attribute makes the queue serial: blocks run one at a time in the order queued,
    // which is why the map needs no lock.
    dispatch_queue_t queue = dispatch_queue_create("request-queue", nullptr);
    std::map<std::string, Ref<VSAWeakPackage>> requests;  // touched on `queue` only
};

// Work queued on the registry's queue holds it, so it may outlive its runtime.
struct SharedRequestRegistry {
    std::mutex mutex;
    std::shared_ptr<RequestRegistry> registry;
};

// One registry per runtime, made on first use. The mutex guards only the pointer, not the map
// behind it.
std::shared_ptr<RequestRegistry> registry() {
    auto& s = platform::Runtime::current().slot<SharedRequestRegistry>();
    std::lock_guard lock(s.mutex);
    if (!s.registry) s.registry = std::make_shared<RequestRegistry>();
    return s.registry;
}

}  // namespace

RXRequestBase::RXRequestBase() : name_(NSUUID::UUID().UUIDString()) {}

RXRequestBase::~RXRequestBase() {
    // Uses the stored identifier because a virtual ID() call in this destructor would end in the
    // base action(), which asserts.
    if (!registeredID_.empty()) removeRequest(registeredID_);
    Ref<NSURLSessionDataTask> task;
    {
        // The task is copied under the lock and cancelled after it, so nothing that cancel() sets
        // off can meet a held mutex_.
        std::lock_guard lock(mutex_);
        task = sessionTask_;
    }
    if (RXSessionManager::runing(task)) task->cancel();
}

std::string RXRequestBase::action() const {
    NSAssert(false, "%s请实现自己的action方法", std::string(objcClass().name()).c_str());
    return "";
}

std::string RXRequestBase::host() const {
    return AppConfig::shared()->apiHost();
}

JsonValue RXRequestBase::headers() const {
    return {{"Content-Type", "application/json"}};
}

JsonValue RXRequestBase::parameters() const {
    return toDictionary();
}

Ref<RXResponseMapper> RXRequestBase::mapper() const {
    return RXRawResponseMapper::shared();
}

// Parameters are not part of the identifier: a fetch of one path with uid=1 is cancelled by a
// later fetch of it with uid=2. An override that returns "" keeps the request out of the registry.
std::string RXRequestBase::ID() const {
    return vsa_joindAction(host(), action());
}

std::string RXRequestBase::buildURL() const {
    return vsa_joindAction(host(), action());
}

JsonValue RXRequestBase::commonHeaders() const {
    JsonValue h = staticHeaders();
    // Setting a header by name needs a JSON object, so any other kind returned by staticHeaders()
    // is replaced by an empty one.
    if (!h.is_object()) h = JsonValue::object();
    auto logon = RXLogonSingleton::shared();
    // Written after the static headers, so the session token replaces a static "pAuthorization".
    if (logon->hasLogin()) h["pAuthorization"] = logon->token().value_or("");
    h["random"] = RXTransportSettings::randomHeaderValue();
    return h;
}

Ref<NSURLSessionDataTask> RXRequestBase::sessionTask() const {
    std::lock_guard lock(mutex_);
    return sessionTask_;
}

// Only the latest task is kept. Sending the same object again puts the earlier task out of reach
// of cancel() and isRunning().
void RXRequestBase::setSessionTask(Ref<NSURLSessionDataTask> task) {
    std::lock_guard lock(mutex_);
    sessionTask_ = std::move(task);
}

bool RXRequestBase::isRunning() const {
    return RXSessionManager::runing(sessionTask());
}

void RXRequestBase::cancel() {
    auto task = sessionTask();
    if (!RXSessionManager::runing(task)) return;
    task->cancel();
    LOG_WARNING("task canceled. %s", pathForLog(buildURL()).c_str());
}

// shared_from_this() needs an object already owned by a shared reference, so this must not be
// called from a constructor or destructor.
Ref<RXRequestBase> RXRequestBase::self() {
    return std::static_pointer_cast<RXRequestBase>(shared_from_this());
}

JsonValue RXRequestBase::mergedHeaders() const {
    // The right-hand side wins on a shared key; swapping the two would let common headers replace
    // the request's own.
    return vsa_joined(commonHeaders(), headers());
}

JsonValue RXRequestBase::preparedParameters() const {
    JsonValue p = parameters();
    JsonValue common = commonParameters();
    // Own values win over common ones: common {"a":1,"b":2} with own {"b":3} gives {"a":1,"b":3}.
    if (common.is_object() && !common.empty()) p = vsa_joined(common, p);
    if (!p.is_object()) p = JsonValue::object();
    // Filtering comes first so that it still sees plain values. The JSON posts and upload() do not
    // pass through these two hooks.
    filterParameters(p);
    encryptParameters(p);
    return p;
}

// Preprocesses the bytes, runs the mapper on them, then settles the value: a mapped object stays,
// and otherwise the reply text takes its place. A mapper has to return a non-null result even on
// failure, because it is dereferenced here.
Ref<VSAResult> RXRequestBase::map(const NSData& data) const {
    std::string className(objcClass().name());
    auto processed = preprocess(data);
    if (!processed) {
        NSError error = NSError::make(RXRequestBaseErrorDomain, 1, className + " 数据预处理失败");
        // On this path the reply text travels in the error's userInfo under "raw", with "no-data"
        // standing for an empty reply.
        error.userInfo["raw"] = data.empty() ? std::string("no-data") : replyText(data);
        LOG_ERROR("%s", VSADescribeError(error).c_str());
        return VSAResult::resultWithError(std::move(error));
    }
    auto m = mapper();
    Ref<VSAResult> result = m ? m->map(*processed, &objcClass())
                              : VSAResult::resultWithError(NSError::make(
                                    RXRequestBaseErrorDomain, 1, className + " 数据预处理失败"));
    // Lengths are compared first, so memcmp only runs on buffers of equal size and never on empty
    // ones. With the default preprocess() this is false, and the log entry below is skipped.
    bool changed =
        processed->length() != data.length() ||
        (data.length() > 0 && std::memcmp(processed->bytes(), data.bytes(), data.length()) != 0);
    if (!result->value().has_value() && changed) {
        // Reply text stays out of the log: it can carry a token.
        LOG_ERROR("%s mapping failed (%zu bytes)", className.c_str(), data.length());
    }
    // any_cast matches the exact type only: a mapper must store its record as Ref<NSObject>. A
    // reference to a derived class would be missed here and overwritten by the text below.
    if (const auto* object = std::any_cast<Ref<NSObject>>(&result->value())) {
        if (auto record = std::dynamic_pointer_cast<RXJSONModel>(*object)) {
            std::string json = record->toJSONString();
            // An empty payload is only worth a warning; the record is still returned as a success,
            // since some replies carry nothing but the envelope fields.
            if (json.find("\"d\":{}") != std::string::npos || json == "{}") {
                LOG_WARNING("%s parse failed (%zu bytes)",
                            std::string(record->objcClass().name()).c_str(), data.length());
            }
        }
        return result;
    }
    // Reached after a failed mapping and for values that are not objects. The text comes from the
    // original bytes, not the preprocessed ones.
    result->setValue(replyText(data));
    return result;
}

void RXRequestBase::complete(const RXCompletion& completion, const Ref<VSAResult>& result) {
    if (!completion) return;
    // The block holds its own copies, so the request and the caller's references may be gone by
    // the time it runs.
    Dispatch::ui([completion, result] { completion(result); });
}

void RXRequestBase::handleMappedReply(const NSData& body,
                                      const std::optional<VSAURLResponse>& response,
                                      const RXCompletion& completion) const {
    auto result = map(body);
    // A mapping error is logged but still delivered, with the response attached, so the completion
    // can read both the error and the status.
    if (result->error()) {
        LOG_ERROR("%s failed. status %lld", pathForLog(buildURL()).c_str(),
                  static_cast<long long>(response ? response->statusCode : 0));
    }
    result->setResponseUrl(response);
    complete(completion, result);
}

void RXRequestBase::handleFailure(const NSError& error, bool logReply,
                                  const RXCompletion& completion) const {
    // Both code and domain must match, as the same number in another domain means another error.
    // The completion does not run here, so a caller that cancels has to do its own cleanup.
    if (error.code == NSURLErrorCancelled && error.domain == NSURLErrorDomain) return;
    if (logReply) {
        auto body = kits::errorResponseData(error);
        LOG_ERROR("%s failed: %s %lld (%zu bytes)", pathForLog(buildURL()).c_str(),
                  error.domain.c_str(), static_cast<long long>(error.code),
                  body ? body->length() : size_t(0));
    }
    complete(completion, VSAResult::resultWithError(error));
}

// ---- Registry ----

std::shared_ptr<DispatchQueue> RXRequestBase::queue() {
    return registry()->queue;
}

void RXRequestBase::recordeRequest(const Ref<RXRequestBase>& request) {
    if (!request) return;
    std::string identifier = request->ID();
    if (identifier.empty()) return;
    // Remembered for the destructor, which can no longer ask ID(). The registry itself gets only a
    // weak package and so does not keep the request alive.
    request->registeredID_ = identifier;
    auto box = VSAWeakPackage::package(request);
    auto reg = registry();
    dispatch_async(reg->queue, [reg, identifier, box] {
        auto& entries = reg->requests;
        if (auto it = entries.find(identifier); it != entries.end()) {
            auto older = it->second->valueAs<RXRequestBase>();
            // An object sent twice finds itself here and must not cancel its own new task.
            if (older && older != box->value()) {
                // Read before cancelling: our session may complete the
                // cancelled task on its own thread at once, while the
                // platform's always still counted it as under way here.
                const bool underWay = older->isRunning();
                older->cancel();
                if (underWay) {
                    LOG_WARNING("cancel previous request. %s",
                                pathForLog(older->buildURL()).c_str());
                }
            }
        }
        // Replaces the old entry whether its request was live or dead, so an identifier has at
        // most one entry.
        entries[identifier] = box;
    });
}

void RXRequestBase::removeRequest(const std::string& identifier) {
    auto reg = registry();
    dispatch_async(reg->queue, [reg, identifier] {
        auto& entries = reg->requests;
        // Only a dead request's entry goes: a newer live request under the
        // same identifier must stay cancellable.
        if (auto it = entries.find(identifier); it != entries.end() && !it->second->value()) {
            entries.erase(it);
        }
    });
}

// ---- Owner lists ----

Ref<RXRequestBase> RXRequestBase::attach(const Ref<NSObject>& owner) {
    auto me = self();
    if (!owner) return me;
    // The owner's list holds the request strongly, while the link back is weak. There is one link,
    // so after attaching to a second owner deattach() reaches only that one.
    wp_append(*owner, me);
    setWp_host(VSAWeakPackage::package(owner));
    return me;
}

void RXRequestBase::deattach() {
    auto box = wp_host();
    if (!box) return;
    // Removal also cancels the request, so calling this while the task is under way ends it
    // without a completion.
    if (auto owner = box->value()) wp_remove(*owner, self());
}

Ref<VSAWeakPackage> RXRequestBase::wp_host() const {
    std::lock_guard lock(mutex_);
    return wpHost_;
}

void RXRequestBase::setWp_host(Ref<VSAWeakPackage> host) {
    std::lock_guard lock(mutex_);
    wpHost_ = std::move(host);
}

// ---- GET ----

void RXGetRequest::fetch(RXCompletion completion) {
    auto me = std::static_pointer_cast<RXGetRequest>(self());
    recordeRequest(me);
    std::string url = buildURL();
    JsonValue hdrs = mergedHeaders();
    JsonValue params = preparedParameters();
    // The one-shot partner token goes only to our own API host, and only
    // when it is there to send.
    auto defaults = NSUserDefaults::standardUserDefaults();
    std::string xToken = defaults->stringForKey(RXAccountTokenDefaultsKey);
    if (!xToken.empty() && host() == AppConfig::shared()->apiHost()) {
        hdrs["X-Token"] = xToken;
        // Removed before sending, so the token is used up even if this GET fails.
        defaults->removeObjectForKey(RXAccountTokenDefaultsKey);
    }
    auto task = RXSessionManager::shared()->GET(
        url, hdrs, params,
        [me, completion](const VSAURLResponse& response, const NSData& data) {
            // The owner's list may drop its reference here; the captured one keeps the request
            // alive for the mapping that follows.
            me->deattach();
            me->handleMappedReply(data, response, completion);
        },
        [me, completion](const NSError& error) {
            me->deattach();
            // The transport already ended the session on −1011 and posted
            // the notice; posting it again would run the logout twice.
            me->handleFailure(error, true, completion);
        });
    setSessionTask(task);
}

// ---- POST ----

JsonValue RXPostRequest::envelope(const JsonValue& parameters) {
    // No parameters, an empty object and any non-object all give {"d":{}}. {"uid":"7"} becomes
    // {"d":{"uid":"7"}}, while {"d":{},"v":1} passes as it is.
    if (!parameters.is_object() || parameters.empty()) return {{"d", JsonValue::object()}};
    if (parameters.contains("d")) return parameters;
    return {{"d", parameters}};
}

// Not entered in the registry, so two JSON posts to the same URL can run side by side.
void RXPostRequest::sendJSON(const JsonValue& body, RXCompletion completion) {
    auto me = std::static_pointer_cast<RXPostRequest>(self());
    std::string url = buildURL();
    JsonValue hdrs = mergedHeaders();
    // Compact JSON; the replace handler swaps invalid UTF-8 for a replacement character, where the
    // default handler would throw.
    NSData bytes = NSData::fromString(
        body.is_null() ? std::string("null")
                       : body.dump(-1, ' ', false, JsonValue::error_handler_t::replace));
    auto task = RXSessionManager::shared()->POST(
        url, hdrs, bytes,
        [me, completion](const VSAURLResponse& response, const NSData& data) {
            auto result = me->map(data);
            // The login reply hands over the session token, but only when the
            // sign-in succeeded.
            bool isLogin = false;
            // Walks up the superclasses so that subclasses of the login request count too. The
            // match is by name, so renaming that class would stop the token from being stored.
            for (const ClassInfo* c = &me->objcClass(); c; c = c->superclass()) {
                if (c->name() == "KBLoginRequest") isLogin = true;
            }
            if (isLogin) {
                if (const auto* object = std::any_cast<Ref<NSObject>>(&result->value())) {
                    auto login = std::dynamic_pointer_cast<KBLoginModel>(*object);
                    if (login && login->s == "1" && login->token && !login->token->empty()) {
                        // Stored before complete() queues the completion, so a request sent from
                        // there can already use the new token.
                        RXLogonSingleton::shared()->setToken(*login->token);
                    }
                }
            }
            result->setResponseUrl(response);
            complete(completion, result);
        },
        [me, completion](const NSError& error) { me->handleFailure(error, false, completion); });
    setSessionTask(task);
}

void RXPostRequest::post(const JsonValue& parameters, RXCompletion completion) {
    JsonValue p = parameters;
    JsonValue common = commonParameters();
    // Common parameters are joined before wrapping: they land inside "d", or beside it when the
    // caller passed its own "d". They are added to an empty object but not to null.
    if (common.is_object() && !common.empty() && p.is_object()) p = vsa_joined(common, p);
    sendJSON(envelope(p), std::move(completion));
}

void RXPostRequest::postNoD(const JsonValue& parameters, RXCompletion completion) {
    JsonValue p = parameters;
    JsonValue common = commonParameters();
    // Here common parameters join at the top level of the body. Arrays and null are sent as they
    // are.
    if (common.is_object() && !common.empty() && p.is_object()) p = vsa_joined(common, p);
    sendJSON(p, std::move(completion));
}

void RXPostRequest::upload(const NSData& file, const JsonValue& dparams, RXCompletion completion) {
    auto me = std::static_pointer_cast<RXPostRequest>(self());
    recordeRequest(me);
    std::string url = buildURL();
    JsonValue hdrs = mergedHeaders();
    JsonValue fields = dparams.is_object() ? dparams : JsonValue::object();
    // contains() is tested first because indexing a missing key would insert a null "type" into
    // the fields being sent.
    bool audio = fields.contains("type") && fields["type"].is_string() &&
                 fields["type"].get<std::string>() == "audio";
    auto builder = [hdrs, file, audio](kits::MultipartFormData& form) {
        form.appendPartWithHeaders(hdrs, NSData());
        if (audio) {
            form.appendPartWithFileData(file, "file", "blob.mp3", "audio/mpeg");
        } else {
            form.appendPartWithFileData(file, "file", "photo.jpg", "image/jpg");
        }
    };
    auto task = RXSessionManager::shared()->POST(
        url, hdrs, fields, builder,
        [me, completion](const VSAURLResponse& response, const NSData& data) {
            me->deattach();
            auto result = me->map(data);
            result->setResponseUrl(response);
            complete(completion, result);
        },
        [me, completion](const NSError& error) {
            me->deattach();
            me->handleFailure(error, false, completion);
        });
    setSessionTask(task);
}

// ---- Form POST ----

void RXFormRequest::post(RXCompletion completion) {
    // Takes its values from the request's declared fields, so these must be set before the call.
    auto me = std::static_pointer_cast<RXFormRequest>(self());
    recordeRequest(me);
    auto task = RXSessionManager::shared()->POST(
        buildURL(), mergedHeaders(), preparedParameters(), std::optional<NSData>(),
        [me, completion](const VSAURLResponse& response, const NSData& data) {
            me->deattach();
            me->handleMappedReply(data, response, completion);
        },
        [me, completion](const NSError& error) {
            me->deattach();
            me->handleFailure(error, false, completion);
        });
    setSessionTask(task);
}
