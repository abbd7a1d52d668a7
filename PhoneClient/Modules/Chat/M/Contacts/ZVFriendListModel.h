#pragma once
// The signed-in user's friends: the friend record, the friend-list reply that
// the shared cache keeps whole under "kFriendDataKey" (with its server time
// "t"), its incremental synchronisation, and one person's detail reply.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Vessa/Networking/Records/RXJSONModel.h"
#include "Vessa/Networking/Records/RXJSONResponse.h"

class ZVFriendListModel : public RXJSONModel {
    PF_CLASS(ZVFriendListModel, RXJSONModel)
  public:
    RXText user_id;
    RXText user_name;
    RXText zv_id;
    RXText user_alias;  // remark name given by the signed-in user
    RXText user_image;
    RXText is_mute;
    RXText is_top;
    RXText status;  // "1" a friend; otherwise gone (incremental replies)
    RXText name;    // display name, set by the merge
    RXText isSelected;
    JsonValue markAr;  // tags, filled by the friend screens
    RXText noChoose;
    RXText is_blacklist;
    PF_FIELDS(
        ZVFriendListModel,
        (user_id)(user_name)(zv_id)(user_alias)(user_image)(is_mute)(is_top)(status)(name)(isSelected)(markAr)(noChoose)(is_blacklist))

  public:
    // The remark when there is one (an empty remark counts), else the
    // nickname, else "".
    std::string nikeName() const;
    // Sets `name`: the remark when it is not empty, else the nickname.
    void giveDisplayName();
};

class ZVFriendListArarryModel : public RXJSONResponse {
    PF_CLASS(ZVFriendListArarryModel, RXJSONResponse)
  public:
    std::vector<Ref<ZVFriendListModel>> dataAr;  // the envelope's "d"
    PF_FIELDS(ZVFriendListArarryModel, (dataAr))

  public:
    JsonValue keyMapperDictionary() const override;

    // The cached reply, or nullptr when nothing (readable) is cached.
    static Ref<ZVFriendListArarryModel> getData();
    // Stores this reply under "kFriendDataKey", replacing the cached one.
    void saveData() const;
    // The cached list merged with an incremental one, by user id.
    static std::vector<Ref<ZVFriendListModel>> modelArarryWith(
        const std::vector<Ref<ZVFriendListModel>>& cached,
        const std::vector<Ref<ZVFriendListModel>>& changes);
    // Position of the first record with that user id, or 999999999.
    static int64_t ararryContainsWithArarry(const std::vector<Ref<ZVFriendListModel>>& list,
                                            const std::string& userId);
    // The body of the next list request: {"time": cached "t"}, or {} when
    // nothing (or no time) is cached.
    static JsonValue synchronisationBody();
    // Starts a silent synchronisation. `done`, when given, runs on the main
    // thread once the reply was handled, with whether the cache was replaced.
    static void onlyGetFriendListData(std::function<void(bool saved)> done = {});
    // The records not on the black list (absent counts as not), in order.
    static std::vector<Ref<ZVFriendListModel>> onlyFriendListData(
        const std::vector<Ref<ZVFriendListModel>>& list);
};

// One person's detail, as "/api/srvc/v1/friendUserGet" answers it.
class ZVFriendInfroModel : public RXJSONResponse {
    PF_CLASS(ZVFriendInfroModel, RXJSONResponse)
  public:
    RXText zv_id;
    RXText note;
    RXText op;
    RXText user_area;
    RXText user_id;
    RXText user_image;
    RXText user_name;
    RXText user_alias;
    RXText user_sex;  // "1" male, "2" female, else undisclosed
    RXText mode;
    PF_FIELDS(
        ZVFriendInfroModel,
        (zv_id)(note)(op)(user_area)(user_id)(user_image)(user_name)(user_alias)(user_sex)(mode))
};
