#include "Vessa/Networking/Config/ZVBaseConfigGModel.h"

#include "Foundation/NSStringUtil.h"
#include "Core/Archive.h"
#include "Vessa/Cache/JTCache.h"
#include "Vessa/Cache/JTCacheKeys.h"

namespace {

Ref<ZVBaseConfigGModel> defaults() {
    auto m = alloc<ZVBaseConfigGModel>();
    m->friend_max = "3000";
    m->tag_max = "30";
    m->tag_member_max = "150";
    m->group_member_max = "5000";
    m->group_admin_max = "50";
    m->msg_content_max = "2000";
    m->friendDelByList_max = "50";
    m->msgSendByList_max = "1000";
    m->groupMembersAdd_max = "1000";
    m->groupMembersSub_max = "1000";
    m->groupBanListSet_max = "1000";
    return m;
}

// A record from its reply form; a stored form need not carry an envelope
// status. nullptr when the dictionary does not map.
Ref<ZVBaseConfigGModel> fromDictionary(JsonValue dict) {
    if (!dict.is_object()) return nullptr;
    if (!dict.contains("s")) dict["s"] = "1";
    if (!dict.contains("m")) dict["m"] = "";
    auto model = alloc<ZVBaseConfigGModel>();
    if (!model->fillFromDictionary(dict, nullptr)) return nullptr;
    return model;
}

// The cache reads the record back by its class name.
void registerRecordClass() {
    PF_REGISTER_CLASS(ZVBaseConfigGModel);
}

}  // namespace

// The limits are stored as the record itself; fields the server left out
// stay absent (the defaults do not fill in a cached record). Limits stored
// by an older version as their reply dictionary still read; anything else
// counts as absent.
Ref<ZVBaseConfigGModel> ZVBaseConfigGModel::getData() {
    auto cache = JTCache::sharedCache();
    if (!cache) return defaults();
    registerRecordClass();
    auto stored = cache->objectForKey(JTCacheKeys::kConfligforDataKey);
    if (auto record = stored.recordAs<ZVBaseConfigGModel>()) return record;
    if (auto legacy = fromDictionary(stored.json())) return legacy;
    return defaults();
}

void ZVBaseConfigGModel::saveData() const {
    auto cache = JTCache::sharedCache();
    if (!cache) return;
    registerRecordClass();
    // A copy, so that later changes to this object do not alter the cache.
    if (auto copy = std::dynamic_pointer_cast<ZVBaseConfigGModel>(copyByFields(*this)))
        cache->setObject(kits::KVObject(copy), JTCacheKeys::kConfligforDataKey);
}

int64_t ZVBaseConfigGModel::limitValue(const RXText& field) {
    return field ? integerValue(*field) : 0;
}
