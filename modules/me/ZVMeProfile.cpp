/*
 * Keeps one profile per runtime, paired with the token that was current when it was applied.
 * applyFetchedProfile fills the pair, sessionProfile returns the profile only while the token
 * still matches, and withSessionProfile uses that copy or fetches a new one.
 */
#include "modules/me/ZVMeProfile.h"

#include <optional>

#include "Core/Runtime.h"
#include "Foundation/NSNotificationCenter.h"
#include "Vessa/Networking/Profile/KBAccountGetReuqest.h"
#include "Vessa/Networking/Session/RXLogonSingleton.h"
#include "modules/me/ZVMeReplies.h"

namespace zvme {

namespace {

struct SessionProfileState {
    std::optional<std::string> token;
    Ref<KBAccountGetModel> profile;
};

SessionProfileState& state() {
    return platform::Runtime::current().slot<SessionProfileState>();
}

}  // namespace

Ref<KBAccountGetModel> sessionProfile() {
    const auto& s = state();
    const auto token = RXLogonSingleton::shared()->token();
    // Two absent tokens would compare equal, so the separate test for a token is what keeps a
    // signed-out session from getting a profile.
    if (!s.profile || !token || token != s.token) return nullptr;
    return s.profile;
}

bool applyFetchedProfile(const Ref<KBAccountGetModel>& profile) {
    if (!profile) return false;
    auto& s = state();
    s.token = RXLogonSingleton::shared()->token();
    s.profile = profile;
    profile->saveData();
    auto session = RXLogonSingleton::shared();
    session->setUserModel(profile);
    const auto number = session->zv_id();
    // False here means only that nothing was announced; the profile has been stored and installed
    // all the same.
    if (number && !number->empty()) return false;
    session->setZv_id(profile->zv_id);
    NSNotificationCenter::defaultCenter()->postNotificationName(kChangeLoginList);
    return true;
}

void withSessionProfile(ProfileDone done) {
    if (auto profile = sessionProfile()) {
        // This path calls done before withSessionProfile returns, so callers must have their own
        // state ready beforehand.
        done(profile, nullptr, nullptr);
        return;
    }
    auto request = alloc<KBAccountGetReuqest>();
    request->post(JsonValue::object(), [done](const Ref<VSAResult>& result) {
        auto reply = replyOf<KBAccountGetModel>(result);
        if (succeeded(reply)) {
            // Applied before done runs, so done already finds the session's record updated.
            applyFetchedProfile(reply);
            done(reply, result, reply);
            return;
        }
        done(nullptr, result, reply);
    });
}

}  // namespace zvme
