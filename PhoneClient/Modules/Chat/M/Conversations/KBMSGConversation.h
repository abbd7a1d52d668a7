#pragma once
// One conversation of the signed-in user: a one-to-one chat or a group. As a
// row it lives in the user's conversation table (kept by KBChatManager); as
// an owner it holds its chat room's message table "BG_" + chatroom, which
// the chat screen pages through.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "PhoneClient/Modules/Chat/M/Messages/KBMsgListItemModel.h"
#include "PhoneClient/Modules/Chat/M/Messages/RXEditableListModel.h"

namespace chat::store {
struct BGRow;
}

class KBMSGConversation : public RXEditableListModel, public RXEditableListItem {
    PF_CLASS(KBMSGConversation, RXEditableListModel)
  public:
    int32_t index = 0;  // carried, never read
    RXText title;
    int64_t conversationType = 0;  // 1 one-to-one, 2 group
    RXText chatroom;
    RXText unread;  // decimal text
    RXText msg_id;
    RXText sender;
    RXText msg;
    std::optional<double> time;  // milliseconds since 1970
    RXText ref_g;
    RXText is_at;
    RXText name;
    RXText uuid;
    RXText role;
    RXText msg_type;
    RXText msg_ver;
    RXText mapping_key;  // the peer's user id of a one-to-one conversation
    RXText is_mute;      // "1" muted
    RXText is_top;       // "1" pinned
    RXText loginState;   // account number of the user owning the row
    Ref<KBMsgListItemModel> lastModel;
    PF_FIELDS(
        KBMSGConversation,
        (index)(title)(conversationType)(chatroom)(unread)(msg_id)(sender)(msg)(time)(ref_g)(is_at)(name)(uuid)(role)(msg_type)(msg_ver)(mapping_key)(is_mute)(is_top)(loginState)(lastModel))

  public:
    using PageBlock = std::function<void(const std::vector<Ref<KBMsgListItemModel>>&)>;

    KBMSGConversation();

    // Declares to the store how conversations and messages are laid out
    // (keys, the list entries and description columns) and registers both
    // classes by name. Idempotent; every conversation made calls it.
    static void declareStoreLayout();

    // --- editable-list item -------------------------------------------
    std::optional<std::string> uniqueID() const override { return chatroom; }
    // The signed-in user's account number.
    std::optional<std::string> zvid() const override;
    // "" for a negative time, else the chat label of time / 1000 s; a
    // missing time counts as 0.
    std::optional<std::string> timeStr() const override;

    // The message table of this conversation: "BG_" + chatroom.
    std::string messageTableName() const;

    // --- message table (synchronous, on the caller's thread) ------------
    // A new row; false when refused (the msg_id is stored already).
    [[nodiscard]] bool insertMessage(const KBMsgListItemModel& message);
    // The same, queued: answers on the store's worker queue once the row is
    // committed (true) or refused (false). A burst of received messages
    // shares one transaction this way. The message must not change until
    // the answer. While the store opens the row waits for it, in order;
    // false when the store cannot be opened.
    void insertMessageAsync(Ref<KBMsgListItemModel> message, std::function<void(bool)> completion);
    // Insert-or-update by (msg_id, chatroom).
    [[nodiscard]] bool updateMessage(const KBMsgListItemModel& message);
    Ref<KBMsgListItemModel> loadMessageWithId(const std::string& msgId);
    [[nodiscard]] bool deleteMessageWithId(const std::string& msgId);
    // Drops the whole message table.
    [[nodiscard]] bool deleteAllMessages();
    void deletToKBMSGConversationDb();
    Ref<KBMsgListItemModel> latestMessageFromOthers();

    // --- paging (asynchronous) -------------------------------------------
    // The newest `limit` rows. Completes on the main thread, where the
    // page is laid into allItems.
    void loadMessagesPage(int32_t page, int32_t limit, PageBlock block);
    // The next older page (page >= 2). Completes on the main thread.
    void loadMoreMessagesPage(int32_t page, int32_t limit, PageBlock block);

    // Stores history rows in one transaction and merges them into allItems.
    void saveDBModelNSArray(const std::vector<Ref<KBMsgListItemModel>>& rows);
    // The same off the main thread: the rows join the store's queued writes
    // (a catch-up of many pages shares transactions with them and with
    // received messages); once every row is committed, on the main thread,
    // they are merged into allItems and `done` hears whether all were
    // stored. Called on the main thread; the rows must not change until
    // `done`.
    void saveDBModelNSArrayAsync(const std::vector<Ref<KBMsgListItemModel>>& rows,
                                 std::function<void(bool allStored)> done);
    // The two halves of it, for a caller that stores many pages and merges
    // them once (a catch-up): the rows queued, `done` on the main thread
    // once all are committed; and rows not yet in allItems appended, then
    // allItems in time order (as sortItemsByDate leaves it).
    void storeHistoryAsync(const std::vector<Ref<KBMsgListItemModel>>& rows,
                           std::function<void(bool allStored)> done);
    void mergeHistory(const std::vector<Ref<KBMsgListItemModel>>& rows);
    // allItems by the messages' time, oldest first (stable).
    void sortItemsByDate();
    // allItems as message records.
    std::vector<Ref<KBMsgListItemModel>> messages() const;

    // --- making conversations (they draw on the conversation list) -------
    // The stored conversation of the room, else conversationWithTarget.
    static Ref<KBMSGConversation> groupConversationWithGroupId(const std::string& chatroom);
    // A new, unsaved conversation: title, pin and mute from the cached group
    // or friend, type 2 for ids of at most 10 characters, else 1.
    static Ref<KBMSGConversation> conversationWithTarget(const std::string& chatroom);

  private:
    // History rows readied for the room's table (room, stamp, a recall that
    // overtook them), as records.
    std::vector<Ref<NSObject>> historyRecords(
        const std::vector<Ref<KBMsgListItemModel>>& rows) const;

    // Where the oldest message row the paging reads have handed out stands:
    // its time and SQLite row id; row id 0 before the first page (row ids
    // start at 1). Working state like allItems: not a field, never stored.
    void markOldest(const chat::store::BGRow& row);
    double oldestTime_ = 0;
    int64_t oldestRowid_ = 0;
};
