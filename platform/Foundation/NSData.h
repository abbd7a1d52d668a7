#pragma once
// A byte buffer with value semantics (copy on assign).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct NSError;

// Base64 encoding options (raw values of the platform). Without a line
// length the text is one line; with one, lines end "\r\n" unless only one of
// the line-end options is given.
using NSDataBase64EncodingOptions = unsigned;
inline constexpr NSDataBase64EncodingOptions NSDataBase64Encoding64CharacterLineLength = 1;
inline constexpr NSDataBase64EncodingOptions NSDataBase64Encoding76CharacterLineLength = 2;
inline constexpr NSDataBase64EncodingOptions NSDataBase64EncodingEndLineWithCarriageReturn = 16;
inline constexpr NSDataBase64EncodingOptions NSDataBase64EncodingEndLineWithLineFeed = 32;

// Without IgnoreUnknownCharacters, any character outside the base64 alphabet
// (line breaks included) makes decoding fail.
using NSDataBase64DecodingOptions = unsigned;
inline constexpr NSDataBase64DecodingOptions NSDataBase64DecodingIgnoreUnknownCharacters = 1;

class NSData {
  public:
    NSData() = default;
    explicit NSData(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
    NSData(const void* bytes, size_t length)
        : bytes_(static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + length) {}
    // The UTF-8 bytes of `text` (NSString dataUsingEncoding:NSUTF8StringEncoding).
    static NSData fromString(std::string_view text) { return NSData(text.data(), text.size()); }

    size_t length() const { return bytes_.size(); }
    bool empty() const { return bytes_.empty(); }
    const uint8_t* bytes() const { return bytes_.data(); }
    uint8_t* mutableBytes() { return bytes_.data(); }
    const std::vector<uint8_t>& vector() const { return bytes_; }
    std::vector<uint8_t>& vector() { return bytes_; }
    // The bytes as a std::string (no decoding; initWithData:encoding: for UTF-8).
    std::string toString() const { return std::string(bytes_.begin(), bytes_.end()); }

    void appendBytes(const void* bytes, size_t length);
    void appendData(const NSData& other) { appendBytes(other.bytes(), other.length()); }

    // --- base64 -------------------------------------------------------------
    std::string base64EncodedString(NSDataBase64EncodingOptions options = 0) const;
    // Empty when the text is not valid padded base64.
    static std::optional<NSData> initWithBase64EncodedString(
        std::string_view text, NSDataBase64DecodingOptions options = 0);

    // --- files --------------------------------------------------------------
    // Empty with NSCocoaErrorDomain 260 when the file is missing, 256 for
    // other read failures.
    [[nodiscard]] static std::optional<NSData> dataWithContentsOfFile(const std::string& path,
                                                                      NSError* error = nullptr);
    // Atomically: written to a temporary file in the same folder, then
    // renamed over `path`, so readers see the old or the new bytes, never a
    // part. Failures give NSCocoaErrorDomain 512.
    [[nodiscard]] bool writeToFile(const std::string& path, bool atomically,
                                   NSError* error = nullptr) const;

    bool operator==(const NSData& o) const { return bytes_ == o.bytes_; }

  private:
    std::vector<uint8_t> bytes_;
};
