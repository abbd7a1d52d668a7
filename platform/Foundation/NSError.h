#pragma once
// Errors are values: a domain, a small code, a description for people, extra
// data, and optionally the error that caused it.
#include <cstdint>
#include <memory>
#include <string>

#include "Core/Json.h"

inline constexpr const char* NSURLErrorDomain = "NSURLErrorDomain";
inline constexpr const char* NSCocoaErrorDomain = "NSCocoaErrorDomain";
inline constexpr const char* NSOSStatusErrorDomain = "NSOSStatusErrorDomain";
inline constexpr const char* NSLocalizedDescriptionKey = "NSLocalizedDescription";
inline constexpr const char* NSUnderlyingErrorKey = "NSUnderlyingError";

// Cocoa file error codes the system switches on.
inline constexpr int64_t NSFileNoSuchFileError = 4;
inline constexpr int64_t NSFileWriteFileExistsError = 516;
inline constexpr int64_t NSFileReadUnknownError = 256;
inline constexpr int64_t NSFileReadNoSuchFileError = 260;
inline constexpr int64_t NSFileWriteUnknownError = 512;
// Parsing and writing of JSON and property lists.
inline constexpr int64_t NSPropertyListReadCorruptError = 3840;
inline constexpr int64_t NSPropertyListWriteInvalidError = 3851;

struct NSError {
    std::string domain;
    int64_t code = 0;
    std::string localizedDescription;
    JsonValue userInfo = JsonValue::object();
    std::shared_ptr<NSError> underlying;

    static NSError make(std::string domain, int64_t code, std::string description = {});

    bool operator==(const NSError& o) const { return domain == o.domain && code == o.code; }
};

// Writes `err` through an optional out-parameter, the way the platform's
// `NSError**` arguments work. Does nothing for nullptr.
inline void setError(NSError* out, NSError err) {
    if (out) *out = std::move(err);
}
