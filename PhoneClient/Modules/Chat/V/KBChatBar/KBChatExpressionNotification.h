#pragma once
// What the emoji and sticker panel announces. The payload travels as the
// notification's object: {"type": n, "com.KBChatExpressionNotificationDataKey": value}
// with type 0 an emoji's key, 1 a sticker's file key, 2 delete backwards
// and 3 send (the last two without a value). Whoever shows the panel acts.
#include <cstdint>
#include <optional>
#include <string>

inline constexpr const char* kKBChatExpressionNotification = "kKBChatExpressionNotification";
inline constexpr const char* kKBChatExpressionNotificationDataKey =
    "com.KBChatExpressionNotificationDataKey";
// The sticker page is about to show the sticker editor: close the keyboard
// and panels.
inline constexpr const char* kKBMNChatOtherItemPushNotification =
    "com.KBMNChatOtherItemPushNotification";

enum class KBChatExpressionAction : uint64_t {
    Emoji = 0,
    Sticker = 1,
    DeleteBackward = 2,
    Send = 3,
};

void KBPostChatExpression(KBChatExpressionAction type,
                          const std::optional<std::string>& value = std::nullopt);

struct NSNotification;
// What a posted payload asks: its type number and value (empty when it
// carries none), or nullopt when the object is not such a payload.
struct KBChatExpressionRead {
    int64_t type = 0;
    std::string value;
};
std::optional<KBChatExpressionRead> KBReadChatExpression(const NSNotification& note);
