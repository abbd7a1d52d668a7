/*
 * Builds the message that sends a red packet or transfer, and reads the answer to it.
 * kb_moneyEnvelope checks the input, then fills two objects side by side: `third` with the payment
 * order, and `content` with the chat message that announces it. The second travels as text inside
 * "msgPush". kb_moneySendResult sorts the answer into accepted, refused or not sent, and otherwise
 * leaves the default outcome.
 */
#include "modules/money/Model/KBSendTrans.h"

#include <cmath>
#include <cstdio>

#include "Foundation/NSError.h"
#include "Foundation/URLSession/NSURLError.h"
#include "Vessa/Path/VSADigest.h"
#include "Vessa/Result/VSACast.h"

std::string kb_payDigest(const std::string& account, const std::string& pin) {
    // The PIN is digested alone, then again behind the account, so the same PIN gives different
    // results for different accounts. Swapping the parts would change every result.
    return md5String(account + md5String(pin));
}

std::optional<JsonValue> kb_moneyEnvelope(const KBMoneyEnvelopeInput& in,
                                          const std::string& safetyPassword) {
    if (in.ownId.empty() || in.amount.empty() || in.chatRoom.empty() || safetyPassword.empty())
        return std::nullopt;
    if (in.chatMode != 1 && in.chatMode != 2) return std::nullopt;
    const bool group = in.chatMode == 2;
    // A group red packet needs its count and style, since both go into the order and the message.
    if (!in.transfer && group && (in.num.empty() || in.styleType.empty())) return std::nullopt;
    // A transfer names one receiver even in a group; only a group red packet goes without.
    if ((in.transfer || !group) && in.receiverId.empty()) return std::nullopt;

    JsonValue third = JsonValue::object();
    JsonValue content = JsonValue::object();
    std::string op;
    if (in.transfer) {
        op = kKBSendTransferOp;
        third["amount"] = in.amount;
        // An absent name leaves the key out instead of sending an empty text.
        if (in.receiverName) third["openUserName"] = *in.receiverName;
        third["remark"] = in.remark;
        third["muid"] = in.ownId;
        third["muidTarget"] = in.receiverId;
        // The password belongs in `third` alone; `content` becomes the chat message and must not
        // carry it.
        third["safetyPassword"] = safetyPassword;
        content["p"] = in.chatMode == 1 ? "transfer" : "transferPrivate";
        // This text has to stay equal to kKBRecordIdPlaceholder, which kb_moneyRecordIdUsable
        // refuses as an id.
        content["id"] = "##RECORDID##";
        content["muid"] = in.ownId;
        content["muidTarget"] = in.receiverId;
        content["amount"] = in.amount;
        content["remark"] = in.remark;
        content["state"] = "1";
    } else {
        // The default is chosen once, so the order and the chat message carry the same wish.
        const std::string remark =
            in.wishingRemark.empty() ? std::string(kKBDefaultWishingRemark) : in.wishingRemark;
        op = group ? kKBSendGroupRedPacketOp : kKBSendRedPacketOp;
        third["amount"] = in.amount;
        third["wishingRemark"] = remark;
        third["muid"] = in.ownId;
        if (!group) {
            third["muidTarget"] = in.receiverId;
            if (in.ownName) third["vantrelNickname"] = *in.ownName;
        }
        third["safetyPassword"] = safetyPassword;
        content["remark"] = remark;
        content["id"] = "##RECORDID##";
        content["user_id"] = in.ownId;
        if (group) {
            third["num"] = in.num;
            third["type"] = in.styleType;
            content["num"] = in.num;
            content["type"] = in.styleType;
        }
    }
    JsonValue push = JsonValue::object();
    push["msg_type"] = in.transfer ? "transfer" : "red";
    push["chatroom"] = in.chatRoom;
    if (!in.transfer) {
        char uuid[32];
        // "%.0f" prints plain digits with no exponent or fraction, for example "1700000000000".
        std::snprintf(uuid, sizeof uuid, "%.0f", static_cast<double>(in.nowMs));
        push["uuid"] = uuid;
    }
    // The message is nested as a string, not as an object. The replace handler swaps invalid
    // UTF-8, for instance in a remark, for a substitute character; the default handler would
    // throw.
    push["msg"] = content.dump(-1, ' ', false, JsonValue::error_handler_t::replace);
    return JsonValue{{"p", op}, {"d", JsonValue{{"third", third}, {"msgPush", push}}}};
}

KBMoneySendResult kb_moneySendResult(const Ref<VSAResult>& result) {
    KBMoneySendResult out;
    if (!result) return out;
    if (auto reply = vsa_cast<RXJSONResponse>(result->value()); reply && !result->error()) {
        // A reply without "s" says neither yes nor no, so the default outcome stays.
        if (reply->s) {
            out.outcome =
                *reply->s == "1" ? KBMoneySendOutcome::Accepted : KBMoneySendOutcome::Refused;
            out.message = reply->m.value_or("");
        }
        return out;
    }
    if (const auto& error = result->error(); error && error->domain == NSURLErrorDomain) {
        // Only failures to set up the connection count as not sent, because the request cannot
        // have reached the host. A timeout or a dropped connection may come after the money has
        // moved, so it keeps the default outcome; adding it here could lead to paying twice.
        switch (error->code) {
            case NSURLErrorNotConnectedToInternet:
            case NSURLErrorCannotFindHost:
            case NSURLErrorCannotConnectToHost:
            case NSURLErrorSecureConnectionFailed:
            case NSURLErrorServerCertificateUntrusted:
                out.outcome = KBMoneySendOutcome::NotSent;
                break;
            default:
                break;
        }
    }
    return out;
}
