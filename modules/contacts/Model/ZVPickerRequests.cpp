/*
 * Maps the picker's replies from the server's JSON and reduces their id lists to plain strings
 * through textsOf().
 */
#include "modules/contacts/Model/ZVPickerRequests.h"

namespace {
std::vector<std::string> textsOf(const JsonValue& list) {
    std::vector<std::string> out;
    // A missing or differently shaped value gives an empty list, and elements that are not strings
    // are skipped.
    if (!list.is_array()) return out;
    for (const auto& v : list)
        if (v.is_string()) out.push_back(v.get<std::string>());
    return out;
}
}  // namespace

JsonValue ZVPickerGroupReply::keyMapperDictionary() const {
    // Adds to the inherited key map, so the base reply's fields are still mapped.
    return joinedKeyMap(RXJSONResponse::keyMapperDictionary(),
                        JsonValue{{"group_id", "d.group_id"}, {"not_allow", "d.not_allow"}});
}

std::vector<std::string> ZVPickerGroupReply::notAllowIds() const {
    return textsOf(not_allow);
}

JsonValue ZVPickerBanListReply::keyMapperDictionary() const {
    return joinedKeyMap(RXJSONResponse::keyMapperDictionary(), JsonValue{{"dataAr", "d"}});
}

std::vector<std::string> ZVPickerBanListReply::ids() const {
    // The list itself, or an object holding it under "ban_list".
    if (dataAr.is_object() && dataAr.contains("ban_list")) return textsOf(dataAr["ban_list"]);
    // Anything that is neither form ends as an empty list.
    return textsOf(dataAr);
}
