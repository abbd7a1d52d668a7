#pragma once
// The base of every reply in the service's envelope {"s","m","r","t","d"}:
// the four envelope fields come from the top level, every other field from
// inside "d" ("d.<name>") unless the class's key map names another key.
#include "Vessa/Networking/Records/RXJSONModel.h"

class RXJSONResponse : public RXJSONModel {
    PF_CLASS(RXJSONResponse, RXJSONModel)
  public:
    RXText s;  // "1" success, "-3" token replaced, anything else a refusal
    RXText m;  // message for the user
    RXText r;
    RXText t;  // server time of incremental synchronisations
    PF_FIELDS(RXJSONResponse, (s)(m)(r)(t))

  public:
    JsonValue keyMapperDictionary() const override;
    std::string keyForProperty(const std::string& name) const override;
    // "s" and "m" are required; "r", "t" and the payload fields optional.
    bool propertyIsOptional(const std::string& name) const override;
    // Payload fields live under "d.<name>" while this is true.
    virtual bool contentInDataField() const { return true; }
    // Warns when a subclass replaced the envelope's map instead of joining it.
    void validateKeyMapper() const override;
};
