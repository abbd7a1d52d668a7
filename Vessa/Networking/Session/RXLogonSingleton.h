#pragma once
// The signed-in session of the process: the token sent with every request,
// the own account number and the own profile. Signed in means the token has
// at least one character. Every field is read and written under one lock:
// the screens write on the main thread, the transport and the mappers on
// the HTTP completion queue.
//
// The token is persisted under "token" in the shared cache (which keeps it
// in the keychain); it is a secret and never logged.
#include <mutex>
#include <optional>
#include <string>

#include "Core/NSObject.h"

class KBAccountGetModel;
class KBLoginModel;

// Posted (no object, main thread) when the session learns its own account
// number from the profile; the chats tab reloads its list, whose table is
// named after it.
inline constexpr const char* kChangeLoginList = "kChangeLoginList";

class RXLogonSingleton : public NSObject {
    PF_CLASS(RXLogonSingleton, NSObject)
  public:
    static Ref<RXLogonSingleton> shared();
    // Whether two account numbers name one account: the service takes "m…"
    // and "M…" alike (the login digest upper-cases the number).
    static bool sameAccount(const std::optional<std::string>& a,
                            const std::optional<std::string>& b);

    bool hasLogin() const;

    // In memory only. An absent token is nullopt.
    std::optional<std::string> token() const;
    void setToken(std::optional<std::string> token);
    std::optional<std::string> zv_id() const;
    // Setting an account number that differs (other than in letter case)
    // from the own profile's drops
    // that profile, in memory and in the cache: it belongs to another user.
    void setZv_id(std::optional<std::string> zvId);
    Ref<KBAccountGetModel> userModel() const;
    void setUserModel(Ref<KBAccountGetModel> model);

    // Sets the token from the record and stores it under "token" (an empty
    // token too; an absent one removes the entry).
    void updataByModel(const Ref<KBLoginModel>& model);

    // Restores the session at launch from the cached token and profile.
    void checkOldData();

    // Set while the user's own sign-out request is on its way. The service
    // ends the session as it takes that request, so a refusal of the token
    // meanwhile (the push socket reconnecting, say) is the expected end of
    // the session, not a lost one: the sign-out's own reply ends it.
    bool signingOut() const;
    void setSigningOut(bool signingOut);

  private:
    mutable std::mutex lock_;
    std::optional<std::string> token_;
    std::optional<std::string> zvId_;
    Ref<KBAccountGetModel> userModel_;
    bool signingOut_ = false;
};
