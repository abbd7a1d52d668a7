#pragma once
// The members of the group whose chat is open: in the database, one table
// per group ("Member" + chat room id), and in memory (`allItems`), the
// members last loaded from that table. Message building asks it for a
// group sender's shown name and role.
//
// The chat screen loads the members when it opens, saves each member list
// the server sends and clears the manager when it closes. Saving and
// loading run on the manager's own serial queue (so a load sees every save
// started before it); `allItems` and `chatroom` change only on the main
// thread, and the lookups may be called from any thread.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "PhoneClient/Modules/Chat/M/Messages/RXEditableListModel.h"

class DispatchQueue;
class ZVGroupItemsDatModel;
namespace chat::store {
class BGStore;
}

class KBChatGroupManager : public RXEditableListModel {
    PF_CLASS(KBChatGroupManager, RXEditableListModel)
  public:
    // The one manager, made on first use.
    static Ref<KBChatGroupManager> sharedManager();

    KBChatGroupManager();

    // The chat room whose members are loaded or were last saved; "" after
    // clearSql.
    std::string chatroom() const;
    // The member table of `room`.
    static std::string tableName(const std::string& room);

    // Sets `chatroom` and replaces, in the background, the whole content of
    // the room's member table with `members`; the outcome is not reported.
    // On the main thread (at once when called there) `members` also
    // replace `allItems`, unless another save or another room came first.
    // A load started before the save does not overwrite them.
    void saveDBModelNSArray(const std::vector<Ref<ZVGroupItemsDatModel>>& members,
                            const std::string& room);
    // Sets `chatroom` and reads the room's member table in the background;
    // on the main thread the rows replace `allItems` when there is at least
    // one and the room is still the manager's. A missing or empty table
    // leaves `allItems` as it was.
    void getAllGroupmembersFromDBforChatRoom(const std::string& room);
    // Forgets the loaded members; `chatroom` becomes "". Tables stay.
    void clearSql();

    // The role of the first loaded member with that user id.
    std::optional<std::string> groupUserLevelForUserId(const std::string& userId) const;
    // The first loaded member's remark when not empty, else its nickname.
    std::optional<std::string> getUserNameForUserID(const std::string& userId) const;

    // Synchronous changes of the current room's table; true on success.
    [[nodiscard]] bool deleteMember(const Ref<ZVGroupItemsDatModel>& member);
    [[nodiscard]] bool deleteALL();
    [[nodiscard]] bool updateMember(const Ref<ZVGroupItemsDatModel>& member);

    // The store the member tables live in: the shared database unless one
    // was set (tests give each test its own file).
    std::shared_ptr<chat::store::BGStore> store() const;
    void setStore(std::shared_ptr<chat::store::BGStore> store);

  private:
    Ref<ZVGroupItemsDatModel> firstMember(const std::string& userId) const;

    mutable std::mutex mutex_;  // guards chatroom_, store_ and allItems
    std::string chatroom_;
    // Counts the saves, so a load or a save overtaken by a later save
    // leaves that save's list alone.
    uint64_t saves_ = 0;
    std::shared_ptr<chat::store::BGStore> store_;
    std::shared_ptr<DispatchQueue> queue_;
};
