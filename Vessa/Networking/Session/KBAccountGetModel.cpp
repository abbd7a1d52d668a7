#include "Vessa/Networking/Session/KBAccountGetModel.h"

#include "Core/Archive.h"
#include "Vessa/Cache/JTCache.h"
#include "Vessa/Cache/JTCacheKeys.h"

namespace {

// A record from its reply form; a stored form need not carry an envelope
// status. nullptr when the dictionary does not map.
Ref<KBAccountGetModel> fromDictionary(JsonValue dict) {
    if (!dict.is_object()) return nullptr;
    if (!dict.contains("s")) dict["s"] = "1";
    if (!dict.contains("m")) dict["m"] = "";
    auto model = alloc<KBAccountGetModel>();
    if (!model->fillFromDictionary(dict, nullptr)) return nullptr;
    return model;
}

// The cache reads the record back by its class name.
void registerRecordClass() {
    PF_REGISTER_CLASS(KBAccountGetModel);
}

}  // namespace

// The profile is stored as the record itself; fields the server left out
// stay absent across a restart. A profile stored by an older version as
// its reply dictionary still reads; anything else counts as absent.
Ref<KBAccountGetModel> KBAccountGetModel::getData() {
    auto cache = JTCache::sharedCache();
    if (!cache) return nullptr;
    registerRecordClass();
    auto stored = cache->objectForKey(JTCacheKeys::kSelfInforDataKey);
    if (auto record = stored.recordAs<KBAccountGetModel>()) return record;
    return fromDictionary(stored.json());
}

void KBAccountGetModel::saveData() const {
    auto cache = JTCache::sharedCache();
    if (!cache) return;
    registerRecordClass();
    // A copy, so that later changes to this object do not alter the cache.
    if (auto copy = std::dynamic_pointer_cast<KBAccountGetModel>(copyByFields(*this)))
        cache->setObject(kits::KVObject(copy), JTCacheKeys::kSelfInforDataKey);
}

void KBAccountGetModel::removeData() {
    auto cache = JTCache::sharedCache();
    if (cache) cache->removeObjectForKey(JTCacheKeys::kSelfInforDataKey);
}
