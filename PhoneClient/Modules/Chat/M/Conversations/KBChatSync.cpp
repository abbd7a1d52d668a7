#include "PhoneClient/Modules/Chat/M/Conversations/KBChatSync.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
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

// One history synchronisation in flight. Pages are asked one after the
// other; each page's rows go to the store's queue while the next page is
// asked, and the walk ends once no page is asked any more and every row
// written is committed. Main thread only.
struct HistoryWalk {
    Ref<KBMSGConversation> conversation;
    KBHistoryMarks::Walk marks;
    KBChatSync::Completion done;
    int64_t newest = 0;  // the newest id the pages held
    // The pages' rows, merged into the conversation's list once at the end
    // (one sort for the whole catch-up, not one a page).
    std::vector<Ref<KBMsgListItemModel>> rows;
    int writing = 0;     // pages whose rows are not yet committed
    bool asking = true;  // a page request is on its way
    bool whole = false;  // the pages reached the mark or the oldest message
    bool requestFailed = false;
    bool writeRefused = false;
    bool finished = false;
};

// Ends the walk once nothing is on its way. The mark moves only over rows
// that are committed: a refused row keeps it where it was, so the next
// walk asks for that stretch again.
void settle(const std::shared_ptr<HistoryWalk>& w) {
    if (w->finished || w->asking || w->writing > 0) return;
    w->finished = true;
    if (!w->rows.empty()) w->conversation->mergeHistory(std::exchange(w->rows, {}));
    if (w->whole && !w->writeRefused) KBHistoryMarks::walkCompleted(w->marks, w->newest);
    finish(w->done, !w->requestFailed && !w->writeRefused);
}

// One history call and, while the page says there is more, the next one
// below its oldest message. `anchor` is the id the page was asked below
// (nullopt for the first call, which asks below the latest id + 1).
void fetchHistoryPage(const std::shared_ptr<HistoryWalk>& w, const JsonValue& params,
                      std::optional<int64_t> anchor, int page) {
    alloc<KBMsgListGetReuqest>()->post(params, [w, anchor, page](const Ref<VSAResult>& result) {
        const auto& conversation = w->conversation;
        auto reply = result ? vsa_cast<KBMsgListGetModel>(result->value()) : nullptr;
        if (!reply || reply->s != "1") {
            LOG_WARNING("历史消息同步失败 chatroom=%s page=%d",
                        kb_logSafe(conversation->chatroom.value_or("")).c_str(), page);
            w->asking = false;
            w->requestFailed = true;
            settle(w);
            return;
        }
        std::vector<Ref<KBMsgListItemModel>> rows;
        std::optional<int64_t> oldest;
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
            w->newest = std::max(w->newest, id);
            rows.push_back(row);
        }
        if (!rows.empty()) {
            ++w->writing;
            w->rows.insert(w->rows.end(), rows.begin(), rows.end());
            conversation->storeHistoryAsync(rows, [w](bool allStored) {
                --w->writing;
                if (!allStored) w->writeRefused = true;
                settle(w);
            });
        }

        // Keyset on the message id: the next page lies strictly below the
        // oldest id of this one. The walk is whole where a page reaches the
        // room's mark (everything at or below it is stored) or the service
        // has nothing older (a short page, or ids that reach the bottom). It
        // gives up where the service stops moving back (an id not below the
        // previous anchor would repeat a page) or after the page ceiling;
        // then the mark stays, so the next walk fetches the rest.
        const bool reachedMark = oldest && *oldest <= w->marks.mark;
        const bool shortPage = reply->dataAr.size() < KBChatSync::kHistoryPageSize;
        const bool bottom = oldest && *oldest <= 1;
        const bool stuck = !oldest || (anchor && *oldest >= *anchor);
        if (reachedMark || shortPage || bottom) {
            w->asking = false;
            w->whole = true;
            settle(w);
            return;
        }
        if (stuck || page + 1 >= KBChatSync::kMaxHistoryPages) {
            LOG_WARNING("历史消息同步未完成 chatroom=%s page=%d",
                        kb_logSafe(conversation->chatroom.value_or("")).c_str(), page);
            w->asking = false;
            settle(w);
            return;
        }
        JsonValue next{{"chatroom", conversation->chatroom.value_or("")},
                       {"msg_id", std::to_string(*oldest)}};
        fetchHistoryPage(w, next, oldest, page + 1);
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
    auto w = std::make_shared<HistoryWalk>();
    w->conversation = conversation;
    w->marks = KBHistoryMarks::walkStarting(*conversation->chatroom, top);
    w->done = std::move(done);
    fetchHistoryPage(
        w, KBMsgListGetReuqest::parametersFor(*conversation->chatroom, conversation->msg_id),
        std::nullopt, 0);
}
