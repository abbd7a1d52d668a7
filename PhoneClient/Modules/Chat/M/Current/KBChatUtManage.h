#pragma once
// Which chat is open, for the views and screens that have no reference to
// the chat screen: the cells, the panels, the money bubbles and the money
// screens. The chat screen writes it each time it comes into view; nothing
// clears it, so after a chat closes it still describes the last one shown.
// Main thread only.
#include <cstdint>
#include <string>

#include "Core/NSObject.h"

enum KBChatMode : int64_t {
    KBChatModeNone = 0,
    KBChatModePrivate = 1,
    KBChatModeGroup = 2,
};

class KBChatUtManage : public NSObject {
    PF_CLASS(KBChatUtManage, NSObject)
  public:
    // The one context of the current runtime, made on first use.
    static Ref<KBChatUtManage> shared();

    // One-to-one: the partner's shown name; group: "群友".
    const std::string& name() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }
    // 1 private, 2 group; 0 before any chat came into view.
    int64_t chatMode() const { return chatMode_; }
    void setChatMode(int64_t mode) { chatMode_ = mode; }
    const std::string& chatRoom() const { return chatRoom_; }
    void setChatRoom(std::string room) { chatRoom_ = std::move(room); }

  private:
    std::string name_;
    int64_t chatMode_ = KBChatModeNone;
    std::string chatRoom_;
};
