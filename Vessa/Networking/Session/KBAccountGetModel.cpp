#include "Vessa/Networking/Session/KBAccountGetModel.h"

#include "Vessa/Cache/JTCache.h"
#include "Vessa/Cache/JTCacheKeys.h"

// The profile is kept in its reply form (the record's own JSON, absent
// fields left out) and mapped back on reading, so that fields the server
// left out stay absent across a restart.
Ref<KBAccountGetModel> KBAccountGetModel::getData() {
    auto cache = JTCache::sharedCache();
    if (!cache) return nullptr;
    auto stored = cache->objectForKey(JTCacheKeys::kSelfInforDataKey);
    if (auto record = stored.recordAs<KBAccountGetModel>()) return record;
    if (!stored.json().is_object()) return nullptr;
    auto model = alloc<KBAccountGetModel>();
    JsonValue dict = stored.json();
    // A stored profile need not carry an envelope status.
    if (!dict.contains("s")) dict["s"] = "1";
    if (!dict.contains("m")) dict["m"] = "";
    if (!model->fillFromDictionary(dict, nullptr)) return nullptr;
    return model;
}

void KBAccountGetModel::saveData() const {
    auto cache = JTCache::sharedCache();
    if (!cache) return;
    cache->setObject(kits::KVObject(toDictionary()), JTCacheKeys::kSelfInforDataKey);
}

void KBAccountGetModel::removeData() {
    auto cache = JTCache::sharedCache();
    if (cache) cache->removeObjectForKey(JTCacheKeys::kSelfInforDataKey);
}
