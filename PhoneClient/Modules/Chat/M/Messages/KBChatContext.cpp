/*
 * Supplies the signed-in user's id and name and the API host, and keeps the process's current
 * context behind a lock. Callers get a shared pointer, so a context in use survives a later
 * `setShared`.
 */
#include "PhoneClient/Modules/Chat/M/Messages/KBChatContext.h"

#include <mutex>

#include "Vessa/Networking/Config/AppConfig.h"
#include "Vessa/Networking/Session/KBAccountGetModel.h"
#include "Vessa/Networking/Session/RXLogonSingleton.h"

namespace {
std::mutex gLock;
std::shared_ptr<KBChatContext> gContext;

Ref<KBAccountGetModel> ownProfile() {
    // The session's user comes first; `KBAccountGetModel::getData` is asked only when there is no
    // session or it has no user.
    if (auto logon = RXLogonSingleton::shared()) {
        if (auto user = logon->userModel()) return user;
    }
    return KBAccountGetModel::getData();
}
}  // namespace

std::string KBChatContext::ownUserId() const {
    auto user = ownProfile();
    // A missing profile or id reads as "".
    return user && user->user_id ? *user->user_id : std::string();
}

std::string KBChatContext::ownUserName() const {
    auto user = ownProfile();
    return user && user->user_name ? *user->user_name : std::string();
}

std::string KBChatContext::apiHost() const {
    auto config = AppConfig::shared();
    return config ? config->apiHost() : std::string();
}

std::shared_ptr<KBChatContext> KBChatContext::shared() {
    std::lock_guard lock(gLock);
    if (!gContext) gContext = std::make_shared<KBChatContext>();
    return gContext;
}

void KBChatContext::setShared(std::shared_ptr<KBChatContext> context) {
    std::lock_guard lock(gLock);
    gContext = std::move(context);
}
