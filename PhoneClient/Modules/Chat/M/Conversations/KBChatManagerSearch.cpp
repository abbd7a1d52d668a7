// The history search of the conversation list: one prefix read of each
// listed conversation's message table, spread over a few read connections.
// Apart from the list's merge and load code, which changes for other reasons.
#include "PhoneClient/Modules/Chat/M/Conversations/KBChatManager.h"

#include <algorithm>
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

// A listed conversation as the search needs it.
struct SearchRoom {
    std::string title;
    std::string userID;
    KBChatRoomInfo info;
};

// The result row of one conversation's matching messages, or nullptr
// when none matched.
Ref<KBMessageSearchResultModel> resultFor(const SearchRoom& room, const std::vector<BGRow>& rows,
                                          const std::string& keyword) {
    if (rows.empty()) return nullptr;
    auto row = alloc<KBMessageSearchResultModel>();
    row->title = room.title;
    row->userID = room.userID;
    auto first = std::dynamic_pointer_cast<KBMsgListItemModel>(rows.front().record);
    if (first) row->message = KBChatinfoData::cofigMessageForModel(*first, room.info);
    if (rows.size() == 1) {
        row->text = (row->message ? row->message->getDateStr() : std::string()) + " 包含" +
                    (row->message ? row->message->content : std::string());
    } else {
        row->text = "共" + std::to_string(rows.size()) + "条 包含" + keyword;
    }
    return row;
}

}  // namespace

void KBChatManager::searchChatHistoryWithKeyword(const std::string& keyword,
                                                 SearchCompletion complete) {
    auto run = std::make_shared<SearchRun>();
    run->complete = std::move(complete);
    auto listed = conversations();
    // The conversations are dealt in turn to a fixed set of read
    // connections; each reads all of its share in one pass on its own queue
    // (one hop and one read transaction, not one per conversation), so a
    // search takes a bounded number of threads however many conversations
    // there are, and the shares are read side by side.
    const auto readers = listed.empty() ? decltype(searchReaders()){} : searchReaders();
    if (readers.empty()) {
        SearchRun::finish(run);
        return;
    }
    std::vector<std::vector<SearchRoom>> shares(std::min(readers.size(), listed.size()));
    for (size_t i = 0; i < listed.size(); ++i) {
        const auto& c = listed[i];
        shares[i % shares.size()].push_back(
            SearchRoom{c->title.value_or(""), c->mapping_key.value_or(""),
                       KBChatRoomInfo{c->chatroom.value_or(""), c->conversationType}});
    }
    run->remaining = shares.size();
    for (size_t r = 0; r < shares.size(); ++r) {
        auto rooms = std::make_shared<std::vector<SearchRoom>>(std::move(shares[r]));
        std::vector<std::string> tables;
        tables.reserve(rooms->size());
        for (const auto& room : *rooms) tables.push_back("BG_" + room.info.chatroom);
        BGQuery q;
        q.where.push_back(BGCondition{"msg", keyword, BGMatch::Prefix});
        readers[r]->queryEachAsync(std::move(tables), KBMsgListItemModel::classInfo(), std::move(q),
                                   [run, rooms, keyword](std::vector<std::vector<BGRow>> found) {
                                       std::vector<Ref<KBMessageSearchResultModel>> rows;
                                       for (size_t i = 0; i < found.size() && i < rooms->size();
                                            ++i) {
                                           if (auto row = resultFor((*rooms)[i], found[i], keyword))
                                               rows.push_back(std::move(row));
                                       }
                                       bool last = false;
                                       {
                                           std::lock_guard<std::mutex> guard(run->lock);
                                           for (auto& row : rows)
                                               run->results.push_back(std::move(row));
                                           last = --run->remaining == 0;
                                       }
                                       if (last) SearchRun::finish(run);
                                   });
    }
}

std::vector<std::shared_ptr<BGStore>> KBChatManager::searchReaders() {
    // WAL lets several connections read the file at once while the store
    // writes; a scan of every message table is bound by reading, so it is
    // spread over a few of them. They need nothing of the main connection,
    // so a search does not wait for that to open first.
    constexpr size_t kSearchReaders = 4;
    const std::string path = BGStore::defaultPath();
    if (readersPath_ != path || readers_.empty()) {
        readers_.clear();
        readersPath_ = path;
        for (size_t i = 0; i < kSearchReaders; ++i) {
            if (auto reader = BGStore::openForReading(path)) readers_.push_back(reader);
        }
        // No database file yet (or none can be read): the store reads.
        if (readers_.empty()) {
            if (auto store = BGStore::shared()) readers_.push_back(store);
        }
    }
    return readers_;
}
