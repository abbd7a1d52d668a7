#pragma once
// The account calls the login screen makes beyond the HTTP layer's own:
// the partner login's second step and the sign-out.
#include <string>

#include "Vessa/Networking/External/ExternSiteRequests.h"
#include "Vessa/Networking/Records/RXJSONResponse.h"
#include "Vessa/Networking/Requests/RXRequestVariants.h"

// GET "v1/users/vantrelLogin": trades the partner token of the first step,
// sent once as "X-Token", for a session token (in "data"."d"."token"). The
// token is handed over in memory and never stored.
class ZVAccountLoginsReuqest : public RXJSONRequest {
    RX_REQUEST(ZVAccountLoginsReuqest, RXJSONRequest, "v1/users/vantrelLogin",
               ZVAccountLoginReuqestModel)
  public:
    std::string xToken;
    JsonValue headers() const override;
};

// POST "/api/srvc/v1/userLogout" with {"token": the cached token}.
class ZVUserLogoutReuqest : public RXJSONPostReuqest {
    RX_REQUEST(ZVUserLogoutReuqest, RXJSONPostReuqest, "/api/srvc/v1/userLogout", RXJSONResponse)
};
