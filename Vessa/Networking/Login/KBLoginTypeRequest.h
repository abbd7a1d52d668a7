#pragma once
// Asks the service for the partner platform's name, which the login screen
// shows on its mode label ("用%@账号登录"). The screen uses the built-in name
// and sends no request today; the call is kept ready for a service that
// names its own tenant. Open: it needs no session.
#include "Vessa/Networking/Records/RXJSONResponse.h"
#include "Vessa/Networking/Requests/RXRequestVariants.h"

class KBLoginTypeModel : public RXJSONResponse {
    PF_CLASS(KBLoginTypeModel, RXJSONResponse)
  public:
    RXText tenantName;  // "d"."tenantName"
    PF_FIELDS(KBLoginTypeModel, (tenantName))
};

// POST "/api/srvc/v1/platform/getOpName" with no parameters of its own.
class KBLoginTypeRequest : public RXJSONPostReuqest {
    RX_REQUEST(KBLoginTypeRequest, RXJSONPostReuqest, "/api/srvc/v1/platform/getOpName",
               KBLoginTypeModel)
};
