/*
 * Sends one video per PUT and reduces whatever comes back to a VodPutOutcome. put() builds the
 * request with requestFor, starts a task and keeps it in task_ so that cancel() can reach it from
 * another thread. A reply with any HTTP status goes through judge(), while errors without a reply
 * become Canceled or TransportFailed.
 */
#include "Kits/VODUpload/LoopbackObjectStore.h"

#include "Foundation/NSURL.h"
#include "Foundation/URLSession/NSURLError.h"
#include "Kits/HTTPClient/HTTPSessionManager.h"
#include "Kits/VODUpload/VodSignature.h"

namespace kits {
namespace {

// The body is parsed without throwing, so an empty or non-JSON reply just leaves code and message
// blank. A bare 500 then becomes Refused with code "HTTP 500", while a 403 counts as TokenExpired
// only with the exact service code.
VodPutOutcome judge(int status, const NSData& body) {
    const std::string text(reinterpret_cast<const char*>(body.bytes()), body.length());
    const JsonValue reply = JsonValue::parse(text, nullptr, false);
    std::string code, message;
    if (reply.is_object()) {
        if (auto c = reply.find("Code"); c != reply.end() && c->is_string()) code = *c;
        if (auto m = reply.find("Message"); m != reply.end() && m->is_string()) message = *m;
    }
    if (status == 200) return {VodPutOutcome::Kind::Succeeded, "", ""};
    if (status == 403 && code == "SecurityTokenExpired")
        return {VodPutOutcome::Kind::TokenExpired, code, "credentials expired"};
    if (code.empty()) code = "HTTP " + std::to_string(status);
    if (message.empty()) message = "the upload was refused with HTTP " + std::to_string(status);
    return {VodPutOutcome::Kind::Refused, code, message};
}

}  // namespace

LoopbackObjectStore::LoopbackObjectStore(dispatch_queue_t completionQueue)
    : queue_(completionQueue), manager_(std::make_unique<HTTPSessionManager>()) {
    manager_->setCompletionQueue(queue_);
    // Refusals carry the service's code in their body: every status reaches
    // the judgement above instead of becoming a bare transport error.
    auto replies = std::make_shared<HTTPResponseSerializer>();
    replies->setAcceptableStatusCodes({{100, 599}});
    manager_->setResponseSerializer(replies);
}

LoopbackObjectStore::~LoopbackObjectStore() {
    manager_->invalidateSessionCancelingTasks(true);
}

std::optional<NSMutableURLRequest> LoopbackObjectStore::requestFor(
    const VodUploadFile& file, const NSData& body, const VodCredentials& credentials) {
    // Trailing slashes go first so the join adds exactly one: "base//" with bucket "b" and key
    // "input/a.mp4" gives "base/b/input/a.mp4".
    std::string endpoint = file.endpoint;
    while (!endpoint.empty() && endpoint.back() == '/') endpoint.pop_back();
    auto url = NSURL::URLWithString(endpoint + "/" + file.bucket + "/" + file.objectKey);
    if (!url) return std::nullopt;
    NSMutableURLRequest request = NSMutableURLRequest::requestWithURL(*url);
    request.setHTTPMethod("PUT");
    // Base64 lets JSON text with quotes, line breaks or non-ASCII characters travel as a header
    // value.
    const NSData userData = NSData::fromString(file.info.userData);
    // The secret itself is not among the headers, only the signature made with it.
    const std::pair<const char*, std::string> headers[] = {
        {"Content-Type", "video/mp4"},
        {"X-Vod-Access-Key-Id", credentials.accessKeyId},
        {"X-Vod-Security-Token", credentials.securityToken},
        {"X-Vod-Title", file.info.title},
        {"X-Vod-Description", file.info.description},
        {"X-Vod-Cate-Id", std::to_string(file.info.cateId)},
        {"X-Vod-Tags", file.info.tags},
        {"X-Vod-User-Data", userData.base64EncodedString()},
        {"X-Vod-Signature",
         vodSignature(credentials.accessKeySecret, file.objectKey, credentials.expiration)},
    };
    for (const auto& [name, value] : headers)
        if (!request.setValue(value, name)) return std::nullopt;  // CR/LF in a value
    request.setHTTPBody(body);
    return request;
}

void LoopbackObjectStore::put(const VodUploadFile& file, const NSData& body,
                              const VodCredentials& credentials, Completion done) {
    auto request = requestFor(file, body, credentials);
    if (!request) {
        // Posted rather than called directly, so the caller never sees its completion run inside
        // put().
        dispatch_async(queue_, [done] {
            done({VodPutOutcome::Kind::Refused, "InvalidRequest",
                  "the endpoint, bucket, key or headers do not make a request"});
        });
        return;
    }
    auto task = manager_->dataTaskWithRequest(
        *request,
        [done](const Ref<NSURLSessionDataTask>& task, const NSData& data) {
            auto response = task ? task->response() : std::nullopt;
            // A missing response counts as status 0, which judge() turns into a refusal with code
            // "HTTP 0".
            done(judge(response ? response->statusCode() : 0, data));
        },
        [done](const Ref<NSURLSessionDataTask>&, const NSError& error) {
            // Cancellation must stay apart from other errors, because the upload client sends
            // again after TransportFailed.
            if (error.code == NSURLErrorCancelled)
                done({VodPutOutcome::Kind::Canceled, "Canceled", "the upload was stopped"});
            else
                done({VodPutOutcome::Kind::TransportFailed, "NetworkError",
                      error.localizedDescription});
        });
    {
        // The task is stored before it is resumed, so a cancel() from another thread can find it
        // as soon as it runs. A later put() replaces it, so only the latest one can be cancelled.
        std::lock_guard lock(mutex_);
        task_ = task;
    }
    if (task) task->resume();
}

void LoopbackObjectStore::cancel() {
    Ref<NSURLSessionDataTask> task;
    {
        std::lock_guard lock(mutex_);
        // Moving the task out makes a second cancel() do nothing, and the task is cancelled after
        // the lock is released.
        task = std::move(task_);
    }
    if (task) task->cancel();
}

}  // namespace kits
