/*
 * Signs the method, object key and expiration with HMAC-SHA1 and returns the result as lowercase
 * hex.
 */
#include "Kits/VODUpload/VodSignature.h"

#include <cstdint>

#include "CommonCrypto/CommonDigest.h"
#include "CommonCrypto/CommonHMAC.h"

namespace kits {

std::string vodSignature(const std::string& accessKeySecret, const std::string& objectKey,
                         const std::string& expiration) {
    const std::string data = "PUT\n" + objectKey + "\n" + expiration;
    uint8_t mac[CC_SHA1_DIGEST_LENGTH] = {};
    CCHmac(kCCHmacAlgSHA1, accessKeySecret.data(), accessKeySecret.size(), data.data(), data.size(),
           mac);
    static const char* digits = "0123456789abcdef";
    std::string hex;
    // High half first: byte 0xa7 becomes "a7", so the 20 bytes give 40 characters.
    for (uint8_t b : mac) {
        hex += digits[b >> 4];
        hex += digits[b & 15];
    }
    return hex;
}

}  // namespace kits
