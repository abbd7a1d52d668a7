#pragma once
// The password digests of the login and password screens: lower-case
// hexadecimal MD5 (32 characters) over UTF-8 text. Case mappings are the
// full Unicode ones in the root locale, whatever the device language.
// The results stand in for passwords: never log them.
#include <string>

struct KBLoginDigest {
    // md5( md5( upper(zvid) + pwd ) + key ): the inner digest as hex text.
    static std::string hashForLoginKey(const std::string& key, const std::string& pwd,
                                       const std::string& zvid);
    // md5( key + pwd ): the key first, although it is the second argument.
    static std::string pwdMD5(const std::string& pwd, const std::string& key);
    // md5( lower(account) + md5(pwd) ).
    static std::string accAcountPwdMd5(const std::string& account, const std::string& pwd);
};
