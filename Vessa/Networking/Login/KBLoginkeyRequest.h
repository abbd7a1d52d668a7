#pragma once
// The key step before a login: a GET of "/api/srvc/v1/loginkeyget?zvid=…"
// whose reply carries a one-time key ("d"."key") for the login digest.
#include "Vessa/Networking/Records/RXJSONResponse.h"
#include "Vessa/Networking/Requests/RXRequestVariants.h"

class KBLoginkeyModel : public RXJSONResponse {
    PF_CLASS(KBLoginkeyModel, RXJSONResponse)
  public:
    RXText key;  // the one-time login key
    PF_FIELDS(KBLoginkeyModel, (key))
};

class KBLoginkeyRequest : public RXJSONRequest {
    RX_REQUEST(KBLoginkeyRequest, RXJSONRequest, "/api/srvc/v1/loginkeyget", KBLoginkeyModel)
  public:
    RXText zvid;  // the account number typed in
    PF_FIELDS(KBLoginkeyRequest, (zvid))
};
