#pragma once
// The two synchronisations that bring the local store up to the server:
// the unread list (what changed since the last reply, merged into the
// conversation list) and a conversation's history (the messages below its
// latest one, stored in its message table). The chats tab runs the first on
// loading and on every pushed message; the chat screen runs the second when
// it opens.
#include <cstddef>
#include <functional>

#include "Core/NSObject.h"

class KBMSGConversation;

class KBChatSync {
  public:
    // Rows the service answers per history call: a page with fewer rows is
    // the oldest there is.
    static constexpr size_t kHistoryPageSize = 20;
    // A ceiling on the pages one history synchronisation fetches, so a
    // service that keeps answering full pages cannot keep it busy forever.
    static constexpr int kMaxHistoryPages = 500;

    using Completion = std::function<void(bool ok)>;

    // Posts the unread request ("time" of the cached reply, if any); a reply
    // is cached and merged into the conversation list. `done` runs on the
    // main thread, false when the request failed.
    static void syncUnread(Completion done = nullptr);

    // Fetches the history below the conversation's latest message, then
    // keeps paging back by the oldest id of each page until a page reaches
    // the room's mark (below it the store is known whole, KBHistoryMarks) or
    // comes back short, so a long absence leaves no hole, also under
    // messages pushed since. Each page is stored through the conversation off the
    // main thread while the next one is asked. `done` runs on the main
    // thread once every row is committed, false when a request failed or
    // the store refused a row (the rows stored are kept; the mark moves
    // only after a whole walk whose rows were all stored).
    static void syncHistory(const Ref<KBMSGConversation>& conversation, Completion done = nullptr);
};
