#pragma once
// An HTTP request as a value: URL, method, headers, body, time-out and cache
// policy. NSMutableURLRequest adds the setters; copying one into an
// NSURLRequest keeps everything.
#include <optional>
#include <string>
#include <string_view>

#include "Foundation/NSData.h"
#include "Foundation/NSURL.h"
#include "Foundation/NSURLHeaderFields.h"

// Raw values of the platform. There is no HTTP cache here, so every policy
// loads from the network.
enum class NSURLRequestCachePolicy {
    UseProtocolCachePolicy = 0,
    ReloadIgnoringLocalCacheData = 1,
    ReturnCacheDataElseLoad = 2,
    ReturnCacheDataDontLoad = 3,
};
inline constexpr NSURLRequestCachePolicy NSURLRequestUseProtocolCachePolicy =
    NSURLRequestCachePolicy::UseProtocolCachePolicy;
inline constexpr NSURLRequestCachePolicy NSURLRequestReloadIgnoringLocalCacheData =
    NSURLRequestCachePolicy::ReloadIgnoringLocalCacheData;

class NSURLRequest {
  public:
    NSURLRequest() = default;
    static NSURLRequest requestWithURL(const NSURL& url);
    static NSURLRequest requestWithURL(const NSURL& url, NSURLRequestCachePolicy cachePolicy,
                                       double timeoutInterval);

    // Empty for a request made without a URL.
    const std::optional<NSURL>& URL() const { return url_; }
    const std::string& HTTPMethod() const { return method_; }
    const NSHTTPHeaderFields& allHTTPHeaderFields() const { return headers_; }
    // Case-insensitive; empty optional when the field is not set.
    std::optional<std::string> valueForHTTPHeaderField(std::string_view field) const;
    // Empty when there is no body.
    const NSData& HTTPBody() const { return body_; }
    // Seconds; 60 unless set.
    double timeoutInterval() const { return timeout_; }
    NSURLRequestCachePolicy cachePolicy() const { return cachePolicy_; }

  protected:
    std::optional<NSURL> url_;
    std::string method_ = "GET";
    NSHTTPHeaderFields headers_;
    NSData body_;
    double timeout_ = 60.0;
    NSURLRequestCachePolicy cachePolicy_ = NSURLRequestCachePolicy::UseProtocolCachePolicy;
};

class NSMutableURLRequest : public NSURLRequest {
  public:
    NSMutableURLRequest() = default;
    NSMutableURLRequest(const NSURLRequest& request) : NSURLRequest(request) {}  // NOLINT
    static NSMutableURLRequest requestWithURL(const NSURL& url);
    static NSMutableURLRequest requestWithURL(const NSURL& url, NSURLRequestCachePolicy cachePolicy,
                                              double timeoutInterval);

    void setURL(std::optional<NSURL> url) { url_ = std::move(url); }
    // An empty method is ignored. Methods are sent as given (case kept).
    void setHTTPMethod(std::string_view method);
    // Replaces the field's value (matched without regard to case); an empty
    // optional removes it. Returns false and changes nothing when the name
    // or value holds CR, LF or NUL, or the name is empty or not a token,
    // since those would end the header line early and let text become
    // headers of its own.
    bool setValue(const std::optional<std::string>& value, std::string_view field);
    // Replaces all fields; fields that fail the check above are dropped.
    void setAllHTTPHeaderFields(const NSHTTPHeaderFields& fields);
    void setHTTPBody(NSData body) { body_ = std::move(body); }
    void setTimeoutInterval(double seconds) { timeout_ = seconds; }
    void setCachePolicy(NSURLRequestCachePolicy policy) { cachePolicy_ = policy; }
};
