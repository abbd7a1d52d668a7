#pragma once
// The partner platform's calls of the client. Each names its path and its
// reply record; the calling screen builds the parameters.
#include "Vessa/Networking/External/ExternSiteResponse.h"
#include "Vessa/Networking/External/VSAExternSitePostRequest.h"

// Partner-account login.
class ZVAccountLoginReuqest : public VSAExternSitePostRequest {
    RX_REQUEST(ZVAccountLoginReuqest, VSAExternSitePostRequest, "/v1/users/login",
               VSAExternSiteResponse)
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
