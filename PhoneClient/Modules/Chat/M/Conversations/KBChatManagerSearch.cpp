// The history search of the conversation list: one prefix read of each
// listed conversation's message table, spread over a few read connections.
// Apart from the list's merge and load code, which changes for other reasons.
#include "PhoneClient/Modules/Chat/M/Conversations/KBChatManager.h"

#include <mutex>

#include "Kits/Logging/LogFacade.h"
#include "PhoneClient/Modules/Chat/M/Conversations/KBMSGConversation.h"
#include "PhoneClient/Modules/Chat/M/Conversations/KBMessageSearchResultModel.h"
#include "PhoneClient/Modules/Chat/M/Messages/KBChatinfoData.h"
#include "PhoneClient/Modules/Chat/M/Messages/KBMsgListItemModel.h"
#include "PhoneClient/Modules/Chat/M/Store/BGStore.h"
#include "Vessa/Dispatch/Dispatch.h"

using chat::store::BGCondition;
using chat::store::BGMatch;
using chat::store::BGQuery;
using chat::store::BGRow;
using chat::store::BGStore;

namespace {

// What one history search shares between its reads.
struct SearchRun {
    std::mutex lock;
    std::vector<Ref<KBMessageSearchResultModel>> results;
    size_t remaining = 0;
    KBChatManager::SearchCompletion complete;

    // On the main queue, after the current main-thread work.
    static void finish(const std::shared_ptr<SearchRun>& run) {
        Dispatch::async([run] {
            LOG_DEBUG("聊天记录搜索结果 %zu 个会话", run->results.size());
            if (run->complete) run->complete(run->results);
        });
    }
};

}  // namespace

void KBChatManager::searchChatHistoryWithKeyword(const std::string& keyword,
                                                 SearchCompletion complete) {
    auto run = std::make_shared<SearchRun>();
    run->complete = std::move(complete);
    auto listed = conversations();
    auto store = BGStore::shared();
    if (listed.empty() || !store) {
        SearchRun::finish(run);
        return;
    }
    run->remaining = listed.size();
    // One read per conversation, dealt in turn to a fixed set of read
    // connections: each runs its reads one by one on its own queue, so a
    // search takes a bounded number of threads however many conversations
    // there are, and the scans of different tables overlap.
    const auto readers = searchReaders(store);
    size_t turn = 0;
    for (const auto& c : listed) {
        const auto& reader = readers[turn++ % readers.size()];
        const std::string title = c->title.value_or("");
        const std::string userID = c->mapping_key.value_or("");
        const KBChatRoomInfo room{c->chatroom.value_or(""), c->conversationType};
        const std::string table = "BG_" + room.chatroom;
        BGQuery q;
        q.where.push_back(BGCondition{"msg", keyword, BGMatch::Prefix});
        reader->queryAsync(
            table, KBMsgListItemModel::classInfo(), std::move(q),
            [run, title, userID, room, keyword](std::vector<BGRow> rows) {
                Ref<KBMessageSearchResultModel> row;
                if (!rows.empty()) {
                    row = alloc<KBMessageSearchResultModel>();
                    row->title = title;
                    row->userID = userID;
                    auto first = std::dynamic_pointer_cast<KBMsgListItemModel>(rows.front().record);
                    if (first) row->message = KBChatinfoData::cofigMessageForModel(*first, room);
                    if (rows.size() == 1) {
                        row->text = (row->message ? row->message->getDateStr() : std::string()) +
                                    " 包含" +
                                    (row->message ? row->message->content : std::string());
                    } else {
                        row->text = "共" + std::to_string(rows.size()) + "条 包含" + keyword;
                    }
                }
                bool last = false;
                {
                    std::lock_guard<std::mutex> guard(run->lock);
                    if (row) run->results.push_back(std::move(row));
                    last = --run->remaining == 0;
                }
                if (last) SearchRun::finish(run);
            });
    }
}

std::vector<std::shared_ptr<BGStore>> KBChatManager::searchReaders(
    const std::shared_ptr<BGStore>& store) {
    // WAL lets several connections read the file at once while the store
    // writes; a scan of every message table is bound by reading, so it is
    // spread over a few of them.
    constexpr size_t kSearchReaders = 4;
    if (readersOf_.lock() != store || readers_.empty()) {
        readers_.clear();
        readersOf_ = store;
        for (size_t i = 0; i < kSearchReaders; ++i) {
            if (auto reader = BGStore::open(BGStore::defaultPath())) readers_.push_back(reader);
        }
        if (readers_.empty()) readers_.push_back(store);
    }
    return readers_;
}
