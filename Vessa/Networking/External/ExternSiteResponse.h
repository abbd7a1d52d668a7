#pragma once
// The partner platform's reply {"code", "msg", "data"}: the record every
// partner call maps into; callers read what they need from `data`.
#include "Core/Json.h"
#include "Vessa/Networking/Records/RXJSONModel.h"

class VSAExternSiteResponse : public RXJSONModel {
    PF_CLASS(VSAExternSiteResponse, RXJSONModel)
  public:
    RXText code;  // numbers arrive as text
    RXText msg;
    JsonValue data;  // null when absent
    PF_FIELDS(VSAExternSiteResponse, (code)(msg)(data))
};
