#pragma once
// A GET of any URL with caller-given headers only (neither "pAuthorization"
// nor "random"); the result's value is the reply as text. Never registered.
#include <functional>
#include <string>

#include "Core/Json.h"
#include "Vessa/Networking/Requests/RXRequestVariants.h"

class VSAExternSiteRequest : public RXStringRequest {
    PF_CLASS(VSAExternSiteRequest, RXStringRequest)
  public:
    using Completion = std::function<void(const Ref<VSAResult>& result, const std::string& url)>;

    static Ref<VSAExternSiteRequest> initWithURL(std::string url, JsonValue headers);

    std::string siteURL;
    JsonValue siteHeaders = JsonValue::object();

    std::string host() const override { return siteURL; }
    std::string action() const override { return ""; }
    std::string ID() const override { return ""; }
    JsonValue headers() const override { return siteHeaders; }
    JsonValue parameters() const override { return nullptr; }
    JsonValue commonHeaders() const override { return JsonValue::object(); }

    // Runs the GET of siteURL; `completion` receives the result and `url`
    // as given, on the main thread. A cancelled request never completes.
    void fetchApiURL(const std::string& url, Completion completion);
};
