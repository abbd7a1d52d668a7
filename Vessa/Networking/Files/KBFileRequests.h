#pragma once
// Requests of the file service. Put is a multipart upload (upload());
// set, del, sort and the credentials request send their parameter
// dictionary itself as the body (postNoD()). KBFileParams.h builds the
// parameters of each use.
#include "Vessa/Networking/Files/KBFileRecords.h"
#include "Vessa/Networking/Requests/RXRequestVariants.h"

// Uploads an image or voice clip. Its own headers are the multipart ones;
// they go with this upload only.
class KBPutImageReuqest : public RXJSONPostReuqest {
    RX_REQUEST(KBPutImageReuqest, RXJSONPostReuqest, "/api/file/v2/put", KBPutFileModel)
  public:
    JsonValue headers() const override {
        return JsonValue{{"Content-Type", "multipart/form-data"},
                         {"Content-Disposition", "form-data"}};
    }
};

// Copies a stored file to another owner and type.
class KBSetFileRequest : public RXJSONPostReuqest {
    RX_REQUEST(KBSetFileRequest, RXJSONPostReuqest, "/api/file/v2/set", KBSetFileKey)
};

// Deletes own stickers.
class KBDelFileRequest : public RXJSONPostReuqest {
    RX_REQUEST(KBDelFileRequest, RXJSONPostReuqest, "/api/file/v2/del", RXJSONResponse)
};

// Puts own stickers in a new order.
class KBSortFileRequest : public RXJSONPostReuqest {
    RX_REQUEST(KBSortFileRequest, RXJSONPostReuqest, "/api/file/v2/sort", RXJSONResponse)
};

// Asks for temporary upload credentials of the cloud video service, or the
// already stored video of the same hash.
class KBfileStsGet : public RXJSONPostReuqest {
    RX_REQUEST(KBfileStsGet, RXJSONPostReuqest, "/api/srvc/v1/fileStsGet", KBfileStsGetData)
};
