#pragma once
// The head of an HTTP reply as a value: status, headers and what they say
// about the body.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Foundation/NSURL.h"
#include "Foundation/NSURLHeaderFields.h"

class NSHTTPURLResponse {
  public:
    NSHTTPURLResponse(NSURL url, int statusCode, std::string HTTPVersion,
                      NSHTTPHeaderFields headerFields);

    const NSURL& URL() const { return url_; }
    int statusCode() const { return status_; }
    const std::string& HTTPVersion() const { return version_; }
    const NSHTTPHeaderFields& allHeaderFields() const { return headers_; }
    // Case-insensitive; empty optional when the field is absent.
    std::optional<std::string> valueForHTTPHeaderField(std::string_view field) const;
    // From Content-Length; -1 when it is missing or not a number.
    int64_t expectedContentLength() const { return expectedLength_; }
    // Content-Type without its parameters, lower-cased; empty when absent.
    const std::string& MIMEType() const { return mimeType_; }
    // The charset parameter of Content-Type, lower-cased; empty when absent.
    const std::string& textEncodingName() const { return encoding_; }

    // A short lower-case text for a status code ("not found").
    static std::string localizedStringForStatusCode(int statusCode);

  private:
    NSURL url_;
    int status_;
    std::string version_;
    NSHTTPHeaderFields headers_;
    int64_t expectedLength_ = -1;
    std::string mimeType_;
    std::string encoding_;
};
