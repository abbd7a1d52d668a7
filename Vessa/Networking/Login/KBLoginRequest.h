#pragma once
// The own-account login: a JSON POST whose parameters (KBLoginParams) travel
// inside {"d": …}. The reply's token reaches the session only when the
// reply's status is "1". The digests of the login and password screens are
// class operations here (see KBLoginDigest); their results stand in for
// passwords and are never logged.
#include <string>

#include "Vessa/Networking/Login/KBLoginDigest.h"
#include "Vessa/Networking/Login/KBLoginParams.h"
#include "Vessa/Networking/Requests/RXRequestVariants.h"
#include "Vessa/Networking/Session/KBLoginModel.h"

class KBLoginRequest : public RXJSONPostReuqest {
    RX_REQUEST(KBLoginRequest, RXJSONPostReuqest, KBLoginPath, KBLoginModel)
  public:
    static std::string hashForLoginKey(const std::string& key, const std::string& pwd,
                                       const std::string& zvid) {
        return KBLoginDigest::hashForLoginKey(key, pwd, zvid);
    }
    static std::string pwdMD5(const std::string& pwd, const std::string& key) {
        return KBLoginDigest::pwdMD5(pwd, key);
    }
    static std::string accAcountPwdMd5(const std::string& account, const std::string& pwd) {
        return KBLoginDigest::accAcountPwdMd5(account, pwd);
    }
};
