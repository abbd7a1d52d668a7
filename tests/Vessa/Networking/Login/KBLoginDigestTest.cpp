/*
 * Checks the login digests against MD5 values computed directly with OpenSSL, so that the order,
 * letter case and nesting of the hashed parts are all pinned down.
 */
#include <gtest/gtest.h>

#include <openssl/evp.h>

#include "Vessa/Networking/Login/KBLoginDigest.h"

namespace {

// MD5 straight from OpenSSL, as lower-case hex.
std::string md5(const std::string& text) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(text.data(), text.size(), out, &len, EVP_md5(), nullptr);
    static const char* hex = "0123456789abcdef";
    std::string s;
    // Each byte gives two digits, high half first, so 0x0f becomes "0f" and the 16 bytes of an MD5
    // become 32 characters.
    for (unsigned i = 0; i < len; ++i) {
        s += hex[out[i] >> 4];
        s += hex[out[i] & 15];
    }
    return s;
}

TEST(KBLoginDigestTest, LoginHashUpperCasesTheAccountAndAppendsKeyToHexText) {
    struct Case {
        std::string key, pwd, zvid, upperZvid;
    };
    // Upper-casing can lengthen the account, since ß becomes SS, and empty input must still give a
    // digest.
    const Case cases[] = {
        {"k-1", "secret", "ab12", "AB12"},
        {"K", "密码", "zv-straße", "ZV-STRASSE"},  // full Unicode mapping
        {"", "", "", ""},
    };
    for (const auto& c : cases) {
        const std::string got = KBLoginDigest::hashForLoginKey(c.key, c.pwd, c.zvid);
        EXPECT_EQ(got, md5(md5(c.upperZvid + c.pwd) + c.key)) << c.zvid;
        EXPECT_EQ(got.size(), 32u);
    }
    // Hashing the account without upper-casing it must give a different result.
    EXPECT_NE(KBLoginDigest::hashForLoginKey("k", "pw", "ab"), md5(md5("ab"
                                                                       "pw") +
                                                                   "k"));
}

TEST(KBLoginDigestTest, PwdMD5PutsTheKeyFirst) {
    EXPECT_EQ(KBLoginDigest::pwdMD5("pw", "800123"), md5("800123pw"));
    // Swapping the arguments changes the joined text from 800123pw to pw800123, so the digest must
    // differ.
    EXPECT_NE(KBLoginDigest::pwdMD5("pw", "800123"), KBLoginDigest::pwdMD5("800123", "pw"));
}

TEST(KBLoginDigestTest, PartnerDigestLowerCasesAccountAndHashesPassword) {
    // The password enters as its own hex digest, placed after the lower-cased account.
    EXPECT_EQ(KBLoginDigest::accAcountPwdMd5("Partner01", "pw"), md5("partner01" + md5("pw")));
    EXPECT_EQ(KBLoginDigest::accAcountPwdMd5("PARTNER01", "pw"),
              KBLoginDigest::accAcountPwdMd5("partner01", "pw"));
    EXPECT_EQ(KBLoginDigest::accAcountPwdMd5("ÄBC", "x"), md5("äbc" + md5("x")));
}

}  // namespace
