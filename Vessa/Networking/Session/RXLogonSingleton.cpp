/*
 * Holds the token, account number, profile and sign-out flag behind one mutex, and mirrors the
 * token to the shared cache. At launch checkOldData fills the fields from the cache; later
 * updataByModel replaces the token in memory and cache, while setToken touches memory alone. Calls
 * into the cache are made with the mutex released, so it covers just the field access.
 */
#include "Vessa/Networking/Session/RXLogonSingleton.h"

#include <strings.h>

#include "Core/Runtime.h"
#include "Vessa/Cache/JTCache.h"
#include "Vessa/Cache/JTCacheKeys.h"
#include "Vessa/Networking/Session/KBAccountGetModel.h"
#include "Vessa/Networking/Session/KBLoginModel.h"

namespace {

struct SharedLogon {
    std::mutex mutex;
    Ref<RXLogonSingleton> logon;
};

}  // namespace

bool RXLogonSingleton::sameAccount(const std::optional<std::string>& a,
                                   const std::optional<std::string>& b) {
    // Two absent numbers match; an absent one and a present one do not, even if the present one is
    // empty.
    if (!a || !b) return !a && !b;
    // The sizes must agree first: compared over three characters alone, "m12" would match "M123".
    return a->size() == b->size() && strncasecmp(a->data(), b->data(), a->size()) == 0;
}

Ref<RXLogonSingleton> RXLogonSingleton::shared() {
    auto& s = platform::Runtime::current().slot<SharedLogon>();
    std::lock_guard<std::mutex> guard(s.mutex);
    // Created under the slot's mutex, so that two first callers get the same object.
    if (!s.logon) s.logon = alloc<RXLogonSingleton>();
    return s.logon;
}

bool RXLogonSingleton::hasLogin() const {
    std::lock_guard<std::mutex> guard(lock_);
    return token_ && !token_->empty();
}

std::optional<std::string> RXLogonSingleton::token() const {
    std::lock_guard<std::mutex> guard(lock_);
    return token_;
}

void RXLogonSingleton::setToken(std::optional<std::string> token) {
    std::lock_guard<std::mutex> guard(lock_);
    token_ = std::move(token);
}

bool RXLogonSingleton::signingOut() const {
    std::lock_guard<std::mutex> guard(lock_);
    return signingOut_;
}

void RXLogonSingleton::setSigningOut(bool signingOut) {
    std::lock_guard<std::mutex> guard(lock_);
    signingOut_ = signingOut;
}

std::optional<std::string> RXLogonSingleton::zv_id() const {
    std::lock_guard<std::mutex> guard(lock_);
    return zvId_;
}

void RXLogonSingleton::setZv_id(std::optional<std::string> zvId) {
    // An absent or empty number is stored too, but leaves the profile in memory and in the cache
    // alone.
    const bool signingIn = zvId && !zvId->empty();
    {
        std::lock_guard<std::mutex> guard(lock_);
        zvId_ = zvId;
        // With a profile of "m100", setting "M100" keeps it and "m200" drops it. A profile without
        // a number is dropped as well.
        if (signingIn && userModel_ && !sameAccount(userModel_->zv_id, zvId)) userModel_.reset();
    }
    if (!signingIn) return;
    // A profile cached by another account must not be shown or used as ours.
    auto cached = KBAccountGetModel::getData();
    // Checked separately from userModel_, since the cached profile need not be the one in memory.
    if (cached && !sameAccount(cached->zv_id, zvId)) KBAccountGetModel::removeData();
}

Ref<KBAccountGetModel> RXLogonSingleton::userModel() const {
    std::lock_guard<std::mutex> guard(lock_);
    return userModel_;
}

void RXLogonSingleton::setUserModel(Ref<KBAccountGetModel> model) {
    std::lock_guard<std::mutex> guard(lock_);
    userModel_ = std::move(model);
}

void RXLogonSingleton::updataByModel(const Ref<KBLoginModel>& model) {
    // A null model counts as an absent token: memory is cleared and the cache entry removed.
    std::optional<std::string> token = model ? model->token : std::nullopt;
    setToken(token);
    auto cache = JTCache::sharedCache();
    if (!cache) return;
    if (token) {
        cache->setObject(kits::KVObject(*token), JTCacheKeys::kToken);
    } else {
        cache->removeObjectForKey(JTCacheKeys::kToken);
    }
}

void RXLogonSingleton::checkOldData() {
    auto cache = JTCache::sharedCache();
    if (!cache) return;
    auto token = cache->objectForKey(JTCacheKeys::kToken).string();
    // Without a token the profile is not restored either, and the fields stay as they were.
    if (!token || token->empty()) return;
    auto profile = KBAccountGetModel::getData();
    std::lock_guard<std::mutex> guard(lock_);
    token_ = std::move(token);
    userModel_ = profile;
    // The account number comes from the profile. With a token but no cached profile it is absent,
    // yet hasLogin() is true.
    zvId_ = profile ? profile->zv_id : std::nullopt;
}
