#pragma once
// The partner platform's calls of the client. Each names its path and its
// reply record; the calling screen builds the parameters.
#include "Vessa/Networking/External/ExternSiteResponse.h"
#include "Vessa/Networking/External/VSAExternSitePostRequest.h"

// The partner-account login's reply, of both steps: the partner envelope,
// read from the top level ("data" holds the partner token after step 1, the
// session's reply after step 2).
class ZVAccountLoginReuqestModel : public VSAExternSiteResponse {
    PF_CLASS(ZVAccountLoginReuqestModel, VSAExternSiteResponse)
};

// Partner-account login, step 1.
class ZVAccountLoginReuqest : public VSAExternSitePostRequest {
    RX_REQUEST(ZVAccountLoginReuqest, VSAExternSitePostRequest, "/v1/users/login",
               ZVAccountLoginReuqestModel)
};

class KBOpenRedEnvelope : public VSAExternSitePostRequest {
    RX_REQUEST(KBOpenRedEnvelope, VSAExternSitePostRequest, "/api/v1/transfer/openRedEnvelope",
               VSAExternSiteResponse)
};

class KBOpenPersonaRedEnvelope : public VSAExternSitePostRequest {
    RX_REQUEST(KBOpenPersonaRedEnvelope, VSAExternSitePostRequest,
               "/api/v1/transfer/openPersonaRedEnvelope", VSAExternSiteResponse)
};

class KBSnatchRedEnvelope : public VSAExternSitePostRequest {
    RX_REQUEST(KBSnatchRedEnvelope, VSAExternSitePostRequest, "/api/v1/transfer/snatchRedEnvelope",
               VSAExternSiteResponse)
};

class KBQueryUpdateTransfere : public VSAExternSitePostRequest {
    RX_REQUEST(KBQueryUpdateTransfere, VSAExternSitePostRequest, "/api/v1/transfer/updateTransfer",
               VSAExternSiteResponse)
};

// Following a bet. The path has no leading "/"; the host join adds one.
class ZVAppletsWebShareReuqest : public VSAExternSitePostRequest {
    RX_REQUEST(ZVAppletsWebShareReuqest, VSAExternSitePostRequest, "api/v1/betting/addBetting",
               VSAExternSiteResponse)
};
