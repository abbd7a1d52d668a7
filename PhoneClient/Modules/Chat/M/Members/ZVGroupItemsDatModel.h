#pragma once
// One member of a group: the friend record plus the member's alias inside
// the group and role. Kept in the open group's member table, one row per
// member, found again by `user_id`.
#include <optional>
#include <string>

#include "PhoneClient/Modules/Chat/M/Contacts/ZVFriendListModel.h"
#include "PhoneClient/Modules/Chat/M/Messages/RXEditableListModel.h"

class ZVGroupItemsDatModel : public ZVFriendListModel, public RXEditableListItem {
    PF_CLASS(ZVGroupItemsDatModel, ZVFriendListModel)
  public:
    RXText member_alias;  // the member's alias inside the group
    RXText role;          // "1" owner, "2" admin, "3" member
    PF_FIELDS(ZVGroupItemsDatModel, (member_alias)(role))

  public:
    std::optional<std::string> uniqueID() const override { return user_id; }

    // For the store: `user_id` is unique and there is no key pair, so the
    // table's "BG_bg_id" is the autoincrement primary key.
    static const char* uniqueField() { return "user_id"; }
    // Tells the store those keys; safe to call any number of times.
    static void declareStoreKeys();
};
