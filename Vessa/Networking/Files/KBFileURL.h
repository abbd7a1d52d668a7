#pragma once
// URLs of stored files: "<API host>/api/file/v2/get?owner=…&type=…" and, for
// messages and stickers, "&file_key=…". Owner ids and file keys come from the
// server and the chat: they are percent-escaped, so that no value can add or
// change a query field.
#include <string>

struct KBFileURL {
    // A user's avatar; a group's when the id has exactly 10 characters.
    static std::string avatar(const std::string& ownerId);
    static std::string userAvatar(const std::string& userId);
    static std::string groupAvatar(const std::string& groupId);
    static std::string sticker(const std::string& ownerId, const std::string& fileKey);
    static std::string message(const std::string& chatroom, const std::string& fileKey);
};
