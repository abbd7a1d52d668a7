#include "Vessa/Networking/Config/ZVBaseConfigGModel.h"

#include "Foundation/NSStringUtil.h"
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

}  // namespace

// Kept in its reply form so that fields the server left out stay absent
// (the defaults do not fill in a cached record).
Ref<ZVBaseConfigGModel> ZVBaseConfigGModel::getData() {
    auto cache = JTCache::sharedCache();
    if (!cache) return defaults();
    auto stored = cache->objectForKey(JTCacheKeys::kConfligforDataKey);
    if (auto record = stored.recordAs<ZVBaseConfigGModel>()) return record;
    if (!stored.json().is_object()) return defaults();
    JsonValue dict = stored.json();
    if (!dict.contains("s")) dict["s"] = "1";
    if (!dict.contains("m")) dict["m"] = "";
    auto model = alloc<ZVBaseConfigGModel>();
    if (!model->fillFromDictionary(dict, nullptr)) return defaults();
    return model;
}

void ZVBaseConfigGModel::saveData() const {
    auto cache = JTCache::sharedCache();
    if (cache) cache->setObject(kits::KVObject(toDictionary()), JTCacheKeys::kConfligforDataKey);
}

int64_t ZVBaseConfigGModel::limitValue(const RXText& field) {
    return field ? integerValue(*field) : 0;
}
