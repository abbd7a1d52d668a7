#pragma once
// The own profile's update calls: accountUpdate (nickname, region, sex)
// and accountNoteUpdate (signature). Only "s" and "m" of the reply are
// read.
#include <optional>
#include <string>

#include "Vessa/Networking/Records/RXJSONResponse.h"
#include "Vessa/Networking/Requests/RXRequestVariants.h"

class ZVUpDataInforModel : public RXJSONResponse {
    PF_CLASS(ZVUpDataInforModel, RXJSONResponse)
};

// "user_name", "user_area", "user_sex": every sender sends the value it
// changes and the two it holds; an absent one is left out.
class ZVUpDataInforReuqest : public RXJSONPostReuqest {
    RX_REQUEST(ZVUpDataInforReuqest, RXJSONPostReuqest, "/api/srvc/v1/accountUpdate",
               ZVUpDataInforModel)
  public:
    static JsonValue parameters(const std::optional<std::string>& userName,
                                const std::optional<std::string>& userArea,
                                const std::optional<std::string>& userSex);
};

// "user_note": the new signature.
class ZVUpDataInforNoteReuqest : public RXJSONPostReuqest {
    RX_REQUEST(ZVUpDataInforNoteReuqest, RXJSONPostReuqest, "/api/srvc/v1/accountNoteUpdate",
               ZVUpDataInforModel)
};
