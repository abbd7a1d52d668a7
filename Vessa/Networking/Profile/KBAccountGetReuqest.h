#pragma once
// Fetches the user's own profile; sent with post() and no parameters, so
// the body is {"d": {}}.
#include "Vessa/Networking/Requests/RXRequestVariants.h"
#include "Vessa/Networking/Session/KBAccountGetModel.h"

class KBAccountGetReuqest : public RXJSONPostReuqest {
    RX_REQUEST(KBAccountGetReuqest, RXJSONPostReuqest, "/api/srvc/v1/accountGet", KBAccountGetModel)
};
