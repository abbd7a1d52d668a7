#pragma once
// The signed-in user's groups: the group record, the group-list reply that
// the shared cache keeps whole under "kGruopListDataKey" (with its server
// time "t"), and its incremental synchronisation.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Vessa/Networking/Records/RXJSONModel.h"
#include "Vessa/Networking/Records/RXJSONResponse.h"

class ZVGroupListModel : public RXJSONModel {
    PF_CLASS(ZVGroupListModel, RXJSONModel)
  public:
    RXText group_id;  // also the chat room id of the group's conversation
    RXText group_name;
    RXText status;  // "1" a member; otherwise gone (incremental replies)
    RXText is_mute;
    RXText is_top;
    RXText group_no;
    RXText is_allow_add;
    RXText is_allow_card;
    RXText is_allow_find;
    RXText is_allow_invited;
    RXText is_manual_validate;
    RXText is_allow_share;
    RXText role;  // "1" owner, "2" admin, "3" member
    RXText name;  // display name, set by the merge
    RXText isSelected;
    PF_FIELDS(
        ZVGroupListModel,
        (group_id)(group_name)(status)(is_mute)(is_top)(group_no)(is_allow_add)(is_allow_card)(is_allow_find)(is_allow_invited)(is_manual_validate)(is_allow_share)(role)(name)(isSelected))
};

class ZVGroupListArarryModel : public RXJSONResponse {
    PF_CLASS(ZVGroupListArarryModel, RXJSONResponse)
  public:
    std::vector<Ref<ZVGroupListModel>> dataAr;  // the envelope's "d"
    PF_FIELDS(ZVGroupListArarryModel, (dataAr))

  public:
    JsonValue keyMapperDictionary() const override;

    // The cached reply, or nullptr when nothing (readable) is cached.
    static Ref<ZVGroupListArarryModel> getData();
    // Stores this reply under "kGruopListDataKey", replacing the cached one.
    void saveData() const;
    // The cached list merged with an incremental one, by group id.
    static std::vector<Ref<ZVGroupListModel>> modelArarryWith(
        const std::vector<Ref<ZVGroupListModel>>& cached,
        const std::vector<Ref<ZVGroupListModel>>& changes);
    // Position of the first record with that group id, or 999999999.
    static int64_t ararryContainsWithArarry(const std::vector<Ref<ZVGroupListModel>>& list,
                                            const std::string& groupId);
    // The body of the next list request: {"time": cached "t"}, or
    // {"time": ""} when nothing (or no time) is cached.
    static JsonValue synchronisationBody();
    // Starts a silent synchronisation. `done`, when given, runs on the main
    // thread once the reply was handled, with whether the cache was replaced.
    static void onlyGetGroupData(std::function<void(bool saved)> done = {});
};
