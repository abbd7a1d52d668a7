// The history search of the conversation list: one read of the store's
// search index for all listed conversations, on a read connection of its
// own that is opened, and has read the schema, in the background after
// launch.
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
    auto reader = listed.empty() ? nullptr : searchReader();
    if (!reader) {
        // On the main queue, after the current main-thread work, as a
        // search that reads.
        Dispatch::async([complete = std::move(complete)] {
            if (complete) complete({});
        });
        return;
    }
    auto rooms = std::make_shared<std::vector<SearchRoom>>();
    rooms->reserve(listed.size());
    std::vector<std::string> tables;
    tables.reserve(listed.size());
    for (const auto& c : listed) {
        rooms->push_back(SearchRoom{c->title.value_or(""), c->mapping_key.value_or(""),
                                    KBChatRoomInfo{c->chatroom.value_or(""), c->conversationType}});
        tables.push_back("BG_" + rooms->back().info.chatroom);
    }
    reader->searchPrefixAsync(
        std::move(tables), KBMsgListItemModel::classInfo(), "msg", keyword,
        [rooms, keyword, complete = std::move(complete)](std::vector<BGPrefixHits> found) mutable {
            // A row's date text costs more than its read: the rows are made
            // by a few workers side by side, each taking every n-th room,
            // and handed over in the list's order once the last is done.
            struct Build {
                std::vector<BGPrefixHits> found;
                std::vector<Ref<KBMessageSearchResultModel>> rows;
                std::atomic<size_t> left{0};
                SearchCompletion complete;
            };
            constexpr size_t kBuilders = 4;
            auto build = std::make_shared<Build>();
            build->found = std::move(found);
            build->rows.resize(std::min(build->found.size(), rooms->size()));
            build->complete = std::move(complete);
            build->left = kBuilders;
            for (size_t b = 0; b < kBuilders; ++b) {
                dispatch_async(dispatch_get_global_queue(0, 0), [build, rooms, keyword, b] {
                    for (size_t i = b; i < build->rows.size(); i += kBuilders)
                        build->rows[i] = resultFor((*rooms)[i], build->found[i], keyword);
                    if (--build->left != 0) return;
                    std::vector<Ref<KBMessageSearchResultModel>> rows;
                    for (auto& row : build->rows)
                        if (row) rows.push_back(std::move(row));
                    Dispatch::async(
                        [rows = std::move(rows), complete = std::move(build->complete)] {
                            LOG_DEBUG("聊天记录搜索结果 %zu 个会话", rows.size());
                            if (complete) complete(rows);
                        });
                });
            }
        });
}

void KBChatManager::prepareSearch(std::function<void()> ready) {
    // Called on the main thread right after the launch: with no database
    // file yet (the store is still creating it) there is nothing to warm
    // up, and falling back to the store would wait for its open here.
    auto reader = searchReader(/*mayWaitForStore=*/false);
    if (!reader) {
        if (ready) Dispatch::async(std::move(ready));
        return;
    }
    reader->warmUpAsync([ready = std::move(ready)]() mutable {
        if (ready) Dispatch::async(std::move(ready));
    });
}

std::shared_ptr<BGStore> KBChatManager::searchReader(bool mayWaitForStore) {
    // WAL lets a second connection read the file while the store writes,
    // so a search never waits behind a burst of received messages. Opening
    // it is cheap; reading the schema (long with thousands of rooms) is
    // left to its own queue, where prepareSearch starts it early.
    const std::string path = BGStore::defaultPath();
    if (readersPath_ != path || readers_.empty()) {
        readers_.clear();
        readersPath_ = path;
        if (auto reader = BGStore::openForReading(path)) readers_.push_back(reader);
        // No database file yet (or none can be read): the store reads.
        // Without leave to wait, only a store that is open already; the
        // next call tries again.
        if (readers_.empty() && (mayWaitForStore || BGStore::sharedIsOpen())) {
            if (auto store = BGStore::shared()) readers_.push_back(store);
        }
    }
    return readers_.empty() ? nullptr : readers_.front();
}
