#pragma once
// Group notices: what happened in the groups that concern the signed-in
// user (applications, invitations, removals, promotions, dismissals). The
// list is kept per user in the shared cache under "kGroupNotiDataKey" and
// the user's id, with the server time "t" of the last stored reply; a fetch
// asks for what came after it. Logging out leaves the list in place.
#include <string>
#include <vector>

#include "Vessa/Networking/Records/RXJSONModel.h"
#include "Vessa/Networking/Records/RXJSONResponse.h"
#include "Vessa/Networking/Requests/RXRequestVariants.h"

class ZVGroupNotiModel : public RXJSONModel {
    PF_CLASS(ZVGroupNotiModel, RXJSONModel)
  public:
    RXText group_id;  // the merge key
    RXText group_name;
    // "applying", "group_disband", "upgrade_admin", "downgrade_admin",
    // "delMember", "memberInvited", "adminInvited"
    RXText type;
    RXText time;     // milliseconds since 1970, as text
    RXText state;    // "0" waiting, "1" agreed, "2" refused, "3" expired
    JsonValue from;  // {"user_id", "user_name"}: the applicant, the invited or the removed
    JsonValue done;  // {"user_id", "user_name"}: who acted; "" while nobody has
    PF_FIELDS(ZVGroupNotiModel, (group_id)(group_name)(type)(time)(state)(from)(done))

  public:
    // A text of `from` or `done` ("user_id", "user_name"); "" when absent or
    // not text.
    static std::string person(const JsonValue& who, const char* key);
};

class ZVGroupNotiArarryModel : public RXJSONResponse {
    PF_CLASS(ZVGroupNotiArarryModel, RXJSONResponse)
  public:
    std::vector<Ref<ZVGroupNotiModel>> dataAr;  // the envelope's "d"
    PF_FIELDS(ZVGroupNotiArarryModel, (dataAr))

  public:
    JsonValue keyMapperDictionary() const override;

    // "kGroupNotiDataKey" followed by the signed-in user's id.
    static std::string cacheKey();
    // The signed-in user's cached list, or nullptr.
    static Ref<ZVGroupNotiArarryModel> getData();
    // Stores this reply, list and "t", as the signed-in user's list.
    void saveData() const;
    // The body of the next fetch: {"time": the cached "t", or ""}.
    static JsonValue synchronisationBody();
    // Notices of groups the cached list does not hold come first, in the
    // server's order; a group already listed keeps its place with its
    // content replaced, the last fetched notice of it winning. An empty
    // cache gives the fetched list as it is.
    static std::vector<Ref<ZVGroupNotiModel>> modelArarryWith(
        const std::vector<Ref<ZVGroupNotiModel>>& cached,
        const std::vector<Ref<ZVGroupNotiModel>>& fetched);
};

class ZVGroupNotiReuqest : public RXJSONPostReuqest {
    RX_REQUEST(ZVGroupNotiReuqest, RXJSONPostReuqest, "/api/srvc/v1/groupNotiGet",
               ZVGroupNotiArarryModel)
};
