#pragma once
// The password calls: whether the account has a password, the change, the
// partner-account identity check and the forced reset it unlocks. Every
// body is {"d": parameters}; the parameters carry digests only, never a
// password, and are never logged.
#include "Vessa/Networking/Records/RXJSONResponse.h"
#include "Vessa/Networking/Requests/RXRequestVariants.h"
#include "Vessa/Networking/Session/KBAccountGetModel.h"

// "pwd_status" "1" when the account has a password.
class ZVGetOldPwdSettingModel : public RXJSONResponse {
    PF_CLASS(ZVGetOldPwdSettingModel, RXJSONResponse)
  public:
    RXText pwd_status;
    RXText user_id;  // carried, not read
    PF_FIELDS(ZVGetOldPwdSettingModel, (pwd_status)(user_id))
};

// The account number and the one-time token of a passed identity check.
class ZVIdentityPwdModel : public RXJSONResponse {
    PF_CLASS(ZVIdentityPwdModel, RXJSONResponse)
  public:
    RXText zv_id;
    RXText v_token;  // a secret: never logged
    PF_FIELDS(ZVIdentityPwdModel, (zv_id)(v_token))
};

// Only "s" and "m" are read.
class ZVPwdUpdateModel : public KBAccountGetModel {
    PF_CLASS(ZVPwdUpdateModel, KBAccountGetModel)
};

class ZVPwdReseModel : public KBAccountGetModel {
    PF_CLASS(ZVPwdReseModel, KBAccountGetModel)
};

// Empty parameters.
class ZVGetOldPwdSettingReuqest : public RXJSONPostReuqest {
    RX_REQUEST(ZVGetOldPwdSettingReuqest, RXJSONPostReuqest, "/api/srvc/v1/passwordStatusGet",
               ZVGetOldPwdSettingModel)
};

// "pwd_new", "pwd_old" ("" when the account has no password yet).
class ZVPwdUpdateReuqest : public RXJSONPostReuqest {
    RX_REQUEST(ZVPwdUpdateReuqest, RXJSONPostReuqest, "/api/srvc/v1/pwdUpdate", ZVPwdUpdateModel)
};

// "username", "password", "random", "req_url".
class ZVIdentityPwdReuqest : public RXJSONPostReuqest {
    RX_REQUEST(ZVIdentityPwdReuqest, RXJSONPostReuqest, "/api/srvc/v1/platform/identity",
               ZVIdentityPwdModel)
};

// "pwd_new", "v_token".
class ZVPwdReseReuqest : public RXJSONPostReuqest {
    RX_REQUEST(ZVPwdReseReuqest, RXJSONPostReuqest, "/api/srvc/v1/platform/pwdResetForce",
               ZVPwdReseModel)
};
