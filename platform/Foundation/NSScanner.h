#pragma once
// A scanner over a UTF-8 string; only the hexadecimal scans are offered.
#include <cstdint>
#include <string>
#include <string_view>

class NSScanner {
  public:
    explicit NSScanner(std::string_view text) : text_(text) {}
    static NSScanner scannerWithString(std::string_view text) { return NSScanner(text); }

    // Skips leading white space and an optional "0x"/"0X", then reads hex
    // digits up to the first other character. Fails, leaving the position
    // where it was, when there is no digit. Too large a value saturates at
    // the type's maximum. `result` may be nullptr.
    [[nodiscard]] bool scanHexInt(uint32_t* result);
    [[nodiscard]] bool scanHexLongLong(uint64_t* result);

    // Byte offset into the text.
    size_t scanLocation() const { return pos_; }
    void setScanLocation(size_t pos) { pos_ = pos > text_.size() ? text_.size() : pos; }
    bool isAtEnd() const;

  private:
    [[nodiscard]] bool scanHex(uint64_t max, uint64_t* result);
    std::string text_;
    size_t pos_ = 0;
};
