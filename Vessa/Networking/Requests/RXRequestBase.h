#pragma once
// The request framework: every call of the client to the service's JSON API
// is an object of a small request class that names its path (`action`) and,
// through the variant it derives from (RXRequestVariants.h), the mapper and
// the response record of its reply.
//
// Requests are reference objects: make them with alloc<T>() and call one
// send form. The transport's closures keep the request alive until its
// reply has been handled, so a caller may drop it right after sending.
//
// Send forms and what they put on the wire:
//   RXGetRequest::fetch(c)          GET, the declared fields as URL query;
//                                   registered (a newer GET or upload to the
//                                   same URL cancels this one)
//   RXPostRequest::post(p, c)       POST, JSON body: {"d": {}} for no or empty
//                                   p, p itself when it holds "d", else
//                                   {"d": p}
//   RXPostRequest::postNoD(p, c)    POST, JSON body = p unchanged
//   RXPostRequest::upload(f, d, c)  multipart POST: the fields d, a part with
//                                   the merged headers and no body, then the
//                                   file part "file"; registered
//   RXFormRequest::post(c)          POST, the declared fields form-encoded;
//                                   registered
//
// Headers: "Content-Type" (the request's own headers() win over the common
// ones), "pAuthorization" = the session token while signed in, "random" =
// the client value from the transport settings, and on a GET to the API
// host a one-shot "X-Token" taken (and removed) from the user default
// "AcccountTokenKey".
//
// The completion runs on the main thread with a VSAResult: a mapped record
// (or the reply text for the raw, string and dictionary mappers) as value;
// or an error (transport or mapper) — after a failed mapping the reply text
// rides along as the value. A cancelled request (−999) never completes.
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "Core/Json.h"
#include "Foundation/NSData.h"
#include "Vessa/MultiTasks/VSASupportCancel.h"
#include "Vessa/Networking/Records/RXJSONModel.h"
#include "Vessa/Result/VSAResult.h"

class NSURLSessionDataTask;
class RXResponseMapper;
class VSAWeakPackage;
class DispatchQueue;

using RXCompletion = std::function<void(const Ref<VSAResult>& result)>;

// The user default whose text goes, once, as "X-Token" with the next GET.
inline constexpr const char* RXAccountTokenDefaultsKey = "AcccountTokenKey";
inline constexpr const char* RXRequestBaseErrorDomain = "RXRequestBase";

class RXRequestBase : public RXJSONModel, public VSASupportCancel {
    PF_CLASS(RXRequestBase, RXJSONModel)
  public:
    RXRequestBase();
    ~RXRequestBase() override;

    // ---- What a request class overrides ----
    // The path, such as "/api/srvc/v2/msgSend". The base reports a
    // programming error and answers "".
    virtual std::string action() const;
    // The reply record of the JSON variants; nullptr where none is asked.
    virtual const ClassInfo* responseClass() const { return nullptr; }
    // The API host of AppConfig.
    virtual std::string host() const;
    // {"Content-Type": "application/json"}; these win over commonHeaders().
    virtual JsonValue headers() const;
    // The declared fields (toDictionary); fields without value are not sent.
    virtual JsonValue parameters() const;
    // The raw mapper; the variants choose theirs.
    virtual Ref<RXResponseMapper> mapper() const;
    // The reply bytes before mapping; nullopt fails the mapping (code 1).
    virtual std::optional<NSData> preprocess(const NSData& data) const { return data; }
    // host joined with action (exactly one "/" between them).
    virtual std::string ID() const;
    virtual std::string buildURL() const;

    // ---- Hooks shared by all requests (external-site requests override) ----
    virtual JsonValue staticHeaders() const { return JsonValue::object(); }
    // staticHeaders + "pAuthorization" (signed in) + "random".
    virtual JsonValue commonHeaders() const;
    virtual JsonValue commonParameters() const { return nullptr; }
    virtual void filterParameters(JsonValue& /*parameters*/) const {}
    virtual void encryptParameters(JsonValue& /*parameters*/) const {}

    // ---- State ----
    const std::string& name() const { return name_; }
    Ref<NSURLSessionDataTask> sessionTask() const;
    // True while the current task has not completed.
    bool isRunning() const;

    // Cancels the current task when it has not completed (its completion
    // then never runs).
    void cancel() override;

    // The reply bytes as the caller's result (see the file comment).
    [[nodiscard]] Ref<VSAResult> map(const NSData& data) const;

    // ---- The registry of live requests (serial queue "request-queue") ----
    static std::shared_ptr<DispatchQueue> queue();
    // Cancels the live request registered under r's identifier and
    // registers r in its place. Asynchronous, on queue().
    static void recordeRequest(const Ref<RXRequestBase>& request);
    // Removes the entry under `identifier` when it names no live request.
    static void removeRequest(const std::string& identifier);

    // ---- Per-owner request lists (RXRequestManager.h) ----
    // Adds this request to the owner's list and links it weakly to the owner.
    Ref<RXRequestBase> attach(const Ref<NSObject>& owner);
    // Removes this request from its live owner's list; nothing without one.
    void deattach();
    Ref<VSAWeakPackage> wp_host() const;
    void setWp_host(Ref<VSAWeakPackage> host);

  protected:
    // This request as a strong reference (it is always made by alloc).
    Ref<RXRequestBase> self();
    // URL, merged headers, for every form.
    JsonValue mergedHeaders() const;
    // The request's parameters through the common hooks (fetch, form post).
    JsonValue preparedParameters() const;
    void setSessionTask(Ref<NSURLSessionDataTask> task);
    // Runs the completion, when given, with `result` on the main thread.
    static void complete(const RXCompletion& completion, const Ref<VSAResult>& result);
    // The GET/form reply handling: map, log a failed mapping by path.
    void handleMappedReply(const NSData& body, const std::optional<VSAURLResponse>& response,
                           const RXCompletion& completion) const;
    // The failure handling shared by every form: −999 stays silent.
    void handleFailure(const NSError& error, bool logReply, const RXCompletion& completion) const;

  private:
    std::string name_;
    mutable std::mutex mutex_;
    Ref<NSURLSessionDataTask> sessionTask_;
    Ref<VSAWeakPackage> wpHost_;
    std::string registeredID_;  // the identifier this request registered under
};

class RXGetRequest : public RXRequestBase {
    PF_CLASS(RXGetRequest, RXRequestBase)
  public:
    void fetch(RXCompletion completion);
};

class RXPostRequest : public RXRequestBase {
    PF_CLASS(RXPostRequest, RXRequestBase)
  public:
    // The envelope rule; see the file comment.
    static JsonValue envelope(const JsonValue& parameters);
    void post(const JsonValue& parameters, RXCompletion completion);
    void postNoD(const JsonValue& parameters, RXCompletion completion);
    // `dparams` replace all other parameters; "type" "audio" sends the file
    // as "blob.mp3" (audio/mpeg), anything else as "photo.jpg" (image/jpg).
    void upload(const NSData& file, const JsonValue& dparams, RXCompletion completion);

  private:
    void sendJSON(const JsonValue& body, RXCompletion completion);
};

class RXFormRequest : public RXRequestBase {
    PF_CLASS(RXFormRequest, RXRequestBase)
  public:
    void post(RXCompletion completion);
};
