#pragma once
// The keys of the shared key-value cache, as the app writes and reads them.
#include <string>

namespace JTCacheKeys {
inline constexpr const char* kToken = "token";  // kept in the keychain, never in cache files
inline constexpr const char* kConfigAppHost = "kConfigAppHost";
inline constexpr const char* kVoiceSetting = "kVoiceSetting";
inline constexpr const char* kVibrationSetting = "kVibrationSetting";
inline constexpr const char* kSelfInforDataKey = "kSelfInforDataKey";
inline constexpr const char* kConfligforDataKey = "kConfligforDataKey";
inline constexpr const char* kFriendDataKey = "kFriendDataKey";
inline constexpr const char* kGruopListDataKey = "kGruopListDataKey";
inline constexpr const char* kChatMsg = "kChatMsg";
inline constexpr const char* kTagListDataKey = "kTagListDataKey";
inline constexpr const char* kGroupMemberList = "sql3";

// Per-user keys: the literal followed directly by the signed-in user's id.
inline std::string groupNotiDataKey(const std::string& userId) {
    return "kGroupNotiDataKey" + userId;
}
inline std::string newFriendListDataKey(const std::string& userId) {
    return "kNewFriendListDataKey" + userId;
}
}  // namespace JTCacheKeys
