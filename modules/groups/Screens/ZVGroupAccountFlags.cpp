/*
 * Sends a group's mute and top flags to the server and, once it accepts them, mirrors them into
 * two local records. The reply handler calls the store function first and then the callback. Both
 * flags go out and are stored together, so a caller changing one must pass the current value of
 * the other.
 */
#include "modules/groups/Screens/ZVGroupAccountFlags.h"

#include "PhoneClient/Modules/Chat/M/Contacts/ZVGroupListModel.h"
#include "PhoneClient/Modules/Chat/M/Conversations/KBChatManager.h"
#include "PhoneClient/Modules/Chat/M/Conversations/KBMSGConversation.h"
#include "UIKit/UIView.h"
#include "app/Base/ZVReplies.h"
#include "modules/groups/Model/ZVGroupRequests.h"

void zvGroupStoreAccountFlags(const std::string& groupId, const std::string& isMute,
                              const std::string& isTop) {
    // Matching records are changed in place, so the list is saved only when one was found. With no
    // cached list or no match, the conversation below is still updated.
    if (auto cached = ZVGroupListArarryModel::getData()) {
        bool found = false;
        for (const auto& g : cached->dataAr)
            if (g && g->group_id == groupId) {
                g->is_mute = isMute;
                g->is_top = isTop;
                found = true;
            }
        if (found) cached->saveData();
    }
    auto manager = KBChatManager::sharedManager();
    if (auto conversation = manager->getConversationForChatRoom(groupId)) {
        conversation->is_mute = isMute;
        conversation->is_top = isTop;
        (void)manager->updateConversation(conversation);
        manager->replaceItem(conversation);
        manager->updateAllConversation();
    }
}

void zvGroupSendAccountFlags(const std::string& groupId, const std::string& isMute,
                             const std::string& isTop, const Weak<UIView>& toastView,
                             std::function<void(bool ok)> done) {
    const JsonValue params{{"group_id", groupId}, {"is_mute", isMute}, {"is_top", isTop}};
    // The strings are captured by value, so a late reply does not depend on the caller's own. The
    // view is held weakly: if it is gone, the toast is skipped and `done` still runs.
    alloc<ZVAccountGroupUpdateReuqest>()->post(
        params, [groupId, isMute, isTop, toastView, done](const Ref<VSAResult>& result) {
            auto reply = zv::replyOf<RXJSONResponse>(result);
            const bool ok = zv::succeeded(reply);
            if (ok) {
                zvGroupStoreAccountFlags(groupId, isMute, isTop);
            } else if (auto view = toastView.lock()) {
                zv::showFailure(result, reply, view);
            }
            if (done) done(ok);
        });
}
