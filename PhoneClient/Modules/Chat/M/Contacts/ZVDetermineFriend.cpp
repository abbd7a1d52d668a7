#include "PhoneClient/Modules/Chat/M/Contacts/ZVDetermineFriend.h"

#include <cctype>
#include <mutex>
#include <unordered_map>

#include "Core/Runtime.h"
#include "Dispatch/Dispatch.h"
#include "PhoneClient/Modules/Chat/M/Contacts/ZVFriendListModel.h"
#include "PhoneClient/Modules/Chat/M/Contacts/ZVGroupListModel.h"
#include "PhoneClient/Modules/Chat/M/Contacts/ZVListMerge.h"
#include "Vessa/Cache/JTCache.h"
#include "Vessa/Cache/JTCacheKeys.h"
#include "Vessa/Dispatch/Dispatch.h"
#include "Vessa/Networking/Files/KBFileURL.h"
#include "Vessa/Networking/Session/RXLogonSingleton.h"

namespace {

bool isFriend(const ZVFriendListModel& r) {
    return r.status && *r.status == "1";
}

std::string foldedAccount(const std::string& zvId) {
    std::string folded = zvId;
    for (char& c : folded) c = char(std::tolower(static_cast<unsigned char>(c)));
    return folded;
}

// The cached friend and group lists, decoded once into maps by id. Every
// received message and every listed conversation looks a contact up; the
// lists are decoded again only when their cache entries change, so a lookup
// costs the same with ten thousand contacts as with ten. Each map keeps the
// first record of an id, as the scans it replaces found it. The records are
// shared with later lookups: callers read them and never change them.
struct ContactIndex {
    std::mutex mutex;
    const void* store = nullptr;
    uint64_t friendsSeen = 0, groupsSeen = 0;
    bool friendsRead = false, groupsRead = false;
    std::unordered_map<std::string, Ref<ZVFriendListModel>> anyById;
    std::unordered_map<std::string, Ref<ZVFriendListModel>> friendById;
    std::unordered_map<std::string, Ref<ZVFriendListModel>> friendByAccount;
    std::unordered_map<std::string, Ref<ZVGroupListModel>> groupById;

    // Brings the maps up to the cache; the caller holds `mutex`.
    void refresh() {
        auto cache = JTCache::sharedCache();
        const void* now = cache ? cache->myCache().get() : nullptr;
        if (now != store) {
            store = now;
            friendsRead = groupsRead = false;
        }
        // The generation is read before the value: a write in between
        // only makes the next lookup decode again.
        const uint64_t friends = cache ? cache->generation(JTCacheKeys::kFriendDataKey) : 0;
        if (!friendsRead || friends != friendsSeen) {
            anyById.clear();
            friendById.clear();
            friendByAccount.clear();
            auto cached = ZVFriendListArarryModel::getData();
            for (const auto& r : cached ? cached->dataAr : std::vector<Ref<ZVFriendListModel>>{}) {
                if (!r || !r->user_id) continue;
                anyById.try_emplace(*r->user_id, r);
                if (!isFriend(*r)) continue;
                friendById.try_emplace(*r->user_id, r);
                if (r->zv_id) friendByAccount.try_emplace(foldedAccount(*r->zv_id), r);
            }
            friendsSeen = friends;
            friendsRead = true;
        }
        const uint64_t groups = cache ? cache->generation(JTCacheKeys::kGruopListDataKey) : 0;
        if (!groupsRead || groups != groupsSeen) {
            groupById.clear();
            auto cached = ZVGroupListArarryModel::getData();
            for (const auto& g : cached ? cached->dataAr : std::vector<Ref<ZVGroupListModel>>{})
                if (g && g->group_id) groupById.try_emplace(*g->group_id, g);
            groupsSeen = groups;
            groupsRead = true;
        }
    }

    template <class Map>
    static typename Map::mapped_type find(const Map& map, const std::string& key) {
        const auto it = map.find(key);
        return it == map.end() ? nullptr : it->second;
    }
};

template <class Fn>
auto withIndex(Fn fn) {
    auto& index = platform::Runtime::current().slot<ContactIndex>();
    std::lock_guard lock(index.mutex);
    index.refresh();
    return fn(index);
}

}  // namespace

std::string ZVDetermineFriend::returnUserNameFriendWithUsserId(const std::string& userId) {
    auto r = withIndex([&](ContactIndex& i) { return ContactIndex::find(i.friendById, userId); });
    if (!r) return "";
    if (r->user_alias && !r->user_alias->empty()) return *r->user_alias;
    return r->user_name.value_or("");
}

bool ZVDetermineFriend::determineFriendWithUsserId(const std::string& userId) {
    return !returnUserNameFriendWithUsserId(userId).empty();
}

void ZVDetermineFriend::getNameOrAliasWithUserId(const std::string& userId,
                                                 std::function<void(const std::string&)> complete) {
    auto queue = dispatch_queue_create("ZVDetermineFriend.name", DISPATCH_QUEUE_SERIAL);
    dispatch_async(queue, [userId, complete = std::move(complete)] {
        std::string name = returnUserNameFriendWithUsserId(userId);
        Dispatch::ui([complete, name = std::move(name)] {
            if (complete) complete(name);
        });
    });
}

std::string ZVDetermineFriend::determineFriendWithZvId(const std::string& zvId) {
    // A typed "m…" names the same account as the listed "M…".
    auto r = withIndex([&](ContactIndex& i) {
        return ContactIndex::find(i.friendByAccount, foldedAccount(zvId));
    });
    return r ? r->user_id.value_or("") : "";
}

Ref<ZVFriendListModel> ZVDetermineFriend::getFriendInforWith(const std::string& userId) {
    return withIndex([&](ContactIndex& i) { return ContactIndex::find(i.anyById, userId); });
}

Ref<ZVGroupListModel> ZVDetermineFriend::getGroupInforWith(const std::string& groupId) {
    return withIndex([&](ContactIndex& i) { return ContactIndex::find(i.groupById, groupId); });
}

void ZVDetermineFriend::upFrienDataListWithModel(const Ref<ZVFriendListModel>& model) {
    if (!model || !model->user_id) return;
    auto cached = ZVFriendListArarryModel::getData();
    if (!cached || cached->dataAr.empty()) return;
    const int64_t at =
        zv::detail::indexOfId(cached->dataAr, &ZVFriendListModel::user_id, *model->user_id);
    if (at == zv::detail::kNotFound) return;
    cached->dataAr[size_t(at)] = model;
    cached->saveData();
}

int64_t ZVDetermineFriend::ararryContainsWithArarry(const std::vector<Ref<ZVFriendListModel>>& list,
                                                    const std::string& userId) {
    return zv::detail::indexOfId(list, &ZVFriendListModel::user_id, userId);
}

std::string ZVDetermineFriend::ZVHeadImageUrlImage(const std::string& userId) {
    return KBFileURL::userAvatar(userId);
}

std::string ZVDetermineFriend::ZVgroupHeadImageUrlImage(const std::string& groupId) {
    return KBFileURL::groupAvatar(groupId);
}
