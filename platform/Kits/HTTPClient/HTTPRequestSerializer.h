#pragma once
// Turns a method, a URL string and parameters into a request.
//
// `HTTPRequestSerializer` form-encodes the parameters (see
// QueryStringEncoding.h): into the URL query for GET, HEAD and DELETE, into
// the body for every other method, with Content-Type
// "application/x-www-form-urlencoded" unless the request already has one.
// `JSONRequestSerializer` sends the parameters of a body-carrying method as
// JSON with Content-Type "application/json" instead.
//
// Every request gets the serializer's default headers, its time-out and its
// cache policy. Errors are values: an unusable URL gives NSURLErrorDomain
// −1000, parameters that cannot be written as JSON give NSCocoaErrorDomain
// 3851; the factories then return an empty optional.
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "Core/Json.h"
#include "Foundation/NSError.h"
#include "Foundation/URLSession/NSURLError.h"
#include "Foundation/NSURLRequest.h"

namespace kits {

class MultipartFormData;

class HTTPRequestSerializer {
  public:
    virtual ~HTTPRequestSerializer() = default;

    double timeoutInterval() const { return timeoutInterval_; }
    void setTimeoutInterval(double seconds) { timeoutInterval_ = seconds; }
    NSURLRequestCachePolicy cachePolicy() const { return cachePolicy_; }
    void setCachePolicy(NSURLRequestCachePolicy policy) { cachePolicy_ = policy; }

    // Headers every request of this serializer starts with. Setting an empty
    // optional removes one. A name or value that could not travel as one
    // header line (CR, LF, NUL, a name that is not a token) is refused.
    const NSHTTPHeaderFields& HTTPRequestHeaders() const { return headers_; }
    bool setValue(const std::optional<std::string>& value, std::string_view field);
    std::optional<std::string> valueForHTTPHeaderField(std::string_view field) const;

    // Methods whose parameters go into the URL query: GET, HEAD, DELETE.
    const std::set<std::string>& HTTPMethodsEncodingParametersInURI() const { return uriMethods_; }

    // A request for `method` and `URLString` with `parameters` (null for
    // none) encoded as described above.
    [[nodiscard]] std::optional<NSMutableURLRequest> requestWithMethod(
        std::string_view method, std::string_view URLString, const JsonValue& parameters,
        NSError* error = nullptr) const;

    // A multipart/form-data request: each form-encoded field of
    // `parameters` becomes a form-data part, then `constructingBody` (may
    // be empty) appends its own. The body, its Content-Type with the
    // boundary and its Content-Length are set on the request.
    [[nodiscard]] std::optional<NSMutableURLRequest> multipartFormRequestWithMethod(
        std::string_view method, std::string_view URLString, const JsonValue& parameters,
        const std::function<void(MultipartFormData&)>& constructingBody,
        NSError* error = nullptr) const;

    // Adds the default headers that `request` lacks and encodes
    // `parameters` into it.
    [[nodiscard]] virtual std::optional<NSMutableURLRequest> requestBySerializingRequest(
        const NSURLRequest& request, const JsonValue& parameters, NSError* error = nullptr) const;

  protected:
    NSMutableURLRequest withDefaultHeaders(const NSURLRequest& request) const;
    // Appends the form-encoded parameters to the URL's query (before any
    // fragment). False with `error` when the result is not a URL.
    [[nodiscard]] static bool encodeIntoQuery(NSMutableURLRequest& request,
                                              const JsonValue& parameters, NSError* error);

  private:
    double timeoutInterval_ = 60.0;
    NSURLRequestCachePolicy cachePolicy_ = NSURLRequestCachePolicy::UseProtocolCachePolicy;
    NSHTTPHeaderFields headers_;
    std::set<std::string> uriMethods_{"GET", "HEAD", "DELETE"};
};

class JSONRequestSerializer : public HTTPRequestSerializer {
  public:
    [[nodiscard]] std::optional<NSMutableURLRequest> requestBySerializingRequest(
        const NSURLRequest& request, const JsonValue& parameters,
        NSError* error = nullptr) const override;
};

}  // namespace kits
