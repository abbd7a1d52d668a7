/*
 * Reads hexadecimal numbers from text at a moving byte position. Both public scans call scanHex
 * with their type's maximum, and it stores the new position only once a digit has been found.
 */
#include "Foundation/NSScanner.h"

#include <limits>

namespace {
bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace

bool NSScanner::isAtEnd() const {
    size_t i = pos_;
    while (i < text_.size() && isBlank(text_[i])) ++i;
    return i >= text_.size();
}

bool NSScanner::scanHex(uint64_t max, uint64_t* result) {
    size_t i = pos_;
    while (i < text_.size() && isBlank(text_[i])) ++i;
    // The prefix is skipped only when a digit follows it; "0xg" reads as 0 and stops at the x.
    if (i + 2 < text_.size() && text_[i] == '0' && (text_[i + 1] == 'x' || text_[i + 1] == 'X') &&
        hexDigit(text_[i + 2]) >= 0) {
        i += 2;
    }
    if (i >= text_.size() || hexDigit(text_[i]) < 0) return false;
    uint64_t v = 0;
    bool saturated = false;
    for (; i < text_.size() && hexDigit(text_[i]) >= 0; ++i) {
        // Another shift would pass max; for 32 bits the limit is 0x0FFFFFFF. Later digits are
        // still consumed, so the position ends after the whole number.
        if (v > (max >> 4)) saturated = true;
        if (!saturated) v = (v << 4) | static_cast<uint64_t>(hexDigit(text_[i]));
    }
    pos_ = i;
    if (result) *result = saturated ? max : v;
    return true;
}

bool NSScanner::scanHexInt(uint32_t* result) {
    uint64_t v = 0;
    if (!scanHex(std::numeric_limits<uint32_t>::max(), &v)) return false;
    if (result) *result = static_cast<uint32_t>(v);
    return true;
}

bool NSScanner::scanHexLongLong(uint64_t* result) {
    return scanHex(std::numeric_limits<uint64_t>::max(), result);
}
