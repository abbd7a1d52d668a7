#pragma once
// The limits the server puts on lists and batch operations, each a decimal
// count as text, kept in the shared cache under "kConfligforDataKey".
#include "Vessa/Networking/Records/RXJSONResponse.h"

class ZVBaseConfigGModel : public RXJSONResponse {
    PF_CLASS(ZVBaseConfigGModel, RXJSONResponse)
  public:
    RXText friend_max;
    RXText tag_max;
    RXText tag_member_max;
    RXText group_member_max;
    RXText group_admin_max;
    RXText msg_content_max;
    RXText friendDelByList_max;
    RXText msgSendByList_max;
    RXText groupMembersAdd_max;
    RXText groupMembersSub_max;
    RXText groupBanListSet_max;
    PF_FIELDS(
        ZVBaseConfigGModel,
        (friend_max)(tag_max)(tag_member_max)(group_member_max)(group_admin_max)(msg_content_max)(friendDelByList_max)(msgSendByList_max)(groupMembersAdd_max)(groupMembersSub_max)(groupBanListSet_max))

  public:
    // The cached limits; while none are cached, a new record holding the
    // defaults (not stored).
    static Ref<ZVBaseConfigGModel> getData();
    // Stores this record, replacing the cached one.
    void saveData() const;
    // A limit as an integer: a field the server left out reads as 0.
    static int64_t limitValue(const RXText& field);
};
