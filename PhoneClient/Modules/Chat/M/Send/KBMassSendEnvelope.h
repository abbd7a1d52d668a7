#pragma once
// The bodies of the sends that carry one piece of content to other chats:
// the single send to one chat, and the operation envelopes of the mass sends.
// Both the forwarding chooser and the mass-send composer build through here,
// so the content rules and the uuid forms live in one place.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Core/Json.h"
#include "Core/NSObject.h"

class KBChatBaseMessage;

// The millisecond stamps of send uuids. The host drops a second message with
// a uuid it has seen, so two sends within one millisecond must still differ:
// a stamp not above the last one handed out becomes last + 1.
class KBSendStamp {
  public:
    // The next stamp from the current time.
    static int64_t next();
    // The next stamp given the current time in milliseconds.
    static int64_t nextAfter(int64_t nowMs);
    // A stamp as the uuids write it: decimal digits, no fraction.
    static std::string text(int64_t stamp);
};

// Which mass-send call an envelope is for.
enum class KBMassSendKind {
    ByList,    // "msgSendByList": "chatrooms"
    All,       // "msgSendAll": "type" "friend" (recipient kind 1) or "group"
    ByTagIDs,  // "msgSendByTagIDs": "tag_ids"
};

// Where a mass send goes: the chat rooms or tag ids, or the recipient kind
// of a send to all friends (1) or all groups (any other kind).
struct KBMassSendTarget {
    KBMassSendKind kind = KBMassSendKind::ByList;
    std::vector<std::string> ids;
    int64_t recipientKind = 0;
};

struct KBSendBody {
    JsonValue body;    // what the request posts
    std::string uuid;  // the message's uuid, "r" of an envelope
};

// The content a message gives to others: a name card's card dictionary, else
// the message's own body (text, image, voice, video). nullopt when it gives
// none (red packets, transfers, plans, shared slips and reports, a card
// without its dictionary): such a message is not sent anywhere.
std::optional<JsonValue> KBSendContent(KBChatBaseMessage& message);

// The content of an applet page's share: the page's object as its compact
// JSON text. nullopt unless it is an object of at most 64 KiB of text.
std::optional<JsonValue> KBShareContent(const JsonValue& share);

// The single send of `content` to one chat: {"d": {content…, "chatroom",
// "uuid": "ios" + room + stamp}}, with no "p" and no "r".
KBSendBody KBSingleSendBody(const JsonValue& content, const std::string& room, int64_t stamp);

// The operation envelope {"d": {content…, addressing…}, "p", "r" = uuid} of a
// mass send, its uuid "ios" + stamp for a list, "skipios" + stamp for a
// whole category. Fields without a value are left out.
KBSendBody KBMassSendEnvelope(const JsonValue& content, const KBMassSendTarget& target,
                              int64_t stamp);
