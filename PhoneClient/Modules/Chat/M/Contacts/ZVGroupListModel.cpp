#include "PhoneClient/Modules/Chat/M/Contacts/ZVGroupListModel.h"

#include <any>

#include "PhoneClient/Modules/Chat/M/Contacts/ZVCachedReply.h"
#include "Foundation/NSNotificationCenter.h"
#include "PhoneClient/Modules/Chat/M/Contacts/ZVContactNotices.h"
#include "PhoneClient/Modules/Chat/M/Contacts/ZVContactRequests.h"
#include "PhoneClient/Modules/Chat/M/Contacts/ZVListMerge.h"
#include "Vessa/Cache/JTCacheKeys.h"
#include "Vessa/Dispatch/Dispatch.h"
#include "Vessa/Result/VSAResult.h"

JsonValue ZVGroupListArarryModel::keyMapperDictionary() const {
    return joinedKeyMap(RXJSONResponse::keyMapperDictionary(), JsonValue{{"dataAr", "d"}});
}

Ref<ZVGroupListArarryModel> ZVGroupListArarryModel::getData() {
    return zv::detail::cachedReply<ZVGroupListArarryModel>(JTCacheKeys::kGruopListDataKey);
}

void ZVGroupListArarryModel::saveData() const {
    zv::detail::storeReply(*this, JTCacheKeys::kGruopListDataKey);
    // Every writer of the cached list comes through here (the tabs' own
    // fetches, the profile screens, the synchronisations): whatever draws
    // names, pins or mutes from it hears of the change, on the main thread.
    Dispatch::ui([] {
        NSNotificationCenter::defaultCenter()->postNotificationName(kZVContactListsChanged,
                                                                    nullptr);
    });
}

std::vector<Ref<ZVGroupListModel>> ZVGroupListArarryModel::modelArarryWith(
    const std::vector<Ref<ZVGroupListModel>>& cached,
    const std::vector<Ref<ZVGroupListModel>>& changes) {
    return zv::detail::mergeById(cached, changes, &ZVGroupListModel::group_id,
                                 [](ZVGroupListModel& r) { r.name = r.group_name; });
}

int64_t ZVGroupListArarryModel::ararryContainsWithArarry(
    const std::vector<Ref<ZVGroupListModel>>& list, const std::string& groupId) {
    return zv::detail::indexOfId(list, &ZVGroupListModel::group_id, groupId);
}

JsonValue ZVGroupListArarryModel::synchronisationBody() {
    auto cached = getData();
    return JsonValue{{"time", cached && cached->t ? *cached->t : std::string()}};
}

void ZVGroupListArarryModel::onlyGetGroupData(std::function<void(bool)> done) {
    alloc<ZVGroupListReuqest>()->post(
        synchronisationBody(), [done = std::move(done)](const Ref<VSAResult>& result) {
            bool saved = false;
            Ref<ZVGroupListArarryModel> reply;
            if (result && !result->error()) {
                if (auto* object = std::any_cast<Ref<NSObject>>(&result->value())) {
                    reply = std::dynamic_pointer_cast<ZVGroupListArarryModel>(*object);
                }
            }
            if (reply && reply->s == "1") {
                // Read the cache again: another synchronisation may have
                // saved since this one started.
                auto cached = getData();
                reply->dataAr = modelArarryWith(
                    cached ? cached->dataAr : std::vector<Ref<ZVGroupListModel>>{}, reply->dataAr);
                reply->saveData();
                saved = true;
            }
            if (done) done(saved);
        });
}
