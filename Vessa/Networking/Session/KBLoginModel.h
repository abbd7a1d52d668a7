#pragma once
// The login reply; also made locally to carry a token to the session.
#include "Vessa/Networking/Records/RXJSONResponse.h"

class KBLoginModel : public RXJSONResponse {
    PF_CLASS(KBLoginModel, RXJSONResponse)
  public:
    RXText token;  // "d"."token"
    PF_FIELDS(KBLoginModel, (token))
};
