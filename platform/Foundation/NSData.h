#pragma once
// A byte buffer with value semantics (copy on assign).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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

    bool operator==(const NSData& o) const { return bytes_ == o.bytes_; }

  private:
    std::vector<uint8_t> bytes_;
};
