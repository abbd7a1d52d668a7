#include "CommonCrypto/CommonHMAC.h"

#include <openssl/hmac.h>

#include <climits>

void CCHmac(CCHmacAlgorithm algorithm, const void* key, size_t keyLength, const void* data,
            size_t dataLength, void* macOut) {
    if (!macOut || (!key && keyLength > 0) || (!data && dataLength > 0)) return;
    const EVP_MD* md = nullptr;
    switch (algorithm) {
        case kCCHmacAlgSHA1:
            md = EVP_sha1();
            break;
        case kCCHmacAlgMD5:
            md = EVP_md5();
            break;
        case kCCHmacAlgSHA256:
            md = EVP_sha256();
            break;
        case kCCHmacAlgSHA512:
            md = EVP_sha512();
            break;
    }
    if (!md || keyLength > INT_MAX) return;
    // OpenSSL refuses a null key even when its length is zero; an empty key
    // is a valid HMAC key, so hand it a real (empty) buffer.
    static const unsigned char empty = 0;
    if (!key) key = &empty;
    if (!data) data = &empty;
    unsigned int outLength = 0;
    HMAC(md, key, static_cast<int>(keyLength), static_cast<const unsigned char*>(data), dataLength,
         static_cast<unsigned char*>(macOut), &outLength);
}
