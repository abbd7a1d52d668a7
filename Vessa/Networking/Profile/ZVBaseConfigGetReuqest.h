#pragma once
// Fetches the server's limits on lists and batch operations; sent with
// post() and no parameters, so the body is {"d": {}}.
#include "Vessa/Networking/Config/ZVBaseConfigGModel.h"
#include "Vessa/Networking/Requests/RXRequestVariants.h"

class ZVBaseConfigGetReuqest : public RXJSONPostReuqest {
    RX_REQUEST(ZVBaseConfigGetReuqest, RXJSONPostReuqest, "/api/app/v1/config", ZVBaseConfigGModel)
};
