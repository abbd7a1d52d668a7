#pragma once
// The conversation list of the signed-in user: one process-wide list of
// conversations in display order, kept in a table of the local database
// named after the user's own account number. It merges the unread list the
// server sends, works out the unread badge, maps between one-to-one chat
// room ids and peer ids, sends read receipts, searches the message history
// and is reset when the session ends.
//
// The list itself is changed on the main thread only. Every statement on
// the conversation table goes through one serial queue of the manager, so
// a save queued by the unread merge is never overtaken by a later update,
// delete or load of the same table.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Dispatch/Dispatch.h"
#include "PhoneClient/Modules/Chat/M/Messages/RXEditableListModel.h"

class KBMSGConversation;
class KBMessageSearchResultModel;
class KBUnreadListData;
namespace chat::store {
class BGStore;
}

class KBChatManager : public RXEditableListModel {
    PF_CLASS(KBChatManager, RXEditableListModel)
  public:
    using SearchCompletion =
        std::function<void(const std::vector<Ref<KBMessageSearchResultModel>>&)>;

    KBChatManager();

    // The one instance, made on first use.
    static Ref<KBChatManager> sharedManager();

    // The account number the conversation table is named after, or nullopt
    // when nobody is signed in. It is the number the server confirmed (the
    // own profile's), so a number typed in another letter case at sign-in
    // does not open a second table for the same account; before the profile
    // is known, the typed number in upper case (the server's form).
    static std::optional<std::string> ownAccountNumber();

    // --- the list and its table ------------------------------------------
    // Replaces the list with every stored row of the own table, with the
    // unread merges made while the read ran laid over them, sorted, and
    // then calls `complete` on the main thread. Without an own account
    // number the list is emptied and `complete` still runs.
    void getAllConversationFromDBComplete(std::function<void()> complete);
    // Fills an empty list with the copy kept beside the database (see
    // KBChatListSnapshot), so the list draws before the store has opened;
    // the next load replaces it with the stored rows. True when it did.
    // Main thread.
    bool showListSnapshot();
    // The stored row of the chat room, or nullptr. Synchronous.
    Ref<KBMSGConversation> getConversationForChatRoom(const std::string& chatroom);
    // A new conversation made from an unread-list row.
    Ref<KBMSGConversation> getForData(const KBUnreadListData& row);
    // Merges unread-list rows into the list (in place, or appended) and
    // saves them in the background; rows whose uuid begins with "skip"
    // (mass sends) are left out, and so is a row whose latest message is
    // older (by id) than the listed one's, so replies merged out of order
    // never take a conversation back.
    void saveDBModelNSArray(const std::vector<Ref<KBUnreadListData>>& rows);
    // Gives every listed conversation its title, pin and mute flags again
    // from the cached friend and group lists, by the rules of the unread
    // merge (after a list synchronisation changed the cache), stores the
    // ones that changed and sorts the list again. True when any changed.
    bool retakeContactFlags();
    // Puts a listed conversation in its entry's place and stores it. True
    // only when it was listed and the store kept it.
    [[nodiscard]] bool updateConversation(const Ref<KBMSGConversation>& conversation);
    // Deletes the stored row of a listed conversation; the list itself is
    // left to the caller. True when it was listed and the store deleted.
    [[nodiscard]] bool deleteConversation(const Ref<KBMSGConversation>& conversation);
    // Re-sorts the list.
    void updateAllConversation();
    // Pinned conversations ("is_top" "1") first, then the newest first;
    // equal entries keep their order. A conversation without a time sorts
    // after the others of its group.
    void sortItemsByDate();
    // The unread badge: nullopt for an empty list or no unread messages,
    // "99+" above 99, else the sum.
    std::optional<std::string> getNumber() const;
    // Sends the read receipt of the conversation's latest message; the
    // reply is not looked at.
    void readConversation(const Ref<KBMSGConversation>& conversation);

    // --- chat room ids ------------------------------------------------------
    // The one-to-one chat room with `userId`: the two ids joined, the one
    // that orders first as text in front.
    std::string getChatRoomForUserID(const std::string& userId) const;
    // The peer of a one-to-one chat room: the room id without the own user
    // id, which must be its exact prefix or suffix; "" otherwise.
    std::string getUserIdForChatRoom(const std::string& chatroom) const;

    // --- history search -----------------------------------------------------
    // Finds, per conversation, the text messages beginning with `keyword`
    // (ASCII letters in any case, "%" and "_" as themselves). The read runs
    // on an extra connection to the database, on its own serial queue;
    // `complete` runs on the main thread with one row per conversation that
    // matched, in the order of the list.
    void searchChatHistoryWithKeyword(const std::string& keyword, SearchCompletion complete);
    // Opens the search's connection and has it read the schema in the
    // background, so the first search does not wait for that; `ready` runs
    // on the main thread once it has. Main thread.
    void prepareSearch(std::function<void()> ready = {});

    // --- offered, not used by the app ---------------------------------------
    // When not listed: inserted second behind a pinned first entry, else
    // first, and stored as a new row.
    void addConversation(const Ref<KBMSGConversation>& conversation);
    // Moves the conversation to the front unless it is first already.
    void reloadConversationModelToTop(const Ref<KBMSGConversation>& conversation);
    void addConversationModel(const Ref<KBMSGConversation>& conversation);
    void removeConversationModel(const Ref<KBMSGConversation>& conversation);
    Ref<KBMSGConversation> conversationModelForConversationId(const std::string& chatroom) const;
    const std::map<std::string, Ref<KBMSGConversation>>& allConversationModels() const {
        return allConversationModels_;
    }
    // Drops the own conversation table.
    void deletToKBMSGConversationDb();

    // --- session end ----------------------------------------------------------
    // Clears the own account number, closes the push socket and empties the
    // list. The stored tables stay. Call on the main thread.
    void clearSql();

    // The listed conversations, in order.
    std::vector<Ref<KBMSGConversation>> conversations() const;

  private:
    // Keeps a copy of the list as it stands for the next launch.
    void saveListSnapshot(const std::string& own);
    // Runs `fn` on the table queue and waits for it.
    template <class Fn>
    auto onTableQueue(Fn&& fn) -> decltype(fn());
    // Saves copies of `items` in `table` in the background (one transaction).
    void saveInBackground(const std::string& table,
                          const std::vector<Ref<KBMSGConversation>>& items);

    // The read-only connection to the store's database for the history
    // search, opened on first use and again when the database's path
    // changes; the store itself when none opens (without
    // `mayWaitForStore`, only when the store is open already), nothing
    // without a store.
    std::shared_ptr<chat::store::BGStore> searchReader(bool mayWaitForStore = true);

    std::map<std::string, Ref<KBMSGConversation>> allConversationModels_;
    std::string readersPath_;
    std::vector<std::shared_ptr<chat::store::BGStore>> readers_;
    dispatch_queue_t tableQueue_;
    // Bumped by every reset; a load that started before one is dropped.
    uint64_t generation_ = 0;
    // Unread merges made while a load runs, numbered, so each load lays
    // the ones made after it began over the rows it read. Main thread.
    uint64_t mergeSeq_ = 0;
    int loadsRunning_ = 0;
    std::vector<std::pair<uint64_t, Ref<KBMSGConversation>>> mergeLog_;
};
