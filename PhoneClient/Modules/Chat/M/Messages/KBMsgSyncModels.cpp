#include "PhoneClient/Modules/Chat/M/Messages/KBMsgSyncModels.h"

#include "Kits/Logging/LogFacade.h"
#include "PhoneClient/Modules/Chat/M/Messages/KBMsgIdCheck.h"
#include "Vessa/Cache/JTCache.h"

JsonValue KBUnreadListGetModel::keyMapperDictionary() const {
    return joinedKeyMap(RXJSONResponse::keyMapperDictionary(), JsonValue{{"unreadList", "d"}});
}

JsonValue KBMsgListGetModel::keyMapperDictionary() const {
    return joinedKeyMap(RXJSONResponse::keyMapperDictionary(), JsonValue{{"dataAr", "d"}});
}

// Kept as the reply's own JSON, which maps back into the same record.
Ref<KBUnreadListGetModel> KBUnreadListGetModel::getMsg() {
    auto cache = JTCache::sharedCache();
    if (!cache) return nullptr;
    auto stored = cache->objectForKey(kCacheKey);
    if (!stored.json().is_object()) return nullptr;
    return RXJSONModel::modelWithDictionary<KBUnreadListGetModel>(stored.json());
}

void KBUnreadListGetModel::saveToDisk() const {
    // Replies can arrive out of order: one that is older than the cached
    // reply must not take its "t" back, or the next request would fetch
    // again what the newer reply already brought.
    auto cached = getMsg();
    auto cachedT = cached && cached->t ? kb_decimalNumber(*cached->t) : std::nullopt;
    auto ownT = t ? kb_decimalNumber(*t) : std::nullopt;
    if (cachedT && ownT && *ownT < *cachedT) {
        LOG_INFO("未读列表 ---- 回复较旧，保留缓存的 t");
        return;
    }
    saveMsg();
}

void KBUnreadListGetModel::saveMsg() const {
    auto cache = JTCache::sharedCache();
    if (!cache) return;
    cache->setObject(kits::KVObject(toDictionary()), kCacheKey);
}
