#include "modules/groups/Model/ZVGroupNotiRecords.h"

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
    std::vector<Ref<ZVGroupNotiModel>> fresh, kept = cached;
    for (const auto& n : fetched) {
        if (!n) continue;
        const std::string group = groupOf(n);
        bool found = false;
        for (size_t i = 0; i < cached.size(); ++i)
            if (groupOf(cached[i]) == group) {
                kept[i] = n;
                found = true;
                break;
            }
        if (!found) fresh.push_back(n);
    }
    fresh.insert(fresh.end(), kept.begin(), kept.end());
    return fresh;
}
