#pragma once
// What the group management screen decides before it draws or opens a
// picker, as plain functions over the member records the chat-info screen
// loaded: the rows by role, the members each picker is offered, and what an
// accepted admin choice writes back onto the records.
#include <any>
#include <string>
#include <vector>

#include "PhoneClient/Modules/Chat/M/Members/ZVGroupItemsDatModel.h"

using ZVGroupMembers = std::vector<Ref<ZVGroupItemsDatModel>>;

// The rows under the name row: the owner's four, or an admin's two.
std::vector<std::string> zvGroupManageRows(bool isHost);

// Readies a record for the picker: `name` the user's remark for the member
// when there is one, else the member's user name (never the group alias),
// and `status` "1" so the picker may choose it.
void zvGroupPrepareForPicker(ZVGroupItemsDatModel& member);

// Everyone but the owner, in the members' order, the current admins already
// chosen.
ZVGroupMembers zvGroupAdminCandidates(const ZVGroupMembers& members);

// The members of one role ("2" the admins who may receive the group, "3"
// the ordinary members who may be muted), in order, readied for the picker.
ZVGroupMembers zvGroupMembersOfRole(const ZVGroupMembers& members, const std::string& role);

// The chosen members the admin picker handed back (whatever vector of
// records it used), and their user ids in that order.
ZVGroupMembers zvGroupChosenMembers(const std::any& result);
std::vector<std::string> zvGroupUserIds(const ZVGroupMembers& chosen);

// After the service accepted a new admin set: the chosen ordinary members
// become admins, admins left out become ordinary members; the owner stays.
void zvGroupApplyAdminSet(const ZVGroupMembers& members, const std::vector<std::string>& adminIds);
