#pragma once
// What message building reads from the rest of the app: the signed-in
// user, the API host, the cached friend list and the open group's member
// store. The default context reads the session and configuration; friend
// and member lookups answer nothing until their owners install a context
// (`KBChatContext::setShared`). Tests install their own.
#include <memory>
#include <optional>
#include <string>

class KBChatContext {
  public:
    struct FriendNames {
        std::string user_alias;
        std::string user_name;
    };

    virtual ~KBChatContext() = default;
    virtual std::string ownUserId() const;
    virtual std::string ownUserName() const;
    virtual std::string apiHost() const;
    // The friend record of `userId`, if any.
    virtual std::optional<FriendNames> friendFor(const std::string& /*userId*/) const {
        return std::nullopt;
    }
    // Shown name and role of a member of the open group ("" when unknown).
    virtual std::string groupUserName(const std::string& /*userId*/) const { return {}; }
    virtual std::string groupUserLevel(const std::string& /*userId*/) const { return {}; }

    static std::shared_ptr<KBChatContext> shared();
    // Null restores the default context.
    static void setShared(std::shared_ptr<KBChatContext> context);
};
