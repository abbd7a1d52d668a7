#pragma once
// The base of the partner platform's calls: a parameter dictionary posted
// form-encoded to the API host joined with the subclass's path, with the
// service's common headers ("pAuthorization" while signed in, "random"),
// and a reply in {"code", "msg", "data"} mapped into the subclass's record.
// These requests are never registered: a new one never cancels an older
// one of the same path.
#include <functional>
#include <optional>
#include <string>

#include "Core/Json.h"
#include "Vessa/Networking/Requests/RXRequestVariants.h"

class VSAExternSitePostRequest : public RXJSONPostReuqest {
    PF_CLASS(VSAExternSitePostRequest, RXJSONPostReuqest)
  public:
    using Completion = std::function<void(const Ref<VSAResult>& result, const std::string& url)>;

    // A request of class T whose siteBody is `parameters`.
    template <class T>
    static Ref<T> initWithParameters(JsonValue parameters) {
        auto request = alloc<T>();
        request->siteBody = std::move(parameters);
        return request;
    }

    // The parameters given; emptied (absent) once they go as form fields.
    std::optional<JsonValue> siteBody;
    // The parameters sent as form fields.
    JsonValue siteParameters = JsonValue::object();
    // Present for the sibling's shape; this class does not use them.
    std::string siteURL;
    JsonValue siteHeaders = JsonValue::object();

    std::string action() const override { return ""; }
    std::string ID() const override { return ""; }
    JsonValue headers() const override;
    JsonValue parameters() const override { return siteParameters; }
    // siteBody as pretty-printed JSON, or none.
    std::optional<NSData> body() const;

    // Sends the request; `completion` (may be empty) later receives the
    // result and the request URL on the main thread. A cancelled request
    // never completes. Callable from any thread.
    void fetchComplete(Completion completion);
};
