#pragma once
// The user's own profile, kept in the shared cache under
// "kSelfInforDataKey" so that it is at hand at launch.
#include "Vessa/Networking/Records/RXJSONResponse.h"

class KBAccountGetModel : public RXJSONResponse {
    PF_CLASS(KBAccountGetModel, RXJSONResponse)
  public:
    RXText zv_id;       // own account number
    RXText note;        // personal note
    RXText op;          // carried, not read
    RXText user_area;   // region
    RXText user_id;     // own user id
    RXText user_image;  // avatar reference
    RXText user_name;   // nickname
    RXText user_sex;    // "1" male, "2" female, else not given
    RXText mode;        // carried, not read
    PF_FIELDS(KBAccountGetModel,
              (zv_id)(note)(op)(user_area)(user_id)(user_image)(user_name)(user_sex)(mode))

  public:
    // The cached profile, or nullptr.
    static Ref<KBAccountGetModel> getData();
    // Stores this profile, replacing the cached one.
    void saveData() const;
    // Drops the cached profile.
    static void removeData();
};
