/*
 * Builds the download URLs for avatars, stickers and message files. Each public method picks a
 * type literal and hands over to one helper, which joins host, owner, type and, where given, the
 * file key.
 */
#include "Vessa/Networking/Files/KBFileURL.h"

#include "Kits/HTTPClient/QueryStringEncoding.h"
#include "Vessa/Networking/Config/AppConfig.h"

namespace {

// `type` goes in unescaped, so callers must pass a literal that is already fit for a query. A null
// `fileKey` drops the field, while an empty one still writes "&file_key=".
std::string fileURL(const std::string& owner, const char* type, const std::string* fileKey) {
    std::string url = AppConfig::shared()->apiHost() +
                      "/api/file/v2/get?owner=" + kits::percentEscapeQueryComponent(owner) +
                      "&type=" + type;
    if (fileKey) url += "&file_key=" + kits::percentEscapeQueryComponent(*fileKey);
    return url;
}

}  // namespace

std::string KBFileURL::avatar(const std::string& ownerId) {
    // size() counts bytes, so a 10-byte id takes the group branch and a 9- or 11-byte id the user
    // branch.
    return ownerId.size() == 10 ? groupAvatar(ownerId) : userAvatar(ownerId);
}

std::string KBFileURL::userAvatar(const std::string& userId) {
    return fileURL(userId, "user_avatar", nullptr);
}

std::string KBFileURL::groupAvatar(const std::string& groupId) {
    return fileURL(groupId, "group_avatar", nullptr);
}

std::string KBFileURL::sticker(const std::string& ownerId, const std::string& fileKey) {
    return fileURL(ownerId, "user_sticker", &fileKey);
}

std::string KBFileURL::message(const std::string& chatroom, const std::string& fileKey) {
    return fileURL(chatroom, "message", &fileKey);
}
