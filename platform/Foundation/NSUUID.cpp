/*
 * Fills sixteen bytes from the system's random source, fixes the version and variant bits, and
 * prints the result as hyphenated hex.
 */
#include "Foundation/NSUUID.h"

#include <random>

NSUUID NSUUID::UUID() {
    // random_device reads the kernel's generator on Linux.
    thread_local std::random_device rd;
    NSUUID u;
    for (size_t i = 0; i < u.bytes_.size(); i += 4) {
        const uint32_t r = rd();
        for (size_t k = 0; k < 4; ++k) u.bytes_[i + k] = static_cast<uint8_t>(r >> (8 * k));
    }
    // Only the high four bits change: 0xAB becomes 0x4B, so the third printed group starts with 4.
    u.bytes_[6] = static_cast<uint8_t>((u.bytes_[6] & 0x0f) | 0x40);  // version 4
    u.bytes_[8] = static_cast<uint8_t>((u.bytes_[8] & 0x3f) | 0x80);  // RFC 4122 variant
    return u;
}

std::string NSUUID::UUIDString() const {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string s;
    s.reserve(36);
    for (size_t i = 0; i < bytes_.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) s += '-';
        s += kHex[bytes_[i] >> 4];
        s += kHex[bytes_[i] & 15];
    }
    return s;
}
