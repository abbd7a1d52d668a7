#include "PhoneClient/Modules/Chat/M/Contacts/ZVFriendListModel.h"

#include <any>
#include <cstdlib>

#include "PhoneClient/Modules/Chat/M/Contacts/ZVCachedReply.h"
#include "Foundation/NSNotificationCenter.h"
#include "PhoneClient/Modules/Chat/M/Contacts/ZVContactNotices.h"
#include "PhoneClient/Modules/Chat/M/Contacts/ZVContactRequests.h"
#include "PhoneClient/Modules/Chat/M/Contacts/ZVListMerge.h"
#include "Vessa/Cache/JTCacheKeys.h"
#include "Vessa/Dispatch/Dispatch.h"
#include "Vessa/Result/VSAResult.h"

std::string ZVFriendListModel::nikeName() const {
    if (user_alias) return *user_alias;
    if (user_name) return *user_name;
    return "";
}

void ZVFriendListModel::giveDisplayName() {
    name = (user_alias && !user_alias->empty()) ? user_alias : user_name;
}

JsonValue ZVFriendListArarryModel::keyMapperDictionary() const {
    return joinedKeyMap(RXJSONResponse::keyMapperDictionary(), JsonValue{{"dataAr", "d"}});
}

Ref<ZVFriendListArarryModel> ZVFriendListArarryModel::getData() {
    return zv::detail::cachedReply<ZVFriendListArarryModel>(JTCacheKeys::kFriendDataKey);
}

void ZVFriendListArarryModel::saveData() const {
    zv::detail::storeReply(*this, JTCacheKeys::kFriendDataKey);
    // Every writer of the cached list comes through here (the tabs' own
    // fetches, the profile screens, the synchronisations): whatever draws
    // names, pins or mutes from it hears of the change, on the main thread.
    Dispatch::ui([] {
        NSNotificationCenter::defaultCenter()->postNotificationName(kZVContactListsChanged,
                                                                    nullptr);
    });
}

std::vector<Ref<ZVFriendListModel>> ZVFriendListArarryModel::modelArarryWith(
    const std::vector<Ref<ZVFriendListModel>>& cached,
    const std::vector<Ref<ZVFriendListModel>>& changes) {
    return zv::detail::mergeById(cached, changes, &ZVFriendListModel::user_id,
                                 [](ZVFriendListModel& r) { r.giveDisplayName(); });
}

int64_t ZVFriendListArarryModel::ararryContainsWithArarry(
    const std::vector<Ref<ZVFriendListModel>>& list, const std::string& userId) {
    return zv::detail::indexOfId(list, &ZVFriendListModel::user_id, userId);
}

JsonValue ZVFriendListArarryModel::synchronisationBody() {
    JsonValue body = JsonValue::object();
    auto cached = getData();
    // A cached reply without a time cannot ask for changes: ask for all.
    if (cached && cached->t) body["time"] = *cached->t;
    return body;
}

void ZVFriendListArarryModel::onlyGetFriendListData(std::function<void(bool)> done) {
    alloc<ZVFriendListReuqest>()->post(
        synchronisationBody(), [done = std::move(done)](const Ref<VSAResult>& result) {
            bool saved = false;
            Ref<ZVFriendListArarryModel> reply;
            if (result && !result->error()) {
                if (auto* object = std::any_cast<Ref<NSObject>>(&result->value())) {
                    reply = std::dynamic_pointer_cast<ZVFriendListArarryModel>(*object);
                }
            }
            if (reply && reply->s == "1") {
                // Read the cache again: another synchronisation may have
                // saved since this one started. A reply older than the
                // cache would undo what a newer one saved.
                auto cached = getData();
                if (cached && cached->t && reply->t &&
                    std::strtoll(reply->t->c_str(), nullptr, 10) <
                        std::strtoll(cached->t->c_str(), nullptr, 10)) {
                    if (done) done(false);
                    return;
                }
                reply->dataAr = modelArarryWith(
                    cached ? cached->dataAr : std::vector<Ref<ZVFriendListModel>>{}, reply->dataAr);
                reply->saveData();
                saved = true;
            }
            if (done) done(saved);
        });
}

std::vector<Ref<ZVFriendListModel>> ZVFriendListArarryModel::onlyFriendListData(
    const std::vector<Ref<ZVFriendListModel>>& list) {
    std::vector<Ref<ZVFriendListModel>> out;
    for (const auto& r : list) {
        if (r && !(r->is_blacklist && *r->is_blacklist == "1")) out.push_back(r);
    }
    return out;
}
