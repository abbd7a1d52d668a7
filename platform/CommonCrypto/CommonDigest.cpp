/*
 * Implements the CC_ digest functions on OpenSSL's EVP interface. The one-shot calls share a
 * helper that returns the output buffer, or null on failure. The streaming calls forward to a
 * context object that owns its EVP_MD_CTX and answers 1 or 0: init comes first, then updates, then
 * final. A null `ctx_` means not initialised or already finished, and update and final refuse to
 * work in that state.
 */
#include "CommonCrypto/CommonDigest.h"

#include <openssl/evp.h>

#include <utility>

namespace platform::detail {
namespace {

const EVP_MD* mdFor(DigestKind kind) {
    switch (kind) {
        case DigestKind::MD5:
            return EVP_md5();
        case DigestKind::SHA1:
            return EVP_sha1();
        case DigestKind::SHA256:
            return EVP_sha256();
        case DigestKind::SHA512:
            return EVP_sha512();
    }
    return nullptr;
}

unsigned char* oneShot(DigestKind kind, const void* data, size_t len, unsigned char* md) {
    // Null data is accepted only with length 0. `md` must have room for the full digest: 16 bytes
    // for MD5, 20 for SHA1, 32 for SHA256, 64 for SHA512.
    if (!md || (!data && len > 0)) return nullptr;
    static const unsigned char empty = 0;
    // Gives EVP a valid address for empty input; with length 0 the byte is not hashed.
    if (!data) data = &empty;
    if (EVP_Digest(data, len, md, nullptr, mdFor(kind), nullptr) != 1) return nullptr;
    return md;
}

}  // namespace

DigestContext::~DigestContext() {
    reset();
}

DigestContext::DigestContext(const DigestContext& other) : kind_(other.kind_) {
    if (!other.ctx_) return;
    ctx_ = EVP_MD_CTX_new();
    // Copies the running state, so a common prefix can be hashed once and continued in two ways.
    // If copying fails the new object is left uninitialised, and its update and final answer 0.
    if (ctx_ && EVP_MD_CTX_copy_ex(ctx_, other.ctx_) != 1) reset();
}

DigestContext& DigestContext::operator=(const DigestContext& other) {
    if (this != &other) {
        // The copy is made before the old context is released, and the move then hands it over
        // without a second duplication.
        DigestContext copy(other);
        *this = std::move(copy);
    }
    return *this;
}

// The source is left with null, so the EVP context has one owner and is freed once.
DigestContext::DigestContext(DigestContext&& other) noexcept
    : kind_(other.kind_), ctx_(std::exchange(other.ctx_, nullptr)) {}

DigestContext& DigestContext::operator=(DigestContext&& other) noexcept {
    if (this != &other) {
        reset();
        kind_ = other.kind_;
        ctx_ = std::exchange(other.ctx_, nullptr);
    }
    return *this;
}

void DigestContext::reset() {
    // Freeing null does nothing, so this may run repeatedly, as it does when the destructor
    // follows final.
    EVP_MD_CTX_free(ctx_);
    ctx_ = nullptr;
}

int DigestContext::init() {
    // An existing context is reused, so calling init in the middle of a digest drops the input so
    // far and starts again.
    if (!ctx_) ctx_ = EVP_MD_CTX_new();
    if (!ctx_ || EVP_DigestInit_ex(ctx_, mdFor(kind_), nullptr) != 1) {
        reset();
        return 0;
    }
    return 1;
}

int DigestContext::update(const void* data, size_t len) {
    if (!ctx_ || (!data && len > 0)) return 0;
    // An empty update succeeds without reaching OpenSSL, but only on an initialised context,
    // because that was checked above.
    if (len == 0) return 1;
    return EVP_DigestUpdate(ctx_, data, len) == 1 ? 1 : 0;
}

int DigestContext::final(unsigned char* md) {
    if (!ctx_ || !md) return 0;
    // The outcome is kept because the context is gone before it is returned. A second final
    // without a new init answers 0.
    const int ok = EVP_DigestFinal_ex(ctx_, md, nullptr);
    // A finished context must be initialised again before further use.
    reset();
    return ok == 1 ? 1 : 0;
}

}  // namespace platform::detail

using platform::detail::DigestKind;

unsigned char* CC_MD5(const void* data, size_t len, unsigned char* md) {
    return platform::detail::oneShot(DigestKind::MD5, data, len, md);
}
unsigned char* CC_SHA1(const void* data, size_t len, unsigned char* md) {
    return platform::detail::oneShot(DigestKind::SHA1, data, len, md);
}
unsigned char* CC_SHA256(const void* data, size_t len, unsigned char* md) {
    return platform::detail::oneShot(DigestKind::SHA256, data, len, md);
}
unsigned char* CC_SHA512(const void* data, size_t len, unsigned char* md) {
    return platform::detail::oneShot(DigestKind::SHA512, data, len, md);
}

int CC_MD5_Init(CC_MD5_CTX* c) {
    // A null context answers 0, just like a failed operation, here and in the streaming calls
    // below.
    return c ? c->init() : 0;
}
int CC_MD5_Update(CC_MD5_CTX* c, const void* data, size_t len) {
    return c ? c->update(data, len) : 0;
}
int CC_MD5_Final(unsigned char* md, CC_MD5_CTX* c) {
    return c ? c->final(md) : 0;
}
int CC_SHA256_Init(CC_SHA256_CTX* c) {
    return c ? c->init() : 0;
}
int CC_SHA256_Update(CC_SHA256_CTX* c, const void* data, size_t len) {
    return c ? c->update(data, len) : 0;
}
int CC_SHA256_Final(unsigned char* md, CC_SHA256_CTX* c) {
    return c ? c->final(md) : 0;
}
