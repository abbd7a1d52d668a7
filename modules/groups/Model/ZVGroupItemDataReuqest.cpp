/*
 * Reads the members from inside the reply's "d" object, keeping the inherited envelope keys.
 */
#include "modules/groups/Model/ZVGroupItemDataReuqest.h"

JsonValue ZVGroupItemDataModel::keyMapperDictionary() const {
    return joinedKeyMap(RXJSONResponse::keyMapperDictionary(),
                        JsonValue{{"group_members", "d.group_members"}});
}
