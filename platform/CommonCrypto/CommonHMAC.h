#pragma once
// Keyed-hash message authentication with the platform's C names, computed by
// OpenSSL. The MAC is as long as the algorithm's digest
// (CC_<ALG>_DIGEST_LENGTH from CommonDigest.h).
#include <cstddef>
#include <cstdint>

enum CCHmacAlgorithm : uint32_t {
    kCCHmacAlgSHA1 = 0,
    kCCHmacAlgMD5 = 1,
    kCCHmacAlgSHA256 = 2,
    kCCHmacAlgSHA512 = 4,
};

// Writes the MAC of `data` under `key` to `macOut`. Does nothing when
// `macOut` is null, when a non-empty key or data has a null pointer, or for
// an algorithm outside the list above (and for keys past INT_MAX bytes).
void CCHmac(CCHmacAlgorithm algorithm, const void* key, size_t keyLength, const void* data,
            size_t dataLength, void* macOut);
