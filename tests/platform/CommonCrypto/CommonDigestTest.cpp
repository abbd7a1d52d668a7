/*
 * Checks the CommonCrypto digest functions against published values and against each other. A
 * table of known answers drives the one-shot calls, which take the whole input at once and return
 * the output pointer. The streaming calls, tested for MD5 and SHA-256, need Init, then Update for
 * each piece, then Final, and answer 1 or 0. Their results are compared with the one-shot digests
 * or with published ones, and the last test covers what a context does when it is copied, moved or
 * finished.
 */
#include "CommonCrypto/CommonDigest.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "Testing/Harness.h"

namespace {

// Writes two lowercase digits a byte, high half first, so 0xd4 becomes "d4". The expected strings
// are compared as text and must therefore be lowercase too.
std::string hex(const unsigned char* bytes, size_t n) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

using OneShot = unsigned char* (*)(const void*, size_t, unsigned char*);

// The length is that of the digest in bytes, not of the input; the input's own size comes from the
// string.
struct Vector {
    const char* name;
    OneShot fn;
    size_t length;
    std::string input;
    const char* expected;
};

// These 56 bytes are 448 bits. Padding adds at least one byte and an 8-byte length, and 56 + 1 + 8
// = 65 no longer fits a 64-byte block, so SHA-1 and SHA-256 must pad into a second one.
const std::string k448 = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
// The same edge for SHA-512: 112 bytes, one padding byte and a 16-byte length make 129, one more
// than its 128-byte block.
const std::string k896 =
    "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmn"
    "opqrsmnopqrstnopqrstu";

// RFC 1321 appendix A.5 and the FIPS 180 examples.
const Vector kVectors[] = {
    {"md5-empty", CC_MD5, CC_MD5_DIGEST_LENGTH, "", "d41d8cd98f00b204e9800998ecf8427e"},
    {"md5-a", CC_MD5, CC_MD5_DIGEST_LENGTH, "a", "0cc175b9c0f1b6a831c399e269772661"},
    {"md5-abc", CC_MD5, CC_MD5_DIGEST_LENGTH, "abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"md5-message", CC_MD5, CC_MD5_DIGEST_LENGTH, "message digest",
     "f96b697d7cb7938d525a2f31aaf161d0"},
    {"md5-alphabet", CC_MD5, CC_MD5_DIGEST_LENGTH, "abcdefghijklmnopqrstuvwxyz",
     "c3fcd3d76192e4007dfb496cca67e13b"},
    {"md5-alnum", CC_MD5, CC_MD5_DIGEST_LENGTH,
     "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
     "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"md5-digits", CC_MD5, CC_MD5_DIGEST_LENGTH,
     "12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57edf4a22be3c955ac49da2e2107b67a"},
    {"sha1-empty", CC_SHA1, CC_SHA1_DIGEST_LENGTH, "", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
    {"sha1-abc", CC_SHA1, CC_SHA1_DIGEST_LENGTH, "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
    {"sha1-448", CC_SHA1, CC_SHA1_DIGEST_LENGTH, k448, "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
    {"sha256-empty", CC_SHA256, CC_SHA256_DIGEST_LENGTH, "",
     "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {"sha256-abc", CC_SHA256, CC_SHA256_DIGEST_LENGTH, "abc",
     "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {"sha256-448", CC_SHA256, CC_SHA256_DIGEST_LENGTH, k448,
     "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    {"sha512-empty", CC_SHA512, CC_SHA512_DIGEST_LENGTH, "",
     "cf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce47d0d13c5d85f2b0ff8318d2877e"
     "ec2f63b931bd47417a81a538327af927da3e"},
    {"sha512-abc", CC_SHA512, CC_SHA512_DIGEST_LENGTH, "abc",
     "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3fe"
     "ebbd454d4423643ce80e2a9ac94fa54ca49f"},
    {"sha512-896", CC_SHA512, CC_SHA512_DIGEST_LENGTH, k896,
     "8e959b75dae313da8cf4f72814fc143f8f7779c6eb9f7fa17299aeadb6889018501d289e4900f7e4331b99dec4b5"
     "433ac7d329eeb6dd26545e96e55b874be909"},
};

TEST(CommonDigestTest, OneShotKnownAnswers) {
    for (const Vector& v : kVectors) {
        SCOPED_TRACE(v.name);
        // Sized for the longest digest plus the guard, which sits right behind the digest under
        // test: index 16 for MD5, 64 for SHA-512.
        unsigned char md[CC_SHA512_DIGEST_LENGTH + 1];
        md[v.length] = 0xA5;  // guard byte: nothing is written past the digest
        ASSERT_EQ(v.fn(v.input.data(), v.input.size(), md), md);
        EXPECT_EQ(hex(md, v.length), v.expected);
        EXPECT_EQ(md[v.length], 0xA5);
    }
}

TEST(CommonDigestTest, NullArgumentsAreRefusedOrTreatedAsEmpty) {
    unsigned char md[CC_SHA256_DIGEST_LENGTH];
    // No bytes: the digest of empty input.
    ASSERT_EQ(CC_SHA256(nullptr, 0, md), md);
    EXPECT_EQ(hex(md, sizeof md),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    // A null input is accepted only with length 0. With a length of 3 the call must answer null
    // instead of the output pointer, which is how a caller learns of the refusal.
    EXPECT_EQ(CC_SHA256(nullptr, 3, md), nullptr);
    EXPECT_EQ(CC_MD5("abc", 3, nullptr), nullptr);

    // Left without Init on purpose: a freshly constructed context has to be recognisable as not
    // started, so that Update and Final answer 0.
    CC_MD5_CTX ctx;
    EXPECT_EQ(CC_MD5_Update(&ctx, "abc", 3), 0) << "update before init";
    EXPECT_EQ(CC_MD5_Final(md, &ctx), 0) << "final before init";
    EXPECT_EQ(CC_MD5_Init(nullptr), 0);
    EXPECT_EQ(CC_SHA256_Update(nullptr, "abc", 3), 0);
}

// A deterministic buffer with every byte value and no short period.
std::vector<unsigned char> sampleBytes(size_t n) {
    std::vector<unsigned char> bytes(n);
    // A xorshift generator: the seed must not be zero, because shifting and xoring zero gives zero
    // for ever. The fixed seed gives the same bytes on every run.
    uint32_t x = 2463534242u;
    for (auto& b : bytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<unsigned char>(x);
    }
    return bytes;
}

// Digests the bytes piece by piece and returns the hex text. Ctx has to be named by the caller
// since no argument reveals it. The chunk must be above zero, or the loop would never advance.
template <class Ctx, class Init, class Update, class Final>
std::string streamed(const std::vector<unsigned char>& bytes, size_t chunk, Init init,
                     Update update, Final final, size_t digestLength) {
    Ctx ctx;
    EXPECT_EQ(init(&ctx), 1);
    for (size_t at = 0; at < bytes.size(); at += chunk) {
        // The last piece may be short: 100,003 bytes in chunks of 64 make 1,562 full chunks and
        // one of 35.
        EXPECT_EQ(update(&ctx, bytes.data() + at, std::min(chunk, bytes.size() - at)), 1);
    }
    unsigned char md[CC_SHA512_DIGEST_LENGTH];
    EXPECT_EQ(final(md, &ctx), 1);
    return hex(md, digestLength);
}

TEST(CommonDigestTest, StreamingEqualsOneShotAcrossChunkSizes) {
    const auto bytes = sampleBytes(100'003);
    unsigned char md5[CC_MD5_DIGEST_LENGTH];
    unsigned char sha[CC_SHA256_DIGEST_LENGTH];
    CC_MD5(bytes.data(), bytes.size(), md5);
    CC_SHA256(bytes.data(), bytes.size(), sha);
    // MD5 and SHA-256 both work on 64-byte blocks, so 63, 64 and 65 end a piece just before, on
    // and just after a block boundary. The last size passes everything in a single update.
    for (size_t chunk :
         {size_t{1}, size_t{7}, size_t{63}, size_t{64}, size_t{65}, size_t{8192}, bytes.size()}) {
        SCOPED_TRACE("chunk " + std::to_string(chunk));
        EXPECT_EQ((streamed<CC_MD5_CTX>(bytes, chunk, CC_MD5_Init, CC_MD5_Update, CC_MD5_Final,
                                        CC_MD5_DIGEST_LENGTH)),
                  hex(md5, sizeof md5));
        EXPECT_EQ((streamed<CC_SHA256_CTX>(bytes, chunk, CC_SHA256_Init, CC_SHA256_Update,
                                           CC_SHA256_Final, CC_SHA256_DIGEST_LENGTH)),
                  hex(sha, sizeof sha));
    }
}

// The way the system digests a file: read 8192 bytes at a time into a
// streaming context. One million "a" is the FIPS 180 long-message example.
TEST(CommonDigestTest, FileReadIn8192ByteChunks) {
    platform::testing::Harness harness;
    const std::string path = harness.home() + "/million-a.bin";
    {
        // The inner scope closes the stream, so the whole file is written out before it is opened
        // for reading.
        std::ofstream out(path, std::ios::binary);
        out << std::string(1'000'000, 'a');
    }
    CC_MD5_CTX md5;
    CC_SHA256_CTX sha;
    ASSERT_EQ(CC_MD5_Init(&md5), 1);
    ASSERT_EQ(CC_SHA256_Init(&sha), 1);
    std::ifstream in(path, std::ios::binary);
    std::vector<char> buffer(8192);
    size_t total = 0;
    // 1,000,000 bytes are 122 full reads and one of 576. That short read puts the stream in a
    // failed state and ends the loop, but its bytes still count, so the digests are fed before the
    // condition is tested again.
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        const size_t got = static_cast<size_t>(in.gcount());
        total += got;
        ASSERT_EQ(CC_MD5_Update(&md5, buffer.data(), got), 1);
        ASSERT_EQ(CC_SHA256_Update(&sha, buffer.data(), got), 1);
    }
    ASSERT_EQ(total, 1'000'000u);
    // Serves both digests in turn: MD5 fills the first 16 of the 32 bytes and is checked before
    // SHA-256 overwrites them.
    unsigned char out[CC_SHA256_DIGEST_LENGTH];
    ASSERT_EQ(CC_MD5_Final(out, &md5), 1);
    EXPECT_EQ(hex(out, CC_MD5_DIGEST_LENGTH), "7707d6ae4e027c70eea2a935c2296f21");
    ASSERT_EQ(CC_SHA256_Final(out, &sha), 1);
    EXPECT_EQ(hex(out, CC_SHA256_DIGEST_LENGTH),
              "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

// Contexts own their OpenSSL state: a copy continues on its own, a moved-from
// context is unusable, and a finished context needs a new init.
TEST(CommonDigestTest, ContextCopyMoveAndReuse) {
    unsigned char a[CC_MD5_DIGEST_LENGTH], b[CC_MD5_DIGEST_LENGTH];
    CC_MD5_CTX ctx;
    ASSERT_EQ(CC_MD5_Init(&ctx), 1);
    ASSERT_EQ(CC_MD5_Update(&ctx, "message ", 8), 1);
    // Both contexts have taken in "message " here. One goes on to "message digest", the other to
    // "message abc"; if they shared state, the alternating updates would spoil both results.
    CC_MD5_CTX copy = ctx;
    ASSERT_EQ(CC_MD5_Update(&ctx, "digest", 6), 1);
    ASSERT_EQ(CC_MD5_Update(&copy, "abc", 3), 1);
    ASSERT_EQ(CC_MD5_Final(a, &ctx), 1);
    ASSERT_EQ(CC_MD5_Final(b, &copy), 1);
    EXPECT_EQ(hex(a, sizeof a), "f96b697d7cb7938d525a2f31aaf161d0");
    // The first result has been checked by now, so its buffer is reused for the one-shot digest
    // the copy must match.
    CC_MD5(std::string("message abc").data(), 11, a);
    EXPECT_EQ(hex(b, sizeof b), hex(a, sizeof a));

    EXPECT_EQ(CC_MD5_Update(&ctx, "x", 1), 0) << "finished context needs init";
    ASSERT_EQ(CC_MD5_Init(&ctx), 1);
    ASSERT_EQ(CC_MD5_Update(&ctx, "abc", 3), 1);
    CC_MD5_CTX moved = std::move(ctx);
    // The moved-from context must refuse without disturbing the one that took over its state,
    // which still yields the digest of "abc" below.
    EXPECT_EQ(CC_MD5_Final(a, &ctx), 0) << "moved-from context";
    ASSERT_EQ(CC_MD5_Final(a, &moved), 1);
    EXPECT_EQ(hex(a, sizeof a), "900150983cd24fb0d6963f7d28e17f72");
}

}  // namespace
