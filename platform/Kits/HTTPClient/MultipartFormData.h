#pragma once
// The body of a multipart/form-data upload, built part by part.
//
// Byte layout, with boundary B:
//   "--B\r\n"            before the first part,
//   "\r\n--B\r\n"        before every later part,
//   "Name: value\r\n"    for each header of the part, in the order given,
//   "\r\n"               then the part's body bytes,
//   "\r\n--B--\r\n"      after the last part.
// A body without parts is empty.
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Core/Json.h"
#include "Foundation/NSData.h"

namespace kits {

// A fresh boundary, "Boundary+" and 16 upper-case hex digits.
std::string createMultipartFormBoundary();

class MultipartFormData {
  public:
    using Headers = std::vector<std::pair<std::string, std::string>>;

    MultipartFormData() : MultipartFormData(createMultipartFormBoundary()) {}
    explicit MultipartFormData(std::string boundary) : boundary_(std::move(boundary)) {}

    const std::string& boundary() const { return boundary_; }
    // "multipart/form-data; boundary=B".
    std::string contentType() const;

    // A form field: Content-Disposition: form-data; name="name".
    void appendPartWithFormData(const NSData& data, std::string_view name);
    // A file: Content-Disposition: form-data; name="name"; filename="fileName",
    // then Content-Type: mimeType. An empty file name is sent as filename="".
    void appendPartWithFileData(const NSData& data, std::string_view name,
                                std::string_view fileName, std::string_view mimeType);
    // A part with the given headers (a dictionary; string values as they
    // are, other values in their JSON text) and body; either may be empty.
    void appendPartWithHeaders(const JsonValue& headers, const NSData& body);
    void appendPartWithHeaders(Headers headers, const NSData& body);

    size_t partCount() const { return parts_.size(); }
    // The whole encoded body, final boundary included.
    NSData body() const;

  private:
    struct Part {
        Headers headers;
        NSData body;
    };
    std::string boundary_;
    std::vector<Part> parts_;
};

}  // namespace kits
