#pragma once
// The key step before a login: a GET of "/api/srvc/v1/loginkeyget?zvid=…"
// whose reply carries a one-time key ("d"."key") for the login digest.
#include "Vessa/Networking/Records/RXJSONResponse.h"
#include "Vessa/Networking/Requests/RXRequestVariants.h"

class KBLoginKeyModel : public RXJSONResponse {
    PF_CLASS(KBLoginKeyModel, RXJSONResponse)
  public:
    RXText key;  // the one-time login key
    PF_FIELDS(KBLoginKeyModel, (key))
};

class KBLoginKeyGetRequest : public RXJSONRequest {
    RX_REQUEST(KBLoginKeyGetRequest, RXJSONRequest, "/api/srvc/v1/loginkeyget", KBLoginKeyModel)
  public:
    RXText zvid;  // the account number typed in
    PF_FIELDS(KBLoginKeyGetRequest, (zvid))
};
