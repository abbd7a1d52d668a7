#include "PhoneClient/Modules/Chat/M/Members/KBChatGroupManager.h"

#include "Core/Runtime.h"
#include "Dispatch/Dispatch.h"
#include "Kits/Logging/LogFacade.h"
#include "PhoneClient/Modules/Chat/M/Members/ZVGroupItemsDatModel.h"
#include "PhoneClient/Modules/Chat/M/Store/BGStore.h"
#include "Vessa/Dispatch/Dispatch.h"

using chat::store::BGStore;

namespace {

struct SharedGroupManager {
    std::mutex mutex;
    Ref<KBChatGroupManager> manager;
};

SharedGroupManager& sharedGroupManager() {
    return platform::Runtime::current().slot<SharedGroupManager>();
}

}  // namespace

Ref<KBChatGroupManager> KBChatGroupManager::sharedManager() {
    auto& s = sharedGroupManager();
    std::lock_guard lock(s.mutex);
    if (!s.manager) s.manager = alloc<KBChatGroupManager>();
    return s.manager;
}

KBChatGroupManager::KBChatGroupManager()
    : queue_(dispatch_queue_create("KBChatGroupManager", DISPATCH_QUEUE_SERIAL)) {
    ZVGroupItemsDatModel::declareStoreKeys();
}

std::string KBChatGroupManager::chatroom() const {
    std::lock_guard lock(mutex_);
    return chatroom_;
}

std::string KBChatGroupManager::tableName(const std::string& room) {
    return "Member" + room;
}

std::shared_ptr<BGStore> KBChatGroupManager::store() const {
    {
        std::lock_guard lock(mutex_);
        if (store_) return store_;
    }
    return BGStore::shared();
}

void KBChatGroupManager::setStore(std::shared_ptr<BGStore> store) {
    std::lock_guard lock(mutex_);
    store_ = std::move(store);
}

void KBChatGroupManager::saveDBModelNSArray(const std::vector<Ref<ZVGroupItemsDatModel>>& members,
                                            const std::string& room) {
    uint64_t save = 0;
    {
        std::lock_guard lock(mutex_);
        chatroom_ = room;
        save = ++saves_;
    }
    const std::string table = tableName(room);
    std::vector<Ref<NSObject>> records;
    std::vector<RXListItemRef> items;
    records.reserve(members.size());
    items.reserve(members.size());
    for (const auto& m : members) {
        if (!m) continue;
        records.push_back(m);
        items.push_back(m);
    }
    // The saved list is the room's whole member list, so it is also what
    // the lookups answer from at once: without this, a chat opened on an
    // empty table (the first visit after a fresh sign-in) would name every
    // member by id until the next load. A room id that names no table
    // keeps no members anywhere, and no other room's either.
    if (!BGStore::isValidTableName(table)) items.clear();
    Weak<KBChatGroupManager> weak =
        std::static_pointer_cast<KBChatGroupManager>(shared_from_this());
    Dispatch::ui([weak, room, save, items = std::move(items)]() mutable {
        auto self = weak.lock();
        if (!self) return;
        std::lock_guard lock(self->mutex_);
        if (self->chatroom_ != room || self->saves_ != save) return;
        self->setAllItems(std::move(items));
    });
    auto db = store();
    if (!db) return;
    dispatch_async(queue_, [db, table, records = std::move(records)] {
        // The reply is the whole member list: whoever is not in it left.
        if (db->tableExists(table)) db->remove(table, {});
        db->writeAll(table, records, chat::store::BGWriteMode::InsertOrUpdate);
    });
}

void KBChatGroupManager::getAllGroupmembersFromDBforChatRoom(const std::string& room) {
    uint64_t saves = 0;
    {
        std::lock_guard lock(mutex_);
        chatroom_ = room;
        saves = saves_;
    }
    LOG_INFO("从数据库中加载会话");
    auto db = store();
    if (!db) return;
    Weak<KBChatGroupManager> weak =
        std::static_pointer_cast<KBChatGroupManager>(shared_from_this());
    const std::string table = tableName(room);
    dispatch_async(queue_, [weak, db, table, room, saves] {
        auto rows = db->query(table, ZVGroupItemsDatModel::classInfo());
        std::vector<RXListItemRef> members;
        members.reserve(rows.size());
        for (auto& row : rows) {
            if (auto m = std::dynamic_pointer_cast<ZVGroupItemsDatModel>(row.record)) {
                members.push_back(m);
            }
        }
        if (members.empty()) return;
        Dispatch::ui([weak, room, saves, members = std::move(members)]() mutable {
            auto self = weak.lock();
            if (!self) return;
            const size_t count = members.size();
            {
                std::lock_guard lock(self->mutex_);
                // A load that finishes after the chat moved on (closed, or
                // another room) must not fill in members of a room not shown.
                if (self->chatroom_ != room) return;
                // Rows read before a later save are older than the list
                // that save already put in place.
                if (self->saves_ != saves) return;
                // The table holds the whole list, so the load replaces it:
                // loading twice never lists a member twice.
                self->setAllItems(std::move(members));
            }
            LOG_INFO("获取群组数据%lu个", static_cast<unsigned long>(count));
        });
    });
}

void KBChatGroupManager::clearSql() {
    std::lock_guard lock(mutex_);
    chatroom_.clear();
    removeAllItems();
}

Ref<ZVGroupItemsDatModel> KBChatGroupManager::firstMember(const std::string& userId) const {
    std::lock_guard lock(mutex_);
    for (const auto& item : allItems()) {
        auto m = std::dynamic_pointer_cast<ZVGroupItemsDatModel>(item);
        if (m && m->user_id && *m->user_id == userId) return m;
    }
    return nullptr;
}

std::optional<std::string> KBChatGroupManager::groupUserLevelForUserId(
    const std::string& userId) const {
    auto m = firstMember(userId);
    if (!m) return std::nullopt;
    return m->role;
}

std::optional<std::string> KBChatGroupManager::getUserNameForUserID(
    const std::string& userId) const {
    auto m = firstMember(userId);
    if (!m) return std::nullopt;
    if (m->user_alias && !m->user_alias->empty()) return m->user_alias;
    return m->user_name;
}

bool KBChatGroupManager::deleteMember(const Ref<ZVGroupItemsDatModel>& member) {
    if (!member || !member->user_id) return false;
    auto db = store();
    if (!db) return false;
    return db->remove(tableName(chatroom()), {{"user_id", *member->user_id}});
}

bool KBChatGroupManager::deleteALL() {
    auto db = store();
    return db && db->dropTable(tableName(chatroom()));
}

bool KBChatGroupManager::updateMember(const Ref<ZVGroupItemsDatModel>& member) {
    if (!member) return false;
    auto db = store();
    return db && db->save(tableName(chatroom()), member.get());
}
