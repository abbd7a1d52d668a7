#pragma once
// Recalls that arrived before the message they recall. A recall frame can
// overtake the history reply that carries its message; without a memory of
// it the reply would store the message as if it had never been recalled.
// The push handler remembers such a recall (room, message id) and every
// path that stores a message applies it and forgets it.
//
// Bounded: beyond the capacity the oldest remembered recall is dropped
// (its message, should it still come, shows un-recalled as before).
#include <cstddef>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

class KBMsgListItemModel;

class KBPendingRecalls {
  public:
    static constexpr size_t kCapacity = 256;

    static KBPendingRecalls& shared();

    // Remembers the recall marks of `recall` (del, del_by, p) for its
    // message id in `chatroom`; a later recall of the same message replaces
    // the earlier one.
    void remember(const std::string& chatroom, const KBMsgListItemModel& recall);
    // When a recall of `message` in `chatroom` is remembered: copies its
    // marks into `message`, forgets it and answers true.
    bool applyTo(const std::string& chatroom, KBMsgListItemModel& message);
    // Whether a recall of that message is remembered.
    bool contains(const std::string& chatroom, const std::string& msgId) const;
    size_t size() const;
    void clear();

  private:
    using Key = std::pair<std::string, std::string>;  // chat room, message id
    struct Marks {
        std::optional<std::string> del, del_by, p;
    };
    mutable std::mutex lock_;
    std::map<Key, Marks> pending_;
    std::deque<Key> order_;  // oldest first; may hold keys already applied
};
