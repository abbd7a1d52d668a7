#pragma once
// The applets tab's two calls: the tenant configuration (a GET whose body
// the screen parses itself) and the applet login, which answers the applet
// token as "Token" in "d".
#include "Vessa/Networking/Records/RXJSONResponse.h"
#include "Vessa/Networking/Requests/RXRequestVariants.h"

class ZVAppletsRootListModel : public RXJSONResponse {
    PF_CLASS(ZVAppletsRootListModel, RXJSONResponse)
  public:
    RXText code;
    RXText logoPc;
    RXText msg;
    PF_FIELDS(ZVAppletsRootListModel, (code)(logoPc)(msg))
};

// A plain GET: its completion gets the body as text.
class ZVAppletsRootListReuqest : public RXGetRequest {
    RX_REQUEST(ZVAppletsRootListReuqest, RXGetRequest, "/v1/management/tenant/getTenantConfig",
               ZVAppletsRootListModel)
};

class ZVAppletsWebLoadModel : public RXJSONResponse {
    PF_CLASS(ZVAppletsWebLoadModel, RXJSONResponse)
  public:
    RXText Token;
    PF_FIELDS(ZVAppletsWebLoadModel, (Token))
};

// {"zvid", "domain", "sourceid": "2"}.
class ZVAppletsWebLoadReuqest : public RXJSONPostReuqest {
    RX_REQUEST(ZVAppletsWebLoadReuqest, RXJSONPostReuqest, "/api/srvc/v1/thirdLogin",
               ZVAppletsWebLoadModel)
};
