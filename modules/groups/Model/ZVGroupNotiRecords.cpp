/*
 * Keeps the signed-in user's group notices between fetches and merges new ones into them. The
 * cached "t" goes out as the next request's "time", and modelArarryWith joins the reply to the
 * cached list. The merge only returns a list; saveData stores the object it is called on, so the
 * merged list must be in dataAr before saving.
 */
#include "modules/groups/Model/ZVGroupNotiRecords.h"

#include <unordered_map>

#include "PhoneClient/Modules/Chat/M/Contacts/ZVCachedReply.h"
#include "Vessa/Networking/Session/KBAccountGetModel.h"

std::string ZVGroupNotiModel::person(const JsonValue& who, const char* key) {
    if (!who.is_object()) return {};
    auto it = who.find(key);
    return it != who.end() && it->is_string() ? it->get<std::string>() : std::string();
}

JsonValue ZVGroupNotiArarryModel::keyMapperDictionary() const {
    return joinedKeyMap(RXJSONResponse::keyMapperDictionary(), JsonValue{{"dataAr", "d"}});
}

std::string ZVGroupNotiArarryModel::cacheKey() {
    auto own = KBAccountGetModel::getData();
    // With no account or no user id the key is the bare prefix.
    return std::string("kGroupNotiDataKey") + (own && own->user_id ? *own->user_id : "");
}

Ref<ZVGroupNotiArarryModel> ZVGroupNotiArarryModel::getData() {
    return zv::detail::cachedReply<ZVGroupNotiArarryModel>(cacheKey());
}

void ZVGroupNotiArarryModel::saveData() const {
    zv::detail::storeReply(*this, cacheKey());
}

JsonValue ZVGroupNotiArarryModel::synchronisationBody() {
    auto cached = getData();
    return JsonValue{{"time", cached && cached->t ? *cached->t : ""}};
}

std::vector<Ref<ZVGroupNotiModel>> ZVGroupNotiArarryModel::modelArarryWith(
    const std::vector<Ref<ZVGroupNotiModel>>& cached,
    const std::vector<Ref<ZVGroupNotiModel>>& fetched) {
    if (cached.empty()) return fetched;
    auto groupOf = [](const Ref<ZVGroupNotiModel>& n) {
        return n && n->group_id ? *n->group_id : std::string();
    };
    // Where each group first stands in the cached list.
    std::unordered_map<std::string, size_t> firstAt;
    // emplace keeps the first index, so a later cached notice of the same group stays untouched by
    // the merge.
    for (size_t i = 0; i < cached.size(); ++i) firstAt.emplace(groupOf(cached[i]), i);
    std::vector<Ref<ZVGroupNotiModel>> fresh, kept = cached;
    for (const auto& n : fetched) {
        if (!n) continue;
        auto at = firstAt.find(groupOf(n));
        // The index covers cached groups only: cached [A, B] with fetched [C, B2, C2] gives [C,
        // C2, A, B2], both notices of C staying.
        if (at != firstAt.end())
            kept[at->second] = n;
        else
            fresh.push_back(n);
    }
    fresh.insert(fresh.end(), kept.begin(), kept.end());
    return fresh;
}
