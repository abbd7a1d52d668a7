#include "PhoneClient/Modules/Chat/M/Messages/KBMsgSyncModels.h"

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
    saveMsg();
}

void KBUnreadListGetModel::saveMsg() const {
    auto cache = JTCache::sharedCache();
    if (!cache) return;
    cache->setObject(kits::KVObject(toDictionary()), kCacheKey);
}
