#pragma once
// The global search's matching of the cached lists: friends by their shown
// `name`, groups by `group_name`, by the shared pinyin rule, in list order.
// An empty list matches nothing and raises no alert (the search shows an
// empty section for it). Runs on the main thread on every keystroke.
#include <string>
#include <vector>

#include "PhoneClient/Modules/Chat/M/Contacts/ZVFriendListModel.h"
#include "PhoneClient/Modules/Chat/M/Contacts/ZVGroupListModel.h"

namespace ZVGlobalSearchMatch {

std::vector<Ref<ZVFriendListModel>> friends(const std::vector<Ref<ZVFriendListModel>>& list,
                                            const std::string& text);
std::vector<Ref<ZVGroupListModel>> groups(const std::vector<Ref<ZVGroupListModel>>& list,
                                          const std::string& text);

}  // namespace ZVGlobalSearchMatch
