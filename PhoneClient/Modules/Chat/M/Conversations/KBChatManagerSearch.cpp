// The history search of the conversation list: the store's one search
// index read for the listed conversations, on a few read connections of
// its own that are opened, and have read the schema, in the background
// after launch.
#include "PhoneClient/Modules/Chat/M/Conversations/KBChatManager.h"

#include <algorithm>
#include <atomic>

#include "Dispatch/Dispatch.h"
#include "Kits/Logging/LogFacade.h"
#include "PhoneClient/Modules/Chat/M/Conversations/KBMSGConversation.h"
#include "PhoneClient/Modules/Chat/M/Conversations/KBMessageSearchResultModel.h"
#include "PhoneClient/Modules/Chat/M/Messages/KBChatinfoData.h"
#include "PhoneClient/Modules/Chat/M/Messages/KBMsgListItemModel.h"
#include "PhoneClient/Modules/Chat/M/Store/BGStore.h"
#include "Vessa/Dispatch/Dispatch.h"

using chat::store::BGPrefixHits;
using chat::store::BGStore;

namespace {

// A listed conversation as the search needs it.
struct SearchRoom {
    std::string title;
    std::string userID;
    KBChatRoomInfo info;
};

// The result row of one conversation's matching messages, or nullptr
// when none matched.
Ref<KBMessageSearchResultModel> resultFor(const SearchRoom& room, const BGPrefixHits& hits,
                                          const std::string& keyword) {
    if (hits.count == 0) return nullptr;
    auto row = alloc<KBMessageSearchResultModel>();
    row->title = room.title;
    row->userID = room.userID;
    auto first =
        hits.first ? std::dynamic_pointer_cast<KBMsgListItemModel>(hits.first->record) : nullptr;
    if (first) row->message = KBChatinfoData::cofigMessageForModel(*first, room.info);
    if (hits.count == 1) {
        row->text = (row->message ? row->message->getDateStr() : std::string()) + " 包含" +
                    (row->message ? row->message->content : std::string());
    } else {
        row->text = "共" + std::to_string(hits.count) + "条 包含" + keyword;
    }
    return row;
}

}  // namespace

void KBChatManager::searchChatHistoryWithKeyword(const std::string& keyword,
                                                 SearchCompletion complete) {
    auto listed = conversations();
    auto readers = listed.empty() ? decltype(searchReaders()){} : searchReaders();
    if (readers.empty()) {
        // On the main queue, after the current main-thread work, as a
        // search that reads.
        Dispatch::async([complete = std::move(complete)] {
            if (complete) complete({});
        });
        return;
    }
    // The rooms are dealt in turn to the read connections; each finds its
    // share through the one index, then reads the first matching row of
    // each of its rooms found and makes their result rows (the row's read
    // and its date text cost more than the index), side by side with the
    // others. The rows are handed over in the list's order once the last
    // share is done.
    struct Run {
        std::vector<SearchRoom> rooms;
        std::vector<Ref<KBMessageSearchResultModel>> rows;
        std::atomic<size_t> left{0};
        SearchCompletion complete;
    };
    auto run = std::make_shared<Run>();
    run->rooms.reserve(listed.size());
    for (const auto& c : listed) {
        run->rooms.push_back(
            SearchRoom{c->title.value_or(""), c->mapping_key.value_or(""),
                       KBChatRoomInfo{c->chatroom.value_or(""), c->conversationType}});
    }
    run->rows.resize(run->rooms.size());
    run->complete = std::move(complete);
    const size_t shares = std::min(readers.size(), run->rooms.size());
    run->left = shares;
    for (size_t r = 0; r < shares; ++r) {
        std::vector<std::string> tables;
        for (size_t i = r; i < run->rooms.size(); i += shares)
            tables.push_back("BG_" + run->rooms[i].info.chatroom);
        readers[r]->searchPrefixAsync(
            std::move(tables), KBMsgListItemModel::classInfo(), "msg", keyword,
            [run, keyword, r, shares](std::vector<BGPrefixHits> found) {
                for (size_t k = 0; k < found.size(); ++k) {
                    const size_t i = r + k * shares;
                    if (i < run->rooms.size())
                        run->rows[i] = resultFor(run->rooms[i], found[k], keyword);
                }
                if (--run->left != 0) return;
                std::vector<Ref<KBMessageSearchResultModel>> rows;
                for (auto& row : run->rows)
                    if (row) rows.push_back(std::move(row));
                Dispatch::async([rows = std::move(rows), complete = std::move(run->complete)] {
                    LOG_DEBUG("聊天记录搜索结果 %zu 个会话", rows.size());
                    if (complete) complete(rows);
                });
            });
    }
}

void KBChatManager::prepareSearch(std::function<void()> ready) {
    auto readers = searchReaders();
    struct Pending {
        std::atomic<size_t> left{0};
        std::function<void()> ready;
    };
    auto pending = std::make_shared<Pending>();
    pending->left = readers.size();
    pending->ready = std::move(ready);
    if (readers.empty()) {
        if (pending->ready) Dispatch::async(std::move(pending->ready));
        return;
    }
    for (const auto& reader : readers) {
        reader->warmUpAsync([pending] {
            if (--pending->left == 0 && pending->ready) Dispatch::async(std::move(pending->ready));
        });
    }
}

std::vector<std::shared_ptr<BGStore>> KBChatManager::searchReaders() {
    // WAL lets other connections read the file while the store writes, so
    // a search never waits behind a burst of received messages; a few of
    // them read the rooms found side by side. Opening one is cheap; reading
    // the schema (long with thousands of rooms) is left to its own queue,
    // where prepareSearch starts it early.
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
