#pragma once
// The signed-in user's tags (named sets of friends): the tag record, the tag
// list reply cached whole under "kTagListDataKey", the reply of the tag
// writes, and the parameters each write sends.
#include <string>
#include <unordered_map>
#include <vector>

#include "PhoneClient/Modules/Chat/M/Contacts/ZVFriendListModel.h"
#include "Vessa/Networking/Records/RXJSONModel.h"
#include "Vessa/Networking/Records/RXJSONResponse.h"

class ZVTagListItemModel : public RXJSONModel {
    PF_CLASS(ZVTagListItemModel, RXJSONModel)
  public:
    RXText tag_id;
    RXText tag_name;
    RXText state;           // "1" a tag in force; every fetch keeps only those
    JsonValue tag_members;  // user ids, in the server's order
    RXText isSelected;      // set by the recipient choosers only
    PF_FIELDS(ZVTagListItemModel, (tag_id)(tag_name)(state)(tag_members)(isSelected))

  public:
    // The member ids; whatever in `tag_members` is not text is left out, and
    // anything but an array holds none.
    std::vector<std::string> memberIds() const;
};

// The display names of the cached friends by user id (the remark when there
// is one, else the nickname), to write many tags' member texts without
// walking the friend list once per member.
class ZVTagMemberNames {
  public:
    explicit ZVTagMemberNames(const std::vector<Ref<ZVFriendListModel>>& friends);
    // The names of the friends of each id, joined by "," without spaces, in
    // the order of `ids` (a friend listed twice is named twice); ids of no
    // friend add nothing.
    std::string memberText(const std::vector<std::string>& ids) const;

  private:
    std::unordered_map<std::string, std::vector<std::string>> names_;
};

class ZVTagListDataModel : public RXJSONResponse {
    PF_CLASS(ZVTagListDataModel, RXJSONResponse)
  public:
    std::vector<Ref<ZVTagListItemModel>> dataAr;  // the envelope's "d"
    PF_FIELDS(ZVTagListDataModel, (dataAr))

  public:
    JsonValue keyMapperDictionary() const override;

    // The cached list, or nullptr when none is (first use, after logout).
    static Ref<ZVTagListDataModel> getData();
    // Stores this reply under "kTagListDataKey", replacing the cached one.
    void saveData() const;
    // Fetches the whole list and, when the server answers "1", keeps the
    // tags in force and saves it. Anything else leaves the cache alone.
    static void nolyGetData();
    // The records whose `state` is "1", in order (an empty list when none).
    static std::vector<Ref<ZVTagListItemModel>> stateFilter(
        const std::vector<Ref<ZVTagListItemModel>>& list);
};

// The reply of the tag writes; `tag_id` is the new tag's after tagCreate.
class ZVDeteleTagBaseModel : public RXJSONResponse {
    PF_CLASS(ZVDeteleTagBaseModel, RXJSONResponse)
  public:
    RXText tag_id;
    PF_FIELDS(ZVDeteleTagBaseModel, (tag_id))

  public:
    JsonValue keyMapperDictionary() const override;
};

namespace zvtags {

// The ids of `now` that are not in `before`, in the order of `now`.
std::vector<std::string> added(const std::vector<std::string>& before,
                               const std::vector<std::string>& now);
// The ids of `before` that are no longer in `now`, in the order of `before`.
std::vector<std::string> removed(const std::vector<std::string>& before,
                                 const std::vector<std::string>& now);

// tagCreate: the name as typed and the member ids in row order.
JsonValue createParams(const std::string& name, const std::vector<std::string>& memberIds);
// tagUpdate: the name, the tag, and the members added and removed since the
// editor opened (both sent, also when empty).
JsonValue updateParams(const std::string& name, const std::string& tagId,
                       const std::vector<std::string>& openingMembers,
                       const std::vector<std::string>& rowIds);
// tagDelete.
JsonValue deleteParams(const std::string& tagId);
// friendTagUpdate for one friend: the tags chosen now that he was not in
// when the chooser opened, and those he has left.
JsonValue friendParams(const std::string& targetId, const std::vector<std::string>& openingTagIds,
                       const std::vector<std::string>& chosenTagIds);

}  // namespace zvtags
