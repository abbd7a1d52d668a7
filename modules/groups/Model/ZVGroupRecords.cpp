/*
 * Tells the group replies where their fields lie and builds the body of a privacy change. Most
 * replies nest named fields inside "d", which underD spells out; the mute list is "d" itself. Id
 * lists stay raw JSON until zvTextsOf reads them.
 */
#include "modules/groups/Model/ZVGroupRecords.h"

namespace {
// Each field read from "d.<name>".
JsonValue underD(std::initializer_list<const char*> names) {
    JsonValue map = JsonValue::object();
    // The name serves as both field and key: "group_id" is read from "d.group_id".
    for (const char* n : names) map[n] = std::string("d.") + n;
    return map;
}
}  // namespace

std::vector<std::string> zvTextsOf(const JsonValue& list) {
    std::vector<std::string> out;
    if (!list.is_array()) return out;
    for (const JsonValue& v : list)
        if (v.is_string()) out.push_back(v.get<std::string>());
    return out;
}

JsonValue ZVGroupDetailDataModel::keyMapperDictionary() const {
    return joinedKeyMap(
        RXJSONResponse::keyMapperDictionary(),
        underD({"group_no", "group_id", "group_annc", "group_name", "group_info", "groupUsers"}));
}

JsonValue ZVCreateGroupModel::keyMapperDictionary() const {
    return joinedKeyMap(RXJSONResponse::keyMapperDictionary(), underD({"group_id", "not_allow"}));
}

JsonValue ZVGroupDetailAddDataModel::keyMapperDictionary() const {
    return joinedKeyMap(RXJSONResponse::keyMapperDictionary(), underD({"not_allow"}));
}

JsonValue ZVGetGroupBanListModel::keyMapperDictionary() const {
    // Here "d" is the array, so a path below it would find nothing.
    return joinedKeyMap(RXJSONResponse::keyMapperDictionary(), JsonValue{{"dataAr", "d"}});
}

JsonValue ZVGetGroupPrivateModel::keyMapperDictionary() const {
    return joinedKeyMap(
        RXJSONResponse::keyMapperDictionary(),
        underD({"group_id", "is_manual_validate", "is_allow_card", "is_allow_find",
                "is_allow_invited", "is_allow_add", "is_allow_share", "is_ban_all"}));
}

JsonValue ZVGetGroupPrivateModel::updateBody() const {
    JsonValue body{{"group_id", group_id.value_or("")}};
    // is_ban_all is read from the reply but is not among the flags sent back.
    const std::pair<const char*, const RXText*> flags[] = {
        {"is_allow_add", &is_allow_add},     {"is_allow_card", &is_allow_card},
        {"is_allow_find", &is_allow_find},   {"is_allow_invited", &is_allow_invited},
        {"is_allow_share", &is_allow_share}, {"is_manual_validate", &is_manual_validate}};
    // The test is for presence, not value: a flag holding "0" is still sent, an unset one is
    // omitted.
    for (const auto& [key, value] : flags)
        if (*value) body[key] = **value;
    return body;
}
