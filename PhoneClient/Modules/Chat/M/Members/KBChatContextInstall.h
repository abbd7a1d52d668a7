#pragma once
// The chat context of the running app: message building finds a one-to-one
// sender in the cached friend list and a group sender among the members of
// the open group (KBChatGroupManager).
#include <optional>
#include <string>

#include "PhoneClient/Modules/Chat/M/Messages/KBChatContext.h"

class KBChatAppContext : public KBChatContext {
  public:
    std::optional<FriendNames> friendFor(const std::string& userId) const override;
    std::string groupUserName(const std::string& userId) const override;
    std::string groupUserLevel(const std::string& userId) const override;
};

// Makes a KBChatAppContext the shared context, unless one already is.
void installChatContext();
