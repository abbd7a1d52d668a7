/*
 * Computes the login digests by nesting and joining MD5 texts. The order of the joined parts and
 * the case mapping both change the result.
 */
#include "Vessa/Networking/Login/KBLoginDigest.h"

#include "Foundation/NSStringUtil.h"
#include "Vessa/Path/VSADigest.h"

std::string KBLoginDigest::hashForLoginKey(const std::string& key, const std::string& pwd,
                                           const std::string& zvid) {
    // The inner digest does not depend on the key, so a new key changes just the outer round.
    return md5String(md5String(uppercaseString(zvid) + pwd) + key);
}

std::string KBLoginDigest::pwdMD5(const std::string& pwd, const std::string& key) {
    return md5String(key + pwd);
}

std::string KBLoginDigest::accAcountPwdMd5(const std::string& account, const std::string& pwd) {
    // Case is folded for the account alone: "Ab" and "aB" give the same digest, but the password
    // stays case-sensitive.
    return md5String(lowercaseString(account) + md5String(pwd));
}
