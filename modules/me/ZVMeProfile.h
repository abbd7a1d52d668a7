#pragma once
// The own profile as this session knows it.
//
// A profile counts as this session's only when it was fetched with the
// session's current token: the cached profile may be another account's
// (a partner-account sign-in learns no number to check it against), and a
// sign-out followed by another sign-in gets a new token. Screens that must
// act as the user (the avatar upload) take the owner from here, fetching
// the profile first when the session has none.
#include <functional>
#include <string>

#include "Vessa/Networking/Session/KBAccountGetModel.h"
#include "Vessa/Networking/Session/RXLogonSingleton.h"
#include "Vessa/Result/VSAResult.h"

namespace zvme {

// The profile fetched under the current token, or nullptr.
Ref<KBAccountGetModel> sessionProfile();
// Handles a successfully fetched profile as the Me tab does: kept as this
// session's, cached under "kSelfInforDataKey", installed as the signed-in
// user's record; a session without an own number takes the profile's and
// announces it with "kChangeLoginList". Answers whether it announced.
bool applyFetchedProfile(const Ref<KBAccountGetModel>& profile);

// Calls `done` with this session's profile (fetching it when there is
// none); on a failed fetch, with nullptr and the result and reply to tell
// the user about.
using ProfileDone =
    std::function<void(const Ref<KBAccountGetModel>& profile, const Ref<VSAResult>& result,
                       const Ref<KBAccountGetModel>& reply)>;
void withSessionProfile(ProfileDone done);

}  // namespace zvme
