/*
 * Turns the service's tag replies into records, keeps the filtered tag list in the cache, and
 * works out the parameters for writing tags back. A fetch runs from the request through the cast
 * and the "1" check to the state filter and then the cache, where getData() looks for it later.
 * The zvtags functions hold no state: they compare the ids a screen opened with to the ids it has
 * now, and the differences become the body of the write.
 */
#include "modules/contacts/Model/ZVTagRecords.h"

#include <unordered_set>

#include "PhoneClient/Modules/Chat/M/Contacts/ZVCachedReply.h"
#include "Vessa/Cache/JTCacheKeys.h"
#include "Vessa/Result/VSACast.h"
#include "Vessa/Result/VSAResult.h"
#include "modules/contacts/Model/ZVTagRequests.h"

std::vector<std::string> ZVTagListItemModel::memberIds() const {
    std::vector<std::string> out;
    if (!tag_members.is_array()) return out;
    for (const auto& id : tag_members)
        if (id.is_string()) out.push_back(id.get<std::string>());
    return out;
}

// Null records and friends without a user id are skipped, since nothing could look them up. Names
// are appended under their id rather than replaced, which is why a repeated friend yields a
// repeated name.
ZVTagMemberNames::ZVTagMemberNames(const std::vector<Ref<ZVFriendListModel>>& friends) {
    for (const auto& f : friends) {
        if (!f || !f->user_id) continue;
        const std::string alias = f->user_alias.value_or("");
        names_[*f->user_id].push_back(alias.empty() ? f->user_name.value_or("") : alias);
    }
}

std::string ZVTagMemberNames::memberText(const std::vector<std::string>& ids) const {
    std::string text;
    for (const auto& id : ids) {
        // With u1 named Al and u2 named Bo, the ids u2, x, u1 give "Bo,Al"; the unknown x leaves
        // no gap.
        auto it = names_.find(id);
        if (it == names_.end()) continue;
        for (const auto& name : it->second) {
            text += name;
            text += ',';
        }
    }
    if (text.size() > 1 && text.back() == ',') text.pop_back();
    return text;
}

JsonValue ZVTagListDataModel::keyMapperDictionary() const {
    return joinedKeyMap(RXJSONResponse::keyMapperDictionary(), JsonValue{{"dataAr", "d"}});
}

Ref<ZVTagListDataModel> ZVTagListDataModel::getData() {
    return zv::detail::cachedReply<ZVTagListDataModel>(JTCacheKeys::kTagListDataKey);
}

void ZVTagListDataModel::saveData() const {
    zv::detail::storeReply(*this, JTCacheKeys::kTagListDataKey);
}

std::vector<Ref<ZVTagListItemModel>> ZVTagListDataModel::stateFilter(
    const std::vector<Ref<ZVTagListItemModel>>& list) {
    std::vector<Ref<ZVTagListItemModel>> kept;
    // A missing `state` does not equal "1", so such a tag is dropped along with null records.
    for (const auto& t : list)
        if (t && t->state == "1") kept.push_back(t);
    return kept;
}

void ZVTagListDataModel::nolyGetData() {
    // The reply arrives later and the block captures nothing, so the caller may be gone by then.
    // Filtering has to come before saving, or tags no longer in force would reach the cache.
    alloc<ZVTagListDataReuqest>()->post(JsonValue{{"time", ""}}, [](const Ref<VSAResult>& result) {
        if (!result || result->error()) return;
        auto reply = vsa_cast<ZVTagListDataModel>(result->value());
        if (!reply || reply->s != "1") return;
        reply->dataAr = stateFilter(reply->dataAr);
        reply->saveData();
    });
}

JsonValue ZVDeteleTagBaseModel::keyMapperDictionary() const {
    return joinedKeyMap(RXJSONResponse::keyMapperDictionary(), JsonValue{{"tag_id", "d.tag_id"}});
}

namespace zvtags {

std::vector<std::string> added(const std::vector<std::string>& before,
                               const std::vector<std::string>& now) {
    // From before a, b and now b, c, c the result is c, c: repeats in `now` are kept.
    const std::unordered_set<std::string> had(before.begin(), before.end());
    std::vector<std::string> out;
    for (const auto& id : now)
        if (!had.count(id)) out.push_back(id);
    return out;
}

std::vector<std::string> removed(const std::vector<std::string>& before,
                                 const std::vector<std::string>& now) {
    return added(now, before);
}

JsonValue createParams(const std::string& name, const std::vector<std::string>& memberIds) {
    return JsonValue{{"tag_name", name}, {"target_ids", memberIds}};
}

JsonValue updateParams(const std::string& name, const std::string& tagId,
                       const std::vector<std::string>& openingMembers,
                       const std::vector<std::string>& rowIds) {
    // Opening members a, b and rows b, c send c as added and a as removed; b appears in neither
    // list.
    return JsonValue{{"tag_name", name},
                     {"add_target_ids", added(openingMembers, rowIds)},
                     {"tag_id", tagId},
                     {"sub_target_ids", removed(openingMembers, rowIds)}};
}

JsonValue deleteParams(const std::string& tagId) {
    return JsonValue{{"tag_id", tagId}};
}

JsonValue friendParams(const std::string& targetId, const std::vector<std::string>& openingTagIds,
                       const std::vector<std::string>& chosenTagIds) {
    return JsonValue{{"new_tag_name", ""},
                     {"add_tag_ids", added(openingTagIds, chosenTagIds)},
                     {"target_id", targetId},
                     {"sub_tag_ids", removed(openingTagIds, chosenTagIds)}};
}

}  // namespace zvtags
