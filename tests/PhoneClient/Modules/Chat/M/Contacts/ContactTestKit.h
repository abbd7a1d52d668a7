/*
 * Each builder allocates a new record and fills the fields a test leaves out with values derived
 * from the id, so a test states only what matters to it. ids() then flattens a list to one text
 * field for comparison with plain strings.
 */
#pragma once
// Small builders of friend and group records for the contact-list tests.
#include <string>
#include <vector>

#include "PhoneClient/Modules/Chat/M/Contacts/ZVFriendListModel.h"
#include "PhoneClient/Modules/Chat/M/Contacts/ZVGroupListModel.h"

namespace contacttest {

inline Ref<ZVFriendListModel> person(const std::string& id, const std::string& status,
                                     RXText alias = std::nullopt, RXText nick = std::nullopt) {
    auto r = alloc<ZVFriendListModel>();
    r->user_id = id;
    r->status = status;
    r->user_alias = std::move(alias);
    // Only an absent nick takes the default; an empty one is present and stays empty.
    r->user_name = nick ? nick : RXText("nick-" + id);
    r->zv_id = "zv" + id;
    return r;
}

inline Ref<ZVGroupListModel> group(const std::string& id, const std::string& status,
                                   RXText groupName = std::nullopt) {
    auto r = alloc<ZVGroupListModel>();
    r->group_id = id;
    r->status = status;
    r->group_name = groupName ? groupName : RXText("group-" + id);
    return r;
}

template <class T>
std::vector<std::string> ids(const std::vector<Ref<T>>& list, RXText T::*field) {
    std::vector<std::string> out;
    for (const auto& r : list) out.push_back((r.get()->*field).value_or("<none>"));
    return out;
}

}  // namespace contacttest
