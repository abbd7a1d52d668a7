/*
 * Hashes text or bytes with CommonCrypto and writes the result as hexadecimal. Each named function
 * picks an algorithm and its digest length, then goes through digest or hmac, which both finish in
 * stringFromBytes. The plain text digests cut their input with untilZero first, while the HMACs
 * and getMD5Data use every byte.
 */
#include "Vessa/Path/VSADigest.h"

#include <cstring>

#include "CommonCrypto/CommonDigest.h"
#include "CommonCrypto/CommonHMAC.h"
#include "Foundation/NSData.h"
#include "Foundation/UTF8.h"

namespace {

// The text as C would see it: up to the first zero byte.
std::string_view untilZero(std::string_view text) {
    // For the five bytes "ab\0cd" the result is "ab". It is a view into the caller's text, not a
    // copy.
    auto zero = text.find('\0');
    return zero == std::string_view::npos ? text : text.substr(0, zero);
}

// N must be the length `fn` writes: it receives only a pointer, so a smaller N would overrun md. A
// null return from `fn` gives an empty string.
template <size_t N>
std::string digest(unsigned char* (*fn)(const void*, size_t, unsigned char*),
                   std::string_view bytes) {
    unsigned char md[N];
    if (!fn(bytes.data(), bytes.size(), md)) return {};
    return stringFromBytes(md, N);
}

// N must match `algorithm`, because CCHmac writes the full code without knowing the buffer's size.
template <size_t N>
std::string hmac(CCHmacAlgorithm algorithm, std::string_view text, std::string_view key) {
    unsigned char mac[N];
    CCHmac(algorithm, key.data(), key.size(), text.data(), text.size(), mac);
    return stringFromBytes(mac, N);
}

}  // namespace

std::string stringFromBytes(const unsigned char* bytes, size_t length) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    if (!bytes) return out;
    out.reserve(length * 2);
    for (size_t i = 0; i < length; ++i) {
        // The high four bits come first, so 0x3A becomes "3a".
        out.push_back(kHex[bytes[i] >> 4]);
        out.push_back(kHex[bytes[i] & 0x0F]);
    }
    return out;
}

std::string md5String(std::string_view text) {
    return digest<CC_MD5_DIGEST_LENGTH>(&CC_MD5, untilZero(text));
}
std::string sha1String(std::string_view text) {
    return digest<CC_SHA1_DIGEST_LENGTH>(&CC_SHA1, untilZero(text));
}
std::string sha256String(std::string_view text) {
    return digest<CC_SHA256_DIGEST_LENGTH>(&CC_SHA256, untilZero(text));
}
std::string sha512String(std::string_view text) {
    return digest<CC_SHA512_DIGEST_LENGTH>(&CC_SHA512, untilZero(text));
}

std::string hmacSHA1StringWithKey(std::string_view text, std::string_view key) {
    return hmac<CC_SHA1_DIGEST_LENGTH>(kCCHmacAlgSHA1, text, key);
}
std::string hmacSHA256StringWithKey(std::string_view text, std::string_view key) {
    return hmac<CC_SHA256_DIGEST_LENGTH>(kCCHmacAlgSHA256, text, key);
}
std::string hmacSHA512StringWithKey(std::string_view text, std::string_view key) {
    return hmac<CC_SHA512_DIGEST_LENGTH>(kCCHmacAlgSHA512, text, key);
}

std::string getMD5Data(const NSData& data) {
    return digest<CC_MD5_DIGEST_LENGTH>(
        &CC_MD5, std::string_view(reinterpret_cast<const char*>(data.bytes()), data.length()));
}

std::optional<std::string> vsa_utf8String(const NSData& data) {
    if (!platform::detail::isValidUTF8(data.bytes(), data.length())) return std::nullopt;
    return data.toString();
}
