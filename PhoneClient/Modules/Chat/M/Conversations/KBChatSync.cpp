#include "PhoneClient/Modules/Chat/M/Conversations/KBChatSync.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "Kits/Logging/LogFacade.h"
#include "PhoneClient/Modules/Chat/M/Conversations/KBChatManager.h"
#include "PhoneClient/Modules/Chat/M/Conversations/KBHistoryMarks.h"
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
// `newestSeen` carries the newest id the walk's pages held so far.
void fetchHistoryPage(const Ref<KBMSGConversation>& conversation, const JsonValue& params,
                      const KBHistoryMarks::Walk& walk, std::optional<int64_t> anchor,
                      int64_t newestSeen, int page, KBChatSync::Completion done) {
    alloc<KBMsgListGetReuqest>()->post(
        params, [conversation, walk, anchor, newestSeen, page, done](const Ref<VSAResult>& result) {
            auto reply = result ? vsa_cast<KBMsgListGetModel>(result->value()) : nullptr;
            if (!reply || reply->s != "1") {
                LOG_WARNING("历史消息同步失败 chatroom=%s page=%d",
                            kb_logSafe(conversation->chatroom.value_or("")).c_str(), page);
                finish(done, false);
                return;
            }
            std::vector<Ref<KBMsgListItemModel>> rows;
            std::optional<int64_t> oldest;
            int64_t newest = newestSeen;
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
                newest = std::max(newest, id);
                rows.push_back(row);
            }
            if (!rows.empty()) conversation->saveDBModelNSArray(rows);

            // Keyset on the message id: the next page lies strictly below the
            // oldest id of this one. The walk is whole where a page reaches the
            // room's mark (everything at or below it is stored) or the service
            // has nothing older (a short page, or ids that reach the bottom). It
            // gives up where the service stops moving back (an id not below the
            // previous anchor would repeat a page) or after the page ceiling;
            // then the mark stays, so the next walk fetches the rest.
            const bool reachedMark = oldest && *oldest <= walk.mark;
            const bool shortPage = reply->dataAr.size() < KBChatSync::kHistoryPageSize;
            const bool bottom = oldest && *oldest <= 1;
            const bool stuck = !oldest || (anchor && *oldest >= *anchor);
            if (reachedMark || shortPage || bottom) {
                KBHistoryMarks::walkCompleted(walk, newest);
                finish(done, true);
                return;
            }
            if (stuck || page + 1 >= KBChatSync::kMaxHistoryPages) {
                LOG_WARNING("历史消息同步未完成 chatroom=%s page=%d",
                            kb_logSafe(conversation->chatroom.value_or("")).c_str(), page);
                finish(done, true);
                return;
            }
            JsonValue next{{"chatroom", conversation->chatroom.value_or("")},
                           {"msg_id", std::to_string(*oldest)}};
            fetchHistoryPage(conversation, next, walk, oldest, newest, page + 1, done);
        });
}

}  // namespace

void KBChatSync::syncUnread(Completion done) {
    auto cached = KBUnreadListGetModel::getMsg();
    const uint64_t connection = KBHistoryMarks::unreadSyncStarting();
    alloc<KBUnreadListGetReuqest>()->post(
        KBUnreadListGetReuqest::parametersFor(cached.get()),
        [done, connection](const Ref<VSAResult>& r) {
            auto reply = r ? vsa_cast<KBUnreadListGetModel>(r->value()) : nullptr;
            if (reply) {
                reply->saveToDisk();
                KBChatManager::sharedManager()->saveDBModelNSArray(reply->unreadList);
                KBHistoryMarks::unreadSynced(connection);
            }
            finish(done, reply != nullptr);
        });
}

void KBChatSync::syncHistory(const Ref<KBMSGConversation>& conversation, Completion done) {
    if (!conversation || !conversation->chatroom || conversation->chatroom->empty()) {
        finish(done, false);
        return;
    }
    const int64_t top = kb_messageIdNumber(conversation->msg_id.value_or("")).value_or(0);
    auto walk = KBHistoryMarks::walkStarting(*conversation->chatroom, top);
    fetchHistoryPage(
        conversation,
        KBMsgListGetReuqest::parametersFor(*conversation->chatroom, conversation->msg_id), walk,
        std::nullopt, 0, 0, std::move(done));
}
