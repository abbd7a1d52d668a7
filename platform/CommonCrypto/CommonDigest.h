#pragma once
// Message digests with the platform's C names, computed by OpenSSL.
// One-shot calls write the digest into `md` and return it (nullptr when `md`
// is null, or when `data` is null with a non-zero length). The streaming
// contexts own their OpenSSL state: they may be copied (the copy continues
// independently) and moved, and free that state when destroyed.
#include <cstddef>
#include <cstdint>

using CC_LONG = uint32_t;

inline constexpr size_t CC_MD5_DIGEST_LENGTH = 16;
inline constexpr size_t CC_SHA1_DIGEST_LENGTH = 20;
inline constexpr size_t CC_SHA256_DIGEST_LENGTH = 32;
inline constexpr size_t CC_SHA512_DIGEST_LENGTH = 64;

unsigned char* CC_MD5(const void* data, size_t len, unsigned char* md);
unsigned char* CC_SHA1(const void* data, size_t len, unsigned char* md);
unsigned char* CC_SHA256(const void* data, size_t len, unsigned char* md);
unsigned char* CC_SHA512(const void* data, size_t len, unsigned char* md);

struct evp_md_ctx_st;

namespace platform::detail {

enum class DigestKind { MD5, SHA1, SHA256, SHA512 };

// The OpenSSL digest state behind one streaming context. Empty until init();
// final() empties it again.
class DigestContext {
  public:
    explicit DigestContext(DigestKind kind) : kind_(kind) {}
    ~DigestContext();
    DigestContext(const DigestContext& other);
    DigestContext& operator=(const DigestContext& other);
    DigestContext(DigestContext&& other) noexcept;
    DigestContext& operator=(DigestContext&& other) noexcept;

    int init();
    int update(const void* data, size_t len);
    int final(unsigned char* md);

  private:
    void reset();

    DigestKind kind_;
    evp_md_ctx_st* ctx_ = nullptr;
};

}  // namespace platform::detail

struct CC_MD5_CTX : platform::detail::DigestContext {
    CC_MD5_CTX() : DigestContext(platform::detail::DigestKind::MD5) {}
};
struct CC_SHA256_CTX : platform::detail::DigestContext {
    CC_SHA256_CTX() : DigestContext(platform::detail::DigestKind::SHA256) {}
};

// Each returns 1 on success and 0 on failure (null context, update or final
// before init, null data with a non-zero length, null output).
int CC_MD5_Init(CC_MD5_CTX* c);
int CC_MD5_Update(CC_MD5_CTX* c, const void* data, size_t len);
int CC_MD5_Final(unsigned char* md, CC_MD5_CTX* c);
int CC_SHA256_Init(CC_SHA256_CTX* c);
int CC_SHA256_Update(CC_SHA256_CTX* c, const void* data, size_t len);
int CC_SHA256_Final(unsigned char* md, CC_SHA256_CTX* c);
