/*
 * Keeps the signed-in user's request list between fetches and merges each incremental reply into
 * it. A fetch sends the cached "t" through synchronisationBody, passes the old and new rows to
 * modelArarryWith, and stores the merged reply with saveData, whose "t" starts the next round. The
 * rest reads message texts and turns a lookup reply into a detail record.
 */
#include "modules/friends/Model/ZVFriendRecords.h"

#include <map>

#include "PhoneClient/Modules/Chat/M/Contacts/ZVCachedReply.h"
#include "Vessa/Networking/Session/KBAccountGetModel.h"

JsonValue ZVNewFriendListModel::keyMapperDictionary() const {
    return joinedKeyMap(RXJSONResponse::keyMapperDictionary(), JsonValue{{"dataAr", "d"}});
}

std::string ZVNewFriendListModel::cacheKey() {
    auto own = KBAccountGetModel::getData();
    return std::string("kNewFriendListDataKey") + (own && own->user_id ? *own->user_id : "");
}

Ref<ZVNewFriendListModel> ZVNewFriendListModel::getData() {
    return zv::detail::cachedReply<ZVNewFriendListModel>(cacheKey());
}

void ZVNewFriendListModel::saveData() const {
    zv::detail::storeReply(*this, cacheKey());
}

// The time is "" both without a cached list and with one that has no "t".
JsonValue ZVNewFriendListModel::synchronisationBody() {
    auto cached = getData();
    return JsonValue{{"time", cached && cached->t ? *cached->t : ""}};
}

// With cached [A, B] and fetched [C, B2, D], the result is [C, D, A, B2]. The fetched records are
// reused, not copied, so a replaced row's time is written into the caller's object.
std::vector<Ref<ZVNewFriendListItemModel>> ZVNewFriendListModel::modelArarryWith(
    const std::vector<Ref<ZVNewFriendListItemModel>>& cached,
    const std::vector<Ref<ZVNewFriendListItemModel>>& fetched) {
    auto idOf = [](const Ref<ZVNewFriendListItemModel>& r) {
        return r && r->user_id ? *r->user_id : std::string();
    };
    // New people in the server's order; the same person twice is one row,
    // the later record standing at the first one's place.
    std::vector<Ref<ZVNewFriendListItemModel>> fresh;
    std::map<std::string, size_t> freshAt;
    std::vector<Ref<ZVNewFriendListItemModel>> kept = cached;
    std::map<std::string, size_t> cachedAt;
    // emplace ignores a key already present, so if an id is cached twice the first row is the one
    // replaced. Records without an id share the key "".
    for (size_t i = 0; i < cached.size(); ++i) cachedAt.emplace(idOf(cached[i]), i);
    for (const auto& f : fetched) {
        if (!f) continue;
        const std::string id = idOf(f);
        if (auto at = cachedAt.find(id); at != cachedAt.end()) {
            // A changed request keeps its place and its first time.
            f->time = cached[at->second] ? cached[at->second]->time : f->time;
            kept[at->second] = f;
            continue;
        }
        if (auto at = freshAt.find(id); at != freshAt.end()) {
            fresh[at->second] = f;
            continue;
        }
        freshAt.emplace(id, fresh.size());
        fresh.push_back(f);
    }
    if (cached.empty()) return fresh;
    fresh.insert(fresh.end(), kept.begin(), kept.end());
    return fresh;
}

std::vector<std::string> ZVMsgItemModel::texts() const {
    std::vector<std::string> out;
    if (!msgs.is_array()) return out;
    for (const auto& m : msgs)
        if (m.is_string()) out.push_back(m.get<std::string>());
    return out;
}

JsonValue ZVMsgListDataModels::keyMapperDictionary() const {
    return joinedKeyMap(RXJSONResponse::keyMapperDictionary(), JsonValue{{"dataAr", "d"}});
}

// msg stays unset, as a lookup reply has no such field.
Ref<ZVNewFriendDetaiModel> ZVNewFriendDetaiModel::fromLookup(const ZVAddFrinedDatModel& found) {
    auto record = alloc<ZVNewFriendDetaiModel>();
    record->user_id = found.user_id;
    record->user_name = found.user_name;
    record->user_sex = found.user_sex;
    record->note = found.note;
    record->user_area = found.user_area;
    record->user_image = found.user_image;
    record->zv_id = found.zv_id;
    return record;
}
