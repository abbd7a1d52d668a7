#pragma once
// Where each room's stored history is known to be whole. The mark of a room
// is the newest message id below which the store holds every message the
// service has (as far as the service answered): the history walk pages back
// until it reaches the mark, so messages missed while the client was closed
// or the push socket was down are fetched even when newer pushes landed on
// top of the hole.
//
// The mark moves only where nothing can have been missed:
// - a history walk that ran to the mark (or the oldest message) covers
//   everything from the newest id it started below down to the mark;
// - a pushed message moves it only in a room that is "live": its walk
//   completed on the current socket connection, after an unread
//   synchronisation asked on that connection, so every later message of the
//   room arrives by push. A socket gap ends every room's live state (what it
//   had received up to the gap stays whole).
// Marks are stored with the rooms in the message database ("KBHistoryMark"
// table) when a walk completes, and a live room's mark as its pushes are
// stored (queued behind their rows, so a kill can lose the last advance,
// which makes the next walk go a little deeper, never skip).
//
// Stores written before marks existed have none: the first time the table is
// made, a row with an empty room records the moment, and a room without a
// mark takes the newest id among its messages stored before that moment.
#include <cstdint>
#include <optional>
#include <string>

#include "Core/NSObject.h"
#include "PhoneClient/Modules/Chat/M/Messages/RXEditableListModel.h"

// One stored mark. `mark` is a decimal message id ("" for the row that
// records when marks began).
class KBHistoryMarkModel : public NSObject {
    PF_CLASS(KBHistoryMarkModel, NSObject)
  public:
    RXText chatroom;
    RXText mark;
    PF_FIELDS(KBHistoryMarkModel, (chatroom)(mark))

  public:
    static constexpr const char* kTable = "KBHistoryMark";
    // Tells the store the table's key; safe to call any number of times.
    static void declareStoreKeys();
};

class KBHistoryMarks {
  public:
    // Makes the table (and the row recording when marks began) if the store
    // has none yet. Called when the engine starts, before any message of
    // this process is stored, so rows stored from then on never count as
    // recovered history.
    static void prepare();
    // The same, with the store read on a background queue: the moment that
    // tells recovered rows from new ones is taken before this returns, so
    // the launch need not wait for the store. markFor finishes it itself
    // when called first.
    static void prepareAsync();
    // Blocks until no preparation started by prepareAsync is running: the
    // program calls it before its runtime ends, which the preparation uses.
    static void waitForPreparations();

    // The room's mark: stored, or recovered from a store written before
    // marks existed, or 0 (nothing known: walk to the oldest message).
    static int64_t markFor(const std::string& chatroom);

    // --- socket continuity ----------------------------------------------
    // The push socket opened or lost its connection: a new connection
    // epoch begins, and no room is live any more.
    static void connectionChanged(bool open);
    // An unread synchronisation is about to be asked; returns the token to
    // hand to unreadSynced when its reply is merged.
    static uint64_t unreadSyncStarting();
    static void unreadSynced(uint64_t token);

    // --- the history walk --------------------------------------------------
    struct Walk {
        std::string chatroom;
        int64_t mark = 0;    // where the walk may stop
        int64_t top = 0;     // the newest id it starts below (inclusive)
        uint64_t epoch = 0;  // the connection it started on
        bool mayGoLive = false;
    };
    static Walk walkStarting(const std::string& chatroom, int64_t top);
    // The walk reached its mark or the oldest message: everything from the
    // newer of `top` and `newestSeen` (the newest id its pages held) down to
    // the mark is stored.
    static void walkCompleted(const Walk& walk, int64_t newestSeen);

    // A pushed message of the room was stored.
    static void received(const std::string& chatroom, int64_t id);

    // Whether the room is live on the current connection (for tests).
    static bool isLive(const std::string& chatroom);
};
