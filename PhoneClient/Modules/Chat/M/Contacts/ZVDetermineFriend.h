#pragma once
// Questions about the cached friend and group lists: is this user a friend,
// which name to show, which cached record belongs to an id; plus replacing
// one cached friend record and the avatar URLs of users and groups. Each
// lookup reads the cache afresh; a missing cache behaves like an empty list.
// Ids are compared as exact strings and the first match wins.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Core/NSObject.h"

class NSData;
class UIImage;
class ZVFriendListModel;
class ZVGroupListModel;

class ZVDetermineFriend {
  public:
    // The shown name of the friend `userId` (status "1"): the remark when
    // present and not empty, else the nickname (may be ""); "" when there is
    // no such friend.
    static std::string returnUserNameFriendWithUsserId(const std::string& userId);
    // True when that name is not empty.
    static bool determineFriendWithUsserId(const std::string& userId);
    // The name, read on a background queue of its own; `complete` runs on
    // the main thread.
    static void getNameOrAliasWithUserId(const std::string& userId,
                                         std::function<void(const std::string&)> complete);
    // The user id of the friend (status "1") with that account number, or "".
    static std::string determineFriendWithZvId(const std::string& zvId);
    // The first cached record with that id, whatever its status, or nullptr.
    static Ref<ZVFriendListModel> getFriendInforWith(const std::string& userId);
    static Ref<ZVGroupListModel> getGroupInforWith(const std::string& groupId);
    // Replaces the cached record with the same user id, in place, and saves
    // the list again; nothing when the id is not cached.
    static void upFrienDataListWithModel(const Ref<ZVFriendListModel>& model);
    // Position of the first record with that user id, or 999999999.
    static int64_t ararryContainsWithArarry(const std::vector<Ref<ZVFriendListModel>>& list,
                                            const std::string& userId);
    // "<API host>/api/file/v2/get?owner=<id>&type=user_avatar" / "group_avatar".
    static std::string ZVHeadImageUrlImage(const std::string& userId);
    static std::string ZVgroupHeadImageUrlImage(const std::string& groupId);

    // Forgets the avatar of a user or group (10-character ids are groups)
    // in the shared image cache, in memory and on disk.
    static void cleaWebImageWith(const std::string& id);
    // Empties the shared image cache: the disk asynchronously, then memory.
    static void cleaWebImage();

    // A small store of image bytes under keys, as base64 text in a property
    // list in Documents. Absent arguments store nothing.
    static void saveImageDataWith(const std::optional<NSData>& data,
                                  const std::optional<std::string>& key);
    // The image stored under `key`, or nullptr (missing, or a text of 10
    // characters or fewer).
    static Ref<const UIImage> getImageDataWith(const std::string& key);
    static void clearPlistImageData();
};
