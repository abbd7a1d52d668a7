/*
 * Checks the one-shot CCHmac function with published key, data and MAC triples for MD5, SHA-1,
 * SHA-256 and SHA-512, and then with arguments it must refuse. The tests use no return value from
 * CCHmac, so both judge it by the output buffer alone: a guard byte behind a good MAC, and a fill
 * pattern that has to survive a refused call.
 */
#include "CommonCrypto/CommonHMAC.h"

#include <gtest/gtest.h>

#include <string>

#include "CommonCrypto/CommonDigest.h"

namespace {

std::string hex(const unsigned char* bytes, size_t n) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

// Key and data are strings with their own sizes; the length is that of the MAC in bytes.
struct Vector {
    const char* name;
    CCHmacAlgorithm algorithm;
    size_t length;
    std::string key;
    std::string data;
    const char* expected;
};

// Parentheses matter here: they mean 20 copies of the byte, whereas braces would make a string of
// two characters.
const std::string kKey0b20(20, '\x0b');
const std::string kKey0b16(16, '\x0b');
// 131 bytes exceed the block size of both SHA-256 (64) and SHA-512 (128), so HMAC has to hash the
// key down before using it.
const std::string kKeyAa131(131, '\xaa');
const std::string kLongKeyData = "Test Using Larger Than Block-Size Key - Hash Key First";

// RFC 2202 (MD5, SHA-1) and RFC 4231 (SHA-256, SHA-512) test cases 1, 2 and 6.
const Vector kVectors[] = {
    {"md5-1", kCCHmacAlgMD5, CC_MD5_DIGEST_LENGTH, kKey0b16, "Hi There",
     "9294727a3638bb1c13f48ef8158bfc9d"},
    {"md5-2", kCCHmacAlgMD5, CC_MD5_DIGEST_LENGTH, "Jefe", "what do ya want for nothing?",
     "750c783e6ab0b503eaa86e310a5db738"},
    {"sha1-1", kCCHmacAlgSHA1, CC_SHA1_DIGEST_LENGTH, kKey0b20, "Hi There",
     "b617318655057264e28bc0b6fb378c8ef146be00"},
    {"sha1-2", kCCHmacAlgSHA1, CC_SHA1_DIGEST_LENGTH, "Jefe", "what do ya want for nothing?",
     "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
    {"sha256-1", kCCHmacAlgSHA256, CC_SHA256_DIGEST_LENGTH, kKey0b20, "Hi There",
     "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
    {"sha256-2", kCCHmacAlgSHA256, CC_SHA256_DIGEST_LENGTH, "Jefe", "what do ya want for nothing?",
     "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
    {"sha256-6", kCCHmacAlgSHA256, CC_SHA256_DIGEST_LENGTH, kKeyAa131, kLongKeyData,
     "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
    {"sha256-empty-key-and-data", kCCHmacAlgSHA256, CC_SHA256_DIGEST_LENGTH, "", "",
     "b613679a0814d9ec772f95d778c35fc5ff1697c493715653c6c712144292c5ad"},
    {"sha512-1", kCCHmacAlgSHA512, CC_SHA512_DIGEST_LENGTH, kKey0b20, "Hi There",
     "87aa7cdea5ef619d4ff0b4241a1d6cb02379f4e2ce4ec2787ad0b30545e17cdedaa833b7d6b8a702038b274eae"
     "a3f4e4be9d914eeb61f1702e696c203a126854"},
    {"sha512-2", kCCHmacAlgSHA512, CC_SHA512_DIGEST_LENGTH, "Jefe", "what do ya want for nothing?",
     "164b7a7bfcf819e2e395fbe73b56e0a387bd64222e831fd610270cd7ea2505549758bf75c05a994a6d034f65f8"
     "f0e6fdcaeab1a34d4a6b4b636e070a38bce737"},
    {"sha512-6", kCCHmacAlgSHA512, CC_SHA512_DIGEST_LENGTH, kKeyAa131, kLongKeyData,
     "80b24263c7c1a3ebb71493c1dd7be8b49b46d1f41b4aeec1121b013783f8f3526b56d037e05f2598bd0fd2215d"
     "6a1e5295e64f73f63f0aec8b915a985d786598"},
};

TEST(CommonHMACTest, KnownAnswers) {
    for (const Vector& v : kVectors) {
        SCOPED_TRACE(v.name);
        unsigned char mac[CC_SHA512_DIGEST_LENGTH + 1];
        mac[v.length] = 0xA5;  // guard byte: nothing is written past the MAC
        // Empty strings are passed as null with length 0, so the case with empty key and data also
        // shows that null is accepted when there is nothing to read.
        CCHmac(v.algorithm, v.key.empty() ? nullptr : v.key.data(), v.key.size(),
               v.data.empty() ? nullptr : v.data.data(), v.data.size(), mac);
        EXPECT_EQ(hex(mac, v.length), v.expected);
        EXPECT_EQ(mac[v.length], 0xA5);
    }
}

TEST(CommonHMACTest, InvalidArgumentsWriteNothing) {
    unsigned char mac[CC_SHA512_DIGEST_LENGTH];
    // A copy of the fill pattern for the whole 64-byte buffer, so a partial write at either end
    // would show as well.
    const std::string untouched(sizeof mac, '\x5a');
    struct Case {
        const char* name;
        CCHmacAlgorithm algorithm;
        const void* key;
        size_t keyLength;
        const void* data;
        size_t dataLength;
    } cases[] = {
        {"null key with length", kCCHmacAlgSHA256, nullptr, 4, "data", 4},
        {"null data with length", kCCHmacAlgSHA256, "key", 3, nullptr, 4},
        {"unknown algorithm", static_cast<CCHmacAlgorithm>(99), "key", 3, "data", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Refilled for each case, so that a write in one case cannot make the next one fail.
        std::fill(std::begin(mac), std::end(mac), 0x5a);
        CCHmac(c.algorithm, c.key, c.keyLength, c.data, c.dataLength, mac);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(mac), sizeof mac), untouched);
    }
    // The other arguments are valid, so only the null output is on trial; returning at all is the
    // pass.
    CCHmac(kCCHmacAlgSHA256, "key", 3, "data", 4, nullptr);  // no crash
}

}  // namespace
