#pragma once
// The tag calls of the service. Bodies travel in the envelope's "d"
// (post(params, completion)); zvtags:: builds them:
//   tagListGet      {"time": ""} (always the whole list)
//   tagCreate       {"tag_name", "target_ids"}
//   tagUpdate       {"tag_name", "add_target_ids", "tag_id", "sub_target_ids"}
//   tagDelete       {"tag_id"}
//   friendTagUpdate {"new_tag_name": "", "add_tag_ids", "target_id", "sub_tag_ids"}
#include "Vessa/Networking/Requests/RXRequestVariants.h"
#include "modules/contacts/Model/ZVTagRecords.h"

class ZVTagListDataReuqest : public RXJSONPostReuqest {
    RX_REQUEST(ZVTagListDataReuqest, RXJSONPostReuqest, "/api/srvc/v1/tagListGet",
               ZVTagListDataModel)
};

class ZVTagCreateReuqest : public RXJSONPostReuqest {
    RX_REQUEST(ZVTagCreateReuqest, RXJSONPostReuqest, "/api/srvc/v1/tagCreate",
               ZVDeteleTagBaseModel)
};

class ZVTagUpdateReuqest : public RXJSONPostReuqest {
    RX_REQUEST(ZVTagUpdateReuqest, RXJSONPostReuqest, "/api/srvc/v1/tagUpdate",
               ZVDeteleTagBaseModel)
};

// Names the same path as ZVTagUpdateReuqest; nothing sends it.
class ZVTagMarkEditReuqest : public RXJSONPostReuqest {
    RX_REQUEST(ZVTagMarkEditReuqest, RXJSONPostReuqest, "/api/srvc/v1/tagUpdate",
               ZVDeteleTagBaseModel)
};

class ZVDeteleTagReuqest : public RXJSONPostReuqest {
    RX_REQUEST(ZVDeteleTagReuqest, RXJSONPostReuqest, "/api/srvc/v1/tagDelete",
               ZVDeteleTagBaseModel)
};

class ZVUpuserTagReuqest : public RXJSONPostReuqest {
    RX_REQUEST(ZVUpuserTagReuqest, RXJSONPostReuqest, "/api/srvc/v1/friendTagUpdate",
               ZVDeteleTagBaseModel)
};
