/*
 * Builds the JSON parameters for uploading, copying, deleting and reordering files and for
 * requesting upload credentials. The functions are independent and keep no state; they differ in
 * which id goes under "owner" and in the "type" text. Times are turned into text here, so their
 * decimals are fixed.
 */
#include "Vessa/Networking/Files/KBFileParams.h"

#include <cstdio>

namespace {
std::string format(const char* fmt, double value) {
    // snprintf cuts longer output to 63 characters plus the terminator; a millisecond time needs
    // about 13.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, fmt, value);
    return buffer;
}
}  // namespace

JsonValue KBFileParams::chatImage(const std::string& chatroom) {
    return JsonValue{{"type", "message"}, {"owner", chatroom}};
}

JsonValue KBFileParams::voiceClip(const std::string& chatroom, int64_t durationSeconds) {
    return JsonValue{{"type", "audio"}, {"owner", chatroom}, {"duration", durationSeconds}};
}

JsonValue KBFileParams::massSendImage(const std::vector<std::string>& chatrooms) {
    // One room uses the same form as a plain chat image. Rooms "a" and "b" give "a,b," with the
    // trailing comma kept, and an empty list gives an empty "owners".
    if (chatrooms.size() == 1) return chatImage(chatrooms.front());
    std::string owners;
    for (const auto& room : chatrooms) owners += room + ",";
    return JsonValue{{"type", "message"}, {"owners", owners}};
}

JsonValue KBFileParams::userAvatar(const std::string& ownUserId) {
    return JsonValue{{"owner", ownUserId}, {"owners", ""}, {"type", "user_avatar"}};
}

JsonValue KBFileParams::groupAvatar(const std::string& groupId) {
    return JsonValue{{"owner", groupId}, {"owners", ""}, {"type", "group_avatar"}};
}

JsonValue KBFileParams::keepAsSticker(const std::string& fileKey, const std::string& chatroom,
                                      const std::string& ownUserId) {
    return JsonValue{{"file_key", fileKey},
                     {"from", chatroom},
                     {"from_type", "message"},
                     {"owner", ownUserId},
                     {"type", "user_sticker"}};
}

JsonValue KBFileParams::sendSticker(const std::string& fileKey, const std::string& ownUserId,
                                    const std::string& chatroom) {
    // The reverse of keepAsSticker: here the user is the source and the chat room the owner.
    return JsonValue{{"file_key", fileKey},
                     {"from", ownUserId},
                     {"from_type", "user_sticker"},
                     {"owner", chatroom},
                     {"type", "message"}};
}

JsonValue KBFileParams::stickers(const std::vector<std::string>& fileKeys,
                                 const std::string& ownUserId, double nowMilliseconds) {
    // Starting from an explicit array keeps an empty list as [] where a default value would be
    // null.
    JsonValue keys = JsonValue::array();
    for (const auto& key : fileKeys) keys.push_back(key);
    return JsonValue{{"file_keys", std::move(keys)},
                     {"owner", ownUserId},
                     {"type", "user_sticker"},
                     {"r", format("%.0f", nowMilliseconds)},
                     {"v", "2.0.11"}};
}

JsonValue KBFileParams::fileStsGet(const std::string& chatroom, const std::string& hashed,
                                   const std::string& ownUserId, double messageTime) {
    // The id and time are joined without a separator: id "42" and time 1.5 give "421.500000".
    return JsonValue{{"p", "fileStsGet"},
                     {"d", JsonValue{{"chatroom", chatroom}, {"hashed", hashed}}},
                     {"r", ownUserId + format("%.6f", messageTime)}};
}
