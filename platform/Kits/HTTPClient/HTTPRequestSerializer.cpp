/*
 * Builds a request in two stages: a method and URL string become a bare request, then a virtual
 * serialization step adds the missing default headers and encodes the parameters. Because the
 * factories end in that virtual step, a subclass can replace the encoding and keep the rest. The
 * multipart path runs the same stages with null parameters, then puts its own body and framing
 * headers on the result. A failed stage gives an empty optional and fills in the caller's error.
 */
#include "Kits/HTTPClient/HTTPRequestSerializer.h"

#include "Foundation/NSJSONSerialization.h"
#include "Kits/HTTPClient/MultipartFormData.h"
#include "Kits/HTTPClient/QueryStringEncoding.h"

namespace kits {
namespace {

NSError badURL(std::string_view text) {
    NSError error = NSError::make(NSURLErrorDomain, NSURLErrorBadURL, "unsupported URL");
    error.userInfo["NSErrorFailingURLStringKey"] = std::string(text);
    return error;
}

}  // namespace

bool HTTPRequestSerializer::setValue(const std::optional<std::string>& value,
                                     std::string_view field) {
    // The request applies the header-line rules; checking through one keeps
    // the defaults exactly as acceptable as a request's own headers.
    NSMutableURLRequest probe;
    // A removal is probed with an empty value, so the field name is still checked before anything
    // is erased.
    if (!probe.setValue(value.value_or(std::string()), field)) return false;
    if (value) {
        auto it = headers_.find(field);
        if (it != headers_.end()) {
            // An existing entry keeps its key as first spelled; the value alone changes.
            it->second = *value;
        } else {
            headers_.emplace(std::string(field), *value);
        }
    } else {
        // Removing a field that was not set does nothing and still counts as success.
        headers_.erase(std::string(field));
    }
    return true;
}

std::optional<std::string> HTTPRequestSerializer::valueForHTTPHeaderField(
    std::string_view field) const {
    auto it = headers_.find(field);
    if (it == headers_.end()) return std::nullopt;
    return it->second;
}

std::optional<NSMutableURLRequest> HTTPRequestSerializer::requestWithMethod(
    std::string_view method, std::string_view URLString, const JsonValue& parameters,
    NSError* error) const {
    std::optional<NSURL> url = NSURL::URLWithString(URLString);
    if (!url || method.empty()) {
        // An empty method is reported with the same bad-URL error as a string that does not parse.
        setError(error, badURL(URLString));
        return std::nullopt;
    }
    NSMutableURLRequest request =
        NSMutableURLRequest::requestWithURL(*url, cachePolicy_, timeoutInterval_);
    request.setHTTPMethod(method);
    return requestBySerializingRequest(request, parameters, error);
}

std::optional<NSMutableURLRequest> HTTPRequestSerializer::multipartFormRequestWithMethod(
    std::string_view method, std::string_view URLString, const JsonValue& parameters,
    const std::function<void(MultipartFormData&)>& constructingBody, NSError* error) const {
    // Parameters become parts, so the plain serialization gets none.
    std::optional<NSMutableURLRequest> request =
        requestWithMethod(method, URLString, JsonValue(), error);
    if (!request) return std::nullopt;
    MultipartFormData form;
    for (const auto& pair : queryStringPairsFromParameters(parameters)) {
        form.appendPartWithFormData(NSData::fromString(pair.value.value_or("")), pair.field);
    }
    if (constructingBody) constructingBody(form);
    NSData body = form.body();
    request->setValue(form.contentType(), "Content-Type");
    // The length has to be read before the body is moved into the request below.
    request->setValue(std::to_string(body.length()), "Content-Length");
    request->setHTTPBody(std::move(body));
    return request;
}

NSMutableURLRequest HTTPRequestSerializer::withDefaultHeaders(const NSURLRequest& request) const {
    NSMutableURLRequest out(request);
    for (const auto& [field, value] : headers_) {
        // A header already on the request wins over the serializer's default for the same field.
        if (!out.valueForHTTPHeaderField(field)) out.setValue(value, field);
    }
    return out;
}

bool HTTPRequestSerializer::encodeIntoQuery(NSMutableURLRequest& request,
                                            const JsonValue& parameters, NSError* error) {
    std::string query = queryStringFromParameters(parameters);
    // With nothing to add, the URL stays exactly as it was, without a trailing "?".
    if (query.empty() || !request.URL()) return true;
    const std::string& text = request.URL()->absoluteString();
    // The query goes before the fragment, which is not sent but must stay
    // a fragment.
    size_t hash = text.find('#');
    std::string head = text.substr(0, hash);
    std::string tail = hash == std::string::npos ? std::string() : text.substr(hash);
    head += request.URL()->query() ? "&" : "?";
    head += query;
    std::optional<NSURL> url = NSURL::URLWithString(head + tail);
    if (!url) {
        setError(error, badURL(head + tail));
        return false;
    }
    request.setURL(std::move(url));
    return true;
}

std::optional<NSMutableURLRequest> HTTPRequestSerializer::requestBySerializingRequest(
    const NSURLRequest& request, const JsonValue& parameters, NSError* error) const {
    NSMutableURLRequest out = withDefaultHeaders(request);
    // The lookup is by exact, case-sensitive text, on the method as the request reports it.
    if (HTTPMethodsEncodingParametersInURI().count(out.HTTPMethod())) {
        if (!encodeIntoQuery(out, parameters, error)) return std::nullopt;
        return out;
    }
    if (!out.valueForHTTPHeaderField("Content-Type")) {
        out.setValue(std::string("application/x-www-form-urlencoded"), "Content-Type");
    }
    // This runs for null parameters too, so a body already on the request is replaced here, unlike
    // in the JSON serializer.
    out.setHTTPBody(NSData::fromString(queryStringFromParameters(parameters)));
    return out;
}

std::optional<NSMutableURLRequest> JSONRequestSerializer::requestBySerializingRequest(
    const NSURLRequest& request, const JsonValue& parameters, NSError* error) const {
    NSMutableURLRequest out = withDefaultHeaders(request);
    if (HTTPMethodsEncodingParametersInURI().count(out.HTTPMethod())) {
        if (!encodeIntoQuery(out, parameters, error)) return std::nullopt;
        return out;
    }
    // Null parameters leave both body and Content-Type untouched, so a request that arrives with
    // its own body keeps it.
    if (parameters.is_null()) return out;
    std::optional<NSData> body = NSJSONSerialization::dataWithJSONObject(parameters, 0, error);
    if (!body) return std::nullopt;
    // The type is added once the encoding has succeeded, and a type from the request or the
    // default headers takes precedence.
    if (!out.valueForHTTPHeaderField("Content-Type")) {
        out.setValue(std::string("application/json"), "Content-Type");
    }
    out.setHTTPBody(std::move(*body));
    return out;
}

}  // namespace kits
