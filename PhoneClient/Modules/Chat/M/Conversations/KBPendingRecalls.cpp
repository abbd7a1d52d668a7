/*
 * Keeps recall marks in a map keyed by room and message id, with a deque of the same keys in
 * arrival order to decide which to drop when full. One mutex guards both. Applying a recall erases
 * it from the map only, so the deque can hold stale keys; remember() skips or sweeps these out.
 */
#include "PhoneClient/Modules/Chat/M/Conversations/KBPendingRecalls.h"

#include <algorithm>

#include "Core/Runtime.h"
#include "Kits/Logging/LogFacade.h"
#include "PhoneClient/Modules/Chat/M/Messages/KBMsgIdCheck.h"
#include "PhoneClient/Modules/Chat/M/Messages/KBMsgListItemModel.h"

KBPendingRecalls& KBPendingRecalls::shared() {
    return platform::Runtime::current().slot<KBPendingRecalls>();
}

void KBPendingRecalls::remember(const std::string& chatroom, const KBMsgListItemModel& recall) {
    if (!recall.msg_id || recall.msg_id->empty()) return;
    Key key{chatroom, *recall.msg_id};
    std::lock_guard guard(lock_);
    const bool fresh = pending_.find(key) == pending_.end();
    pending_[key] = Marks{recall.del, recall.del_by, recall.p};
    // A repeated recall replaces the marks but keeps its old place in the order, so it does not
    // count as newer when room is needed.
    if (fresh) order_.push_back(key);
    while (pending_.size() > kCapacity && !order_.empty()) {
        Key oldest = std::move(order_.front());
        order_.pop_front();
        // Erasing a stale key removes nothing, so it is passed over without a log line and the
        // loop goes on to the next oldest.
        if (pending_.erase(oldest))
            LOG_WARNING("待处理撤回已满，丢弃 chatroom=%s msg_id=%s",
                        kb_logSafe(oldest.first).c_str(), kb_logSafe(oldest.second).c_str());
    }
    // Keys of recalls already applied linger in the order; keep it from
    // growing past a small multiple of the capacity.
    if (order_.size() > 2 * kCapacity) {
        // Reached once the order holds more than 512 keys; keys still pending keep their relative
        // order.
        std::deque<Key> live;
        for (auto& k : order_)
            if (pending_.count(k)) live.push_back(std::move(k));
        order_ = std::move(live);
    }
}

bool KBPendingRecalls::applyTo(const std::string& chatroom, KBMsgListItemModel& message) {
    if (!message.msg_id) return false;
    Marks marks;
    {
        // Finding and erasing under one lock lets only one of two racing callers take a recall.
        // The marks are moved out so that the message is changed and the log written after the
        // lock is released.
        std::lock_guard guard(lock_);
        auto it = pending_.find(Key{chatroom, *message.msg_id});
        if (it == pending_.end()) return false;
        marks = std::move(it->second);
        pending_.erase(it);
    }
    message.del = marks.del;
    message.del_by = marks.del_by;
    message.p = marks.p;
    LOG_INFO("撤回消息 (先于消息到达) chatroom=%s msg_id=%s", kb_logSafe(chatroom).c_str(),
             kb_logSafe(*message.msg_id).c_str());
    return true;
}

bool KBPendingRecalls::contains(const std::string& chatroom, const std::string& msgId) const {
    std::lock_guard guard(lock_);
    return pending_.count(Key{chatroom, msgId}) != 0;
}

size_t KBPendingRecalls::size() const {
    std::lock_guard guard(lock_);
    return pending_.size();
}

void KBPendingRecalls::clear() {
    std::lock_guard guard(lock_);
    pending_.clear();
    order_.clear();
}
