#pragma once
// A small copy of the conversation list kept beside the database, so the
// chats list draws at launch before the database has read its schema
// (which takes long with thousands of rooms). It holds the rows a first
// screen shows (the first ones in display order) and every row with
// unread messages (for the badge), for one account.
//
// The copy is only ever a head start: the rows the store holds replace it
// as soon as they are read, and the copy is written again from them. A
// write goes to a side file that is renamed over the copy, so a process
// killed at any moment leaves the earlier copy or the new one, never a
// torn one; a copy that cannot be read is no copy.
#include <cstddef>
#include <string>
#include <vector>

#include "Core/NSObject.h"

class KBMSGConversation;

class KBChatListSnapshot {
  public:
    // The first rows kept in display order; rows with unread messages
    // further down are kept too, up to kMaxRows in all.
    static constexpr size_t kHeadRows = 200;
    static constexpr size_t kMaxRows = 1000;

    // Documents/"RXMSG_Dir.list" of the current sandbox; "" without a home.
    static std::string defaultPath();

    // Takes copies of the rows to keep now (call where the list lives) and
    // writes them on a background queue. Writes asked for faster than they
    // are done collapse into the newest.
    static void save(const std::string& account, const std::vector<Ref<KBMSGConversation>>& list);
    // Waits until every write asked for so far is on disk.
    static void flush();
    // The kept rows of `account`, in display order; none when there is no
    // copy, it is of another account, or it cannot be read.
    static std::vector<Ref<KBMSGConversation>> load(const std::string& account);

    // The same with an explicit file, on the calling thread.
    static bool writeFile(const std::string& path, const std::string& account,
                          const std::vector<Ref<KBMSGConversation>>& list);
    static std::vector<Ref<KBMSGConversation>> readFile(const std::string& path,
                                                        const std::string& account);
};
