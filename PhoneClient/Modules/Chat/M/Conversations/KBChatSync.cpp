#include "PhoneClient/Modules/Chat/M/Conversations/KBChatSync.h"

#include <optional>
#include <string>
#include <vector>

#include "Kits/Logging/LogFacade.h"
#include "PhoneClient/Modules/Chat/M/Conversations/KBChatManager.h"
#include "PhoneClient/Modules/Chat/M/Conversations/KBMSGConversation.h"
#include "PhoneClient/Modules/Chat/M/Messages/KBMsgIdCheck.h"
#include "PhoneClient/Modules/Chat/M/Messages/KBMsgRequests.h"
#include "PhoneClient/Modules/Chat/M/Messages/KBMsgSyncModels.h"
#include "Vessa/Result/VSACast.h"
#include "Vessa/Result/VSAResult.h"

namespace {

void finish(const KBChatSync::Completion& done, bool ok) {
    if (done) done(ok);
}

// One history call and, while the page says there is more, the next one
// below its oldest message. `anchor` is the id the page was asked below
// (nullopt for the first call, which asks below the latest id + 1).
void fetchHistoryPage(const Ref<KBMSGConversation>& conversation, const JsonValue& params,
                      std::optional<int64_t> anchor, int page, KBChatSync::Completion done) {
    alloc<KBMsgListGetReuqest>()->post(
        params, [conversation, anchor, page, done](const Ref<VSAResult>& result) {
            auto reply = result ? vsa_cast<KBMsgListGetModel>(result->value()) : nullptr;
            if (!reply || reply->s != "1") {
                LOG_WARNING("历史消息同步失败 chatroom=%s page=%d",
                            kb_logSafe(conversation->chatroom.value_or("")).c_str(), page);
                finish(done, false);
                return;
            }
            std::vector<Ref<KBMsgListItemModel>> rows;
            std::optional<int64_t> oldest;
            bool reachedStored = false;
            for (const auto& row : reply->dataAr) {
                if (!row) continue;
                if (auto refusal = kb_refusalOf(*row)) {
                    LOG_WARNING("历史消息已拒绝 chatroom=%s: %s",
                                kb_logSafe(conversation->chatroom.value_or("")).c_str(),
                                refusal->c_str());
                    continue;
                }
                const int64_t id = *kb_messageIdNumber(*row->msg_id);
                if (!oldest || id < *oldest) oldest = id;
                if (!reachedStored && conversation->loadMessageWithId(*row->msg_id))
                    reachedStored = true;
                rows.push_back(row);
            }
            if (!rows.empty()) conversation->saveDBModelNSArray(rows);

            // Keyset on the message id: the next page lies strictly below the
            // oldest id of this one. The walk ends where the store already holds
            // what follows, where the service has nothing older (a short page,
            // or ids that reach the bottom), or where the service stops moving
            // back (an id not below the previous anchor would repeat a page).
            const bool shortPage = reply->dataAr.size() < KBChatSync::kHistoryPageSize;
            const bool stuck = !oldest || *oldest <= 1 || (anchor && *oldest >= *anchor);
            if (reachedStored || shortPage || stuck || page + 1 >= KBChatSync::kMaxHistoryPages) {
                finish(done, true);
                return;
            }
            JsonValue next{{"chatroom", conversation->chatroom.value_or("")},
                           {"msg_id", std::to_string(*oldest)}};
            fetchHistoryPage(conversation, next, oldest, page + 1, done);
        });
}

}  // namespace

void KBChatSync::syncUnread(Completion done) {
    auto cached = KBUnreadListGetModel::getMsg();
    alloc<KBUnreadListGetReuqest>()->post(
        KBUnreadListGetReuqest::parametersFor(cached.get()), [done](const Ref<VSAResult>& r) {
            auto reply = r ? vsa_cast<KBUnreadListGetModel>(r->value()) : nullptr;
            if (reply) {
                reply->saveToDisk();
                KBChatManager::sharedManager()->saveDBModelNSArray(reply->unreadList);
            }
            finish(done, reply != nullptr);
        });
}

void KBChatSync::syncHistory(const Ref<KBMSGConversation>& conversation, Completion done) {
    if (!conversation || !conversation->chatroom || conversation->chatroom->empty()) {
        finish(done, false);
        return;
    }
    fetchHistoryPage(
        conversation,
        KBMsgListGetReuqest::parametersFor(*conversation->chatroom, conversation->msg_id),
        std::nullopt, 0, std::move(done));
}
