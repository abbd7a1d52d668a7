/*
 * Sends a partner call and delivers its mapped reply. fetchComplete looks at the request's own
 * headers: with a form content type it moves siteBody into siteParameters, otherwise siteBody goes
 * out as JSON through body(). The session manager then calls one of two closures, which hand the
 * result to the completion through Dispatch::ui.
 */
#include "Vessa/Networking/External/VSAExternSitePostRequest.h"

#include "Foundation/NSError.h"
#include "Foundation/URLSession/NSURLError.h"
#include "Vessa/Dispatch/Dispatch.h"
#include "Vessa/Networking/Transport/RXSessionManager.h"

namespace {

// Matches part of the value, so a trailing charset parameter is accepted; the match is
// case-sensitive.
bool isFormContentType(const JsonValue& headers) {
    if (!headers.is_object()) return false;
    auto it = headers.find("Content-Type");
    if (it == headers.end() || !it->is_string()) return false;
    const auto& type = it->get_ref<const std::string&>();
    return !type.empty() && type.find("x-www-form-urlencoded") != std::string::npos;
}

}  // namespace

JsonValue VSAExternSitePostRequest::headers() const {
    return JsonValue{{"Content-Type", "application/x-www-form-urlencoded"}};
}

std::optional<NSData> VSAExternSitePostRequest::body() const {
    if (!siteBody) return std::nullopt;
    // The replace handler substitutes invalid UTF-8 with U+FFFD; the default handler would throw.
    return NSData::fromString(siteBody->dump(2, ' ', false, JsonValue::error_handler_t::replace));
}

// Sending consumes siteBody in the form case, so set it again before reusing the request, or the
// second send carries no fields.
void VSAExternSitePostRequest::fetchComplete(Completion completion) {
    auto me = std::static_pointer_cast<VSAExternSitePostRequest>(self());
    const std::string url = buildURL();
    const JsonValue sentHeaders = mergedHeaders();
    if (isFormContentType(headers())) {
        // The parameters go as form fields; no JSON body is sent. "Emptied"
        // means absent: an empty JSON body would replace the form fields.
        siteParameters = siteBody && siteBody->is_object() ? *siteBody : JsonValue::object();
        siteBody.reset();
    }
    auto task = RXSessionManager::shared()->POST(
        url, sentHeaders, parameters(), body(),
        [me, url, completion](const VSAURLResponse& response, const NSData& data) {
            me->deattach();
            auto result = me->map(data);
            result->setResponseUrl(response);
            if (completion) Dispatch::ui([completion, result, url] { completion(result, url); });
        },
        [me, url, completion](const NSError& error) {
            me->deattach();
            // Both code and domain are compared, since an error code has meaning only within its
            // domain.
            if (error.code == NSURLErrorCancelled && error.domain == NSURLErrorDomain) return;
            if (!completion) return;
            auto result = VSAResult::resultWithError(error);
            Dispatch::ui([completion, result, url] { completion(result, url); });
        });
    setSessionTask(task);
}
