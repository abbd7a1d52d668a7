/*
 * Converts bytes to base64 text and back. Encoding takes three bytes at a time as a 24-bit number
 * and cuts it into four 6-bit alphabet indexes; decoding looks each character up in a table built
 * at compile time and collects four of them before it emits bytes.
 */
#include "Core/Base64.h"

#include <array>

namespace platform::detail {

namespace {
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr uint8_t kPad = 64;
constexpr uint8_t kUnknown = 255;

// 0–63 for alphabet characters, kPad for '=', kUnknown for everything else.
constexpr std::array<uint8_t, 256> decodeTable() {
    std::array<uint8_t, 256> t{};
    for (auto& v : t) v = kUnknown;
    for (int i = 0; i < 64; ++i) t[static_cast<uint8_t>(kAlphabet[i])] = static_cast<uint8_t>(i);
    t['='] = kPad;
    return t;
}
constexpr auto kDecode = decodeTable();
}  // namespace

std::string base64Encode(const uint8_t* bytes, size_t length) {
    std::string out;
    out.reserve((length + 2) / 3 * 4);
    size_t i = 0;
    // Written as i + 2 < length because length - 2 would wrap around for lengths 0 and 1. The
    // bytes of "Hi!" give the indexes 18, 6, 36 and 33, so "SGkh".
    for (; i + 2 < length; i += 3) {
        const uint32_t n =
            (uint32_t(bytes[i]) << 16) | (uint32_t(bytes[i + 1]) << 8) | bytes[i + 2];
        out += kAlphabet[(n >> 18) & 63];
        out += kAlphabet[(n >> 12) & 63];
        out += kAlphabet[(n >> 6) & 63];
        out += kAlphabet[n & 63];
    }
    const size_t rest = length - i;
    if (rest > 0) {
        // One or two bytes are left over, and the missing ones count as zero bits: "Hi" becomes
        // "SGk=" and "H" becomes "SA==".
        uint32_t n = uint32_t(bytes[i]) << 16;
        if (rest == 2) n |= uint32_t(bytes[i + 1]) << 8;
        out += kAlphabet[(n >> 18) & 63];
        out += kAlphabet[(n >> 12) & 63];
        out += rest == 2 ? kAlphabet[(n >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::optional<std::vector<uint8_t>> base64Decode(std::string_view text, bool ignoreUnknown) {
    std::vector<uint8_t> out;
    out.reserve(text.size() / 4 * 3);
    uint32_t acc = 0;
    int quad = 0;     // characters in the current group of four
    int padding = 0;  // '=' seen in this group; 3 once a padded group closed
    for (const char ch : text) {
        const uint8_t v = kDecode[static_cast<uint8_t>(ch)];
        if (v == kUnknown) {
            if (ignoreUnknown) continue;
            return std::nullopt;
        }
        if (padding == 3) return std::nullopt;  // data after the final padded group
        if (v == kPad) {
            // Padding only completes the third or fourth place of a group.
            if (quad < 2) return std::nullopt;
            ++padding;
        } else {
            // Padding adds no bits to acc, so a closed group holds 24, 18 or 12 bits depending on
            // whether it had zero, one or two "=".
            if (padding > 0) return std::nullopt;
            acc = (acc << 6) | v;
        }
        if (++quad < 4) continue;
        if (padding == 0) {
            out.push_back(static_cast<uint8_t>(acc >> 16));
            out.push_back(static_cast<uint8_t>(acc >> 8));
            out.push_back(static_cast<uint8_t>(acc));
        } else if (padding == 1) {
            // "SGk=" leaves 18 bits; dropping the two filler bits gives 0x4869, the bytes of "Hi".
            acc >>= 2;  // 18 bits: two bytes
            out.push_back(static_cast<uint8_t>(acc >> 8));
            out.push_back(static_cast<uint8_t>(acc));
        } else {
            acc >>= 4;  // 12 bits: one byte
            out.push_back(static_cast<uint8_t>(acc));
        }
        quad = 0;
        acc = 0;
        // A real count is at most 2, so 3 can mark the end of the data: any later alphabet
        // character or "=" is refused, while skipped characters may still follow.
        if (padding > 0) padding = 3;
    }
    // A group cut short, such as "SGk", is refused; empty text gives an empty vector.
    if (quad != 0) return std::nullopt;
    return out;
}

}  // namespace platform::detail
