/*
 * Compares the text digests and HMACs with fixed vectors and pins down how they treat their input
 * bytes. Plain digests end at the first zero byte, while the HMACs take the full length. The hex
 * formatter and the strict UTF-8 decoder are covered with their edge inputs. The functions are
 * called directly, with no fixture and no state shared between tests.
 */
#include "Vessa/Path/VSADigest.h"

#include <gtest/gtest.h>

#include "Foundation/NSData.h"

namespace {

using namespace std::string_literals;

// The empty text is a case of its own: it has a regular digest and must not come back as an empty
// string.
TEST(VSADigestTest, PlainDigestsMatchKnownVectors) {
    struct Case {
        std::string text;
        const char *md5, *sha1, *sha256, *sha512;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e", "da39a3ee5e6b4b0d3255bfef95601890afd80709",
         "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855",
         "cf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce47d0d13c5d85f2b0ff8318d28"
         "77eec2f63b931bd47417a81a538327af927da3e"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72", "a9993e364706816aba3e25717850c26c9cd0d89d",
         "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad",
         "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a"
         "3feebbd454d4423643ce80e2a9ac94fa54ca49f"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(md5String(c.text), c.md5) << c.text;
        EXPECT_EQ(sha1String(c.text), c.sha1) << c.text;
        EXPECT_EQ(sha256String(c.text), c.sha256) << c.text;
        EXPECT_EQ(sha512String(c.text), c.sha512) << c.text;
    }
    // UTF-8 bytes of the text, as every digest of the system is taken.
    EXPECT_EQ(md5String("中文"), getMD5Data(NSData::fromString("中文")));
}

TEST(VSADigestTest, HmacsMatchKnownVectors) {
    // A widely published HMAC test pair. The text goes first and the key second; swapped, the
    // digests would not match.
    const std::string key = "Jefe", text = "what do ya want for nothing?";
    EXPECT_EQ(hmacSHA1StringWithKey(text, key), "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79");
    EXPECT_EQ(hmacSHA256StringWithKey(text, key),
              "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
    EXPECT_EQ(hmacSHA512StringWithKey(text, key),
              "164b7a7bfcf819e2e395fbe73b56e0a387bd64222e831fd610270cd7ea2505549758bf75c05a994a6d0"
              "34f65f8f0e6fdcaeab1a34d4a6b4b636e070a38bce737");
}

TEST(VSADigestTest, PlainDigestsStopAtAZeroByteWhileHmacsDoNot) {
    // The s suffix keeps all 7 bytes. Built from a plain literal, the string would already end
    // after "abc" and the test would prove nothing.
    const std::string withZero = "abc\0def"s;
    EXPECT_EQ(md5String(withZero), md5String("abc"));
    EXPECT_EQ(sha1String(withZero), sha1String("abc"));
    EXPECT_EQ(sha256String(withZero), sha256String("abc"));
    EXPECT_EQ(sha512String(withZero), sha512String("abc"));
    // Here 7 bytes are compared with 3 under the same key, so equal results would mean the tail
    // had been dropped.
    EXPECT_NE(hmacSHA256StringWithKey(withZero, "k"), hmacSHA256StringWithKey("abc", "k"));
    EXPECT_NE(hmacSHA1StringWithKey(withZero, "k"), hmacSHA1StringWithKey("abc", "k"));
}

TEST(VSADigestTest, BytesAsLowerCaseHex) {
    // 0x00 and 0x0a need their leading zero, or the digits would no longer line up two per byte;
    // 0xB7 must come out as "b7".
    const unsigned char bytes[] = {0x00, 0xff, 0x0a, 0xB7};
    EXPECT_EQ(stringFromBytes(bytes, sizeof bytes), "00ff0ab7");
    EXPECT_EQ(stringFromBytes(bytes, 0), "");
    // With a null pointer the length is ignored and nothing is read.
    EXPECT_EQ(stringFromBytes(nullptr, 3), "");
}

TEST(VSADigestTest, Utf8DecodingRefusesInvalidBytes) {
    // Valid input comes back byte for byte. Empty input is valid too and gives a present, empty
    // text, so callers can tell it from a refusal.
    struct Case {
        std::string bytes;
        bool valid;
    } cases[] = {
        {"", true},
        {"plain", true},
        {"中文 😀", true},
        {"\xC3\x28", false},          // a lead byte without its continuation
        {"\xC0\xAF", false},          // overlong "/"
        {"\xED\xA0\x80", false},      // a UTF-16 surrogate
        {"\xF4\x90\x80\x80", false},  // past U+10FFFF
        {"\xE4\xB8", false},          // cut short
        {"\xFF", false},
    };
    for (const auto& c : cases) {
        auto text = vsa_utf8String(NSData::fromString(c.bytes));
        // PrintToString escapes the invalid bytes, which keeps the failure message readable.
        EXPECT_EQ(text.has_value(), c.valid) << testing::PrintToString(c.bytes);
        // The EXPECT above does not stop the test, so `text` is tested as well before it is
        // dereferenced.
        if (c.valid && text) {
            EXPECT_EQ(*text, c.bytes);
        }
    }
}

}  // namespace
