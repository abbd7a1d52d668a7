/*
 * Filters the cached friends and groups by the typed text for the global search, handing each list
 * with a name getter to the shared pinyin filter.
 */
#include "modules/contacts/Model/ZVGlobalSearchMatch.h"

#include "Kits/PinyinSearch/PinyinSearch.h"

namespace ZVGlobalSearchMatch {

std::vector<Ref<ZVFriendListModel>> friends(const std::vector<Ref<ZVFriendListModel>>& list,
                                            const std::string& text) {
    // Empty text returns no rows here, so the filter is not asked about it.
    if (list.empty() || text.empty()) return {};
    // A null record or an absent name is matched as "", which keeps the getter from dereferencing
    // null.
    return kits::PinyinSearch::filter(
        list, [](const Ref<ZVFriendListModel>& f) { return f ? f->name.value_or("") : ""; }, text);
}

std::vector<Ref<ZVGroupListModel>> groups(const std::vector<Ref<ZVGroupListModel>>& list,
                                          const std::string& text) {
    if (list.empty() || text.empty()) return {};
    return kits::PinyinSearch::filter(
        list, [](const Ref<ZVGroupListModel>& g) { return g ? g->group_name.value_or("") : ""; },
        text);
}

}  // namespace ZVGlobalSearchMatch
