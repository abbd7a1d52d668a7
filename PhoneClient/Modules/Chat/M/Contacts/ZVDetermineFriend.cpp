#include "PhoneClient/Modules/Chat/M/Contacts/ZVDetermineFriend.h"

#include "Dispatch/Dispatch.h"
#include "PhoneClient/Modules/Chat/M/Contacts/ZVFriendListModel.h"
#include "PhoneClient/Modules/Chat/M/Contacts/ZVGroupListModel.h"
#include "PhoneClient/Modules/Chat/M/Contacts/ZVListMerge.h"
#include "Vessa/Dispatch/Dispatch.h"
#include "Vessa/Networking/Files/KBFileURL.h"
#include "Vessa/Networking/Session/RXLogonSingleton.h"

namespace {

std::vector<Ref<ZVFriendListModel>> cachedFriends() {
    auto cached = ZVFriendListArarryModel::getData();
    return cached ? cached->dataAr : std::vector<Ref<ZVFriendListModel>>{};
}

bool isFriend(const ZVFriendListModel& r) {
    return r.status && *r.status == "1";
}

}  // namespace

std::string ZVDetermineFriend::returnUserNameFriendWithUsserId(const std::string& userId) {
    for (const auto& r : cachedFriends()) {
        if (!r || r->user_id != userId || !isFriend(*r)) continue;
        if (r->user_alias && !r->user_alias->empty()) return *r->user_alias;
        return r->user_name.value_or("");
    }
    return "";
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
    for (const auto& r : cachedFriends()) {
        if (r && r->zv_id && RXLogonSingleton::sameAccount(r->zv_id, zvId) && isFriend(*r))
            return r->user_id.value_or("");
    }
    return "";
}

Ref<ZVFriendListModel> ZVDetermineFriend::getFriendInforWith(const std::string& userId) {
    auto list = cachedFriends();
    const int64_t at = zv::detail::indexOfId(list, &ZVFriendListModel::user_id, userId);
    return at == zv::detail::kNotFound ? nullptr : list[size_t(at)];
}

Ref<ZVGroupListModel> ZVDetermineFriend::getGroupInforWith(const std::string& groupId) {
    auto cached = ZVGroupListArarryModel::getData();
    if (!cached) return nullptr;
    const int64_t at = zv::detail::indexOfId(cached->dataAr, &ZVGroupListModel::group_id, groupId);
    return at == zv::detail::kNotFound ? nullptr : cached->dataAr[size_t(at)];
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
