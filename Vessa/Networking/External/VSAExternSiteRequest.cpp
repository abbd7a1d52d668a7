/*
 * Issues a GET to siteURL through the inherited fetch. The url given to fetchApiURL is merely
 * handed back with the result and does not choose the target.
 */
#include "Vessa/Networking/External/VSAExternSiteRequest.h"

Ref<VSAExternSiteRequest> VSAExternSiteRequest::initWithURL(std::string url, JsonValue headers) {
    auto request = alloc<VSAExternSiteRequest>();
    request->siteURL = std::move(url);
    // Anything but an object is replaced by empty headers.
    request->siteHeaders = headers.is_object() ? std::move(headers) : JsonValue::object();
    return request;
}

void VSAExternSiteRequest::fetchApiURL(const std::string& url, Completion completion) {
    fetch([url, completion = std::move(completion)](const Ref<VSAResult>& result) {
        if (completion) completion(result, url);
    });
}
