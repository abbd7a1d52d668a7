#pragma once
// The money operation envelope: one JSON POST to "/api/platform/trans/v2"
// that both moves the money (its "third" member) and names the chat message
// the service pushes into the room ("msgPush"). The client adds nothing to
// the chat itself: the message arrives by push.
#include <cstdint>
#include <optional>
#include <string>

#include "Core/Json.h"
#include "Vessa/Networking/Records/RXJSONResponse.h"
#include "Vessa/Networking/Requests/RXRequestVariants.h"
#include "Vessa/Result/VSAResult.h"

class KBSendTrans : public RXJSONPostReuqest {
    RX_REQUEST(KBSendTrans, RXJSONPostReuqest, "/api/platform/trans/v2", RXJSONResponse)
};

inline constexpr const char* kKBDefaultWishingRemark = "恭喜发财，钧翼发发发";
inline constexpr const char* kKBSendRedPacketOp = "/v1/transfer/sendPersonalRedEnvelope";
inline constexpr const char* kKBSendGroupRedPacketOp = "/v1/transfer/sendRedEnvelopeExternal";
inline constexpr const char* kKBSendTransferOp = "/v1/transfer/sendTransfer";

// The pay digest: md5hex(account as typed + md5hex(pin)), lower-case hex.
std::string kb_payDigest(const std::string& account, const std::string& pin);

// What a send screen knows when it posts.
struct KBMoneyEnvelopeInput {
    bool transfer = false;
    std::string amount;    // the canonical amount text
    int64_t chatMode = 1;  // 1 one-to-one, 2 group
    std::string chatRoom;
    std::string ownId;                        // required
    std::optional<std::string> ownName;       // left out when absent
    std::string receiverId;                   // one-to-one red packets and transfers
    std::optional<std::string> receiverName;  // transfers: the display name
    std::string wishingRemark;                // red packets
    std::string num, styleType;               // group red packets: count, "1" / "2"
    std::string remark;                       // transfers: the typed note
    int64_t nowMs = 0;                        // red packets: the uuid
};

// The envelope, or nullopt when the input cannot make a sound one (no own
// id, a chat mode other than 1 or 2, no amount, a group red packet without
// count or style): nothing may be sent then.
std::optional<JsonValue> kb_moneyEnvelope(const KBMoneyEnvelopeInput& in,
                                          const std::string& safetyPassword);

// What became of a posted envelope.
enum class KBMoneySendOutcome {
    Accepted,  // "s" "1"
    Refused,   // "s" other than "1": show "m", stay for another attempt
    NotSent,   // the request never left the device: nothing moved
    Unknown,   // the service may have acted: never shown as success or failure
};
struct KBMoneySendResult {
    KBMoneySendOutcome outcome = KBMoneySendOutcome::Unknown;
    std::string message;  // "m" of a refusal
};
KBMoneySendResult kb_moneySendResult(const Ref<VSAResult>& result);

// The prompts of an unknown outcome.
inline constexpr const char* kKBRedPacketUnknownText =
    "网络异常，红包可能已发出，请在聊天中查看，勿重复发送";
inline constexpr const char* kKBTransferUnknownText =
    "网络异常，转账可能已发出，请在聊天中查看，勿重复发送";
