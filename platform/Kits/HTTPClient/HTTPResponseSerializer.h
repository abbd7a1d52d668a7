#pragma once
// Accepts or refuses an HTTP reply, and hands back its raw bytes.
//
// A reply is refused with NSURLErrorDomain −1011 (bad server response) when
// its status is not acceptable, and with −1016 (cannot decode content) when
// it has a body whose MIME type is not acceptable; a bad status wins, with
// the content-type error as its underlying error. Either error carries the
// reply bytes under `HTTPResponseSerializerErrorResponseDataKey` (read them
// with `errorResponseData`) and the URL under "NSErrorFailingURLKey".
#include <cstdint>
#include <optional>
#include <set>
#include <vector>
#include <string>

#include "Foundation/NSData.h"
#include "Foundation/NSError.h"
#include "Foundation/URLSession/NSURLError.h"

class NSHTTPURLResponse;

namespace kits {

inline constexpr const char* HTTPResponseSerializerErrorResponseDataKey =
    "kits.serialization.response.error.data";
inline constexpr const char* HTTPErrorFailingURLKey = "NSErrorFailingURLKey";

// The reply bytes a validation error carries; empty when it has none.
std::optional<NSData> errorResponseData(const NSError& error);

class HTTPResponseSerializer {
  public:
    virtual ~HTTPResponseSerializer() = default;

    // Inclusive ranges of acceptable status codes; 200–299 by default.
    struct StatusRange {
        int64_t first;
        int64_t last;
    };
    const std::vector<StatusRange>& acceptableStatusCodes() const { return statusCodes_; }
    void setAcceptableStatusCodes(std::vector<StatusRange> ranges) {
        statusCodes_ = std::move(ranges);
    }

    // Acceptable MIME types, compared without regard to case; empty (the
    // default) accepts every type.
    const std::optional<std::set<std::string>>& acceptableContentTypes() const {
        return contentTypes_;
    }
    void setAcceptableContentTypes(std::optional<std::set<std::string>> types);

    // The check itself on the reply's parts: `mimeType` is the Content-Type
    // without parameters, empty when the reply has none.
    [[nodiscard]] bool validate(int64_t statusCode, const std::optional<std::string>& mimeType,
                                const std::string& url, const NSData& data,
                                NSError* error = nullptr) const;
    // nullptr (no HTTP response, e.g. a failed transfer) is not judged.
    [[nodiscard]] bool validateResponse(const NSHTTPURLResponse* response, const NSData& data,
                                        NSError* error = nullptr) const;

    // The raw bytes of an acceptable reply; empty with `error` set otherwise.
    [[nodiscard]] virtual std::optional<NSData> responseObjectForResponse(
        const NSHTTPURLResponse* response, const NSData& data, NSError* error = nullptr) const;

  private:
    std::vector<StatusRange> statusCodes_{{200, 299}};
    std::optional<std::set<std::string>> contentTypes_;
};

}  // namespace kits
