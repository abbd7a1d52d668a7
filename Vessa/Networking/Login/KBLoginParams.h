#pragma once
// The parameters of the own-account login ("d" of the login request), and
// the login path. The reply record is KBLoginModel.
#include "Vessa/Networking/Records/RXJSONModel.h"

inline constexpr const char* KBLoginPath = "/api/srvc/v2/login";

class KBLoginParams : public RXJSONModel {
    PF_CLASS(KBLoginParams, RXJSONModel)
  public:
    RXText zvid;   // the account number typed in
    RXText key;    // the one-time key of the preceding key request
    RXText hash;   // KBLoginDigest::hashForLoginKey
    RXText scene;  // "nc_login_h5", after a slider check only
    RXText sig;    // slider check results, after a slider check only
    RXText sessionId;
    RXText token;
    PF_FIELDS(KBLoginParams, (zvid)(key)(hash)(scene)(sig)(sessionId)(token))
};
