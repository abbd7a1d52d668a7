/*
 * Extends the inherited key map so that `data` is filled from "d".
 */
#include "Vessa/Networking/Files/KBFileRecords.h"

JsonValue KBfileStsGetData::keyMapperDictionary() const {
    return joinedKeyMap(RXJSONResponse::keyMapperDictionary(), JsonValue{{"data", "d"}});
}
