#pragma once
// The parameters each caller of the file service sends, built in one place
// so that every use is built the same way.
#include <string>
#include <vector>

#include "Core/Json.h"

struct KBFileParams {
    // ---- Put (multipart form fields) ----
    // A chat image: "type" "message", "owner" the chat room.
    static JsonValue chatImage(const std::string& chatroom);
    // A voice clip: "type" "audio", "owner", "duration" in seconds (a number).
    static JsonValue voiceClip(const std::string& chatroom, int64_t durationSeconds);
    // A mass-send image: one chat room as "owner"; several as "owners",
    // each room followed by ",".
    static JsonValue massSendImage(const std::vector<std::string>& chatrooms);
    // The own avatar ("user_avatar") or a group's ("group_avatar").
    static JsonValue userAvatar(const std::string& ownUserId);
    static JsonValue groupAvatar(const std::string& groupId);

    // ---- Set (copy) ----
    // Keeps a chat image as an own sticker.
    static JsonValue keepAsSticker(const std::string& fileKey, const std::string& chatroom,
                                   const std::string& ownUserId);
    // Sends an own sticker into a chat.
    static JsonValue sendSticker(const std::string& fileKey, const std::string& ownUserId,
                                 const std::string& chatroom);

    // ---- Delete and reorder own stickers ----
    // "file_keys" (an array, even when empty), "owner", "type" "user_sticker",
    // "r" the time in milliseconds with no decimals, "v" "2.0.11".
    static JsonValue stickers(const std::vector<std::string>& fileKeys,
                              const std::string& ownUserId, double nowMilliseconds);

    // ---- Temporary upload credentials ----
    // {"p": "fileStsGet", "d": {"chatroom", "hashed"}, "r": own user id
    // followed by the message time with six decimals}.
    static JsonValue fileStsGet(const std::string& chatroom, const std::string& hashed,
                                const std::string& ownUserId, double messageTime);
};
