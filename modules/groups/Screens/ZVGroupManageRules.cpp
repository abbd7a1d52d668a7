/*
 * Turns member records into the rows and lists of the group management screen, and applies the
 * result of an admin choice. The picker lists hold the caller's own records, not copies, so the
 * fields set for the picker show up in the original list too. Null records are skipped throughout.
 */
#include "modules/groups/Screens/ZVGroupManageRules.h"

#include <algorithm>

#include "Core/Json.h"

std::vector<std::string> zvGroupManageRows(bool isHost) {
    if (isHost) return {"管理员", "群转让", "设置隐私", "成员禁言"};
    return {"设置隐私", "成员禁言"};
}

void zvGroupPrepareForPicker(ZVGroupItemsDatModel& member) {
    const std::string alias = member.user_alias.value_or("");
    member.name = alias.empty() ? member.user_name.value_or("") : alias;
    member.status = std::string("1");
}

// Roles "1", "2", "3" give a list of the last two, with the "2" selected. The owner's record is
// readied as well, though it is left out.
ZVGroupMembers zvGroupAdminCandidates(const ZVGroupMembers& members) {
    ZVGroupMembers out;
    for (const auto& m : members) {
        if (!m) continue;
        if (m->role == "2") m->isSelected = std::string("1");
        zvGroupPrepareForPicker(*m);
        if (m->role != "1") out.push_back(m);
    }
    return out;
}

ZVGroupMembers zvGroupMembersOfRole(const ZVGroupMembers& members, const std::string& role) {
    ZVGroupMembers out;
    for (const auto& m : members) {
        if (!m || m->role != role) continue;
        zvGroupPrepareForPicker(*m);
        out.push_back(m);
    }
    return out;
}

ZVGroupMembers zvGroupChosenMembers(const std::any& result) {
    ZVGroupMembers out;
    // any_cast matches the exact vector type only, so each form is tried in turn; any other
    // content gives an empty list.
    if (auto* members = std::any_cast<ZVGroupMembers>(&result)) {
        for (const auto& m : *members)
            if (m) out.push_back(m);
        return out;
    }
    if (auto* records = std::any_cast<std::vector<Ref<RXJSONModel>>>(&result))
        for (const auto& r : *records)
            if (auto m = std::dynamic_pointer_cast<ZVGroupItemsDatModel>(r)) out.push_back(m);
    return out;
}

// Members without an id are left out, so the result can be shorter than the choice.
std::vector<std::string> zvGroupUserIds(const ZVGroupMembers& chosen) {
    std::vector<std::string> ids;
    for (const auto& m : chosen)
        if (m && m->user_id && !m->user_id->empty()) ids.push_back(*m->user_id);
    return ids;
}

// With "2" for A, "3" for B and only B's id given, A becomes "3" and B "2". Other roles stay
// untouched.
void zvGroupApplyAdminSet(const ZVGroupMembers& members, const std::vector<std::string>& adminIds) {
    for (const auto& m : members) {
        if (!m || m->role == "1") continue;
        const bool chosen =
            std::find(adminIds.begin(), adminIds.end(), m->user_id.value_or("")) != adminIds.end();
        if (chosen && m->role == "3") m->role = std::string("2");
        if (!chosen && m->role == "2") m->role = std::string("3");
    }
}
