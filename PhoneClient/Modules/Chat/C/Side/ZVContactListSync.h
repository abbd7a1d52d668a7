#pragma once
// Brings the cached friend or group list up to date for a screen that needs
// the whole list now: posts the incremental request, merges the reply's
// changed records into the cached ones (read when the reply arrives, so a
// synchronisation saved meanwhile is not undone), hands the merged reply to
// the caller and then stores it, also when the caller has gone meanwhile.
#include <functional>

#include "PhoneClient/Modules/Chat/M/Contacts/ZVFriendListModel.h"
#include "PhoneClient/Modules/Chat/M/Contacts/ZVGroupListModel.h"
#include "Vessa/Result/VSAResult.h"

namespace zvside {

// `merged` is the reply with the merged list on "s" "1", else nullptr (then
// `result` tells what went wrong). Runs on the main thread.
template <class Reply>
using ListSynced = std::function<void(const Ref<Reply>& merged, const Ref<VSAResult>& result)>;

void syncFriendList(ListSynced<ZVFriendListArarryModel> done);
void syncGroupList(ListSynced<ZVGroupListArarryModel> done);

}  // namespace zvside
