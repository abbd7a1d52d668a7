#pragma once
// Whether money may move in a chat room: both sides' red packet and transfer
// switches, or a refusal with a code word; and what a tap on the red packet
// or transfer entry of the chat does with that answer.
#include <optional>
#include <string>

#include "Core/Json.h"
#include "Vessa/Networking/Records/RXJSONResponse.h"
#include "Vessa/Networking/Requests/RXRequestVariants.h"

// One side's switches: 1 on, 0 off, absent neither.
class KBAllowTransTargetModel : public RXJSONModel {
    PF_CLASS(KBAllowTransTargetModel, RXJSONModel)
  public:
    std::optional<int64_t> is_allow_red;
    std::optional<int64_t> is_allow_transfer;
    PF_FIELDS(KBAllowTransTargetModel, (is_allow_red)(is_allow_transfer))
};

// The payload: the signed-in user's switches and the other person's.
class KBAllowTransDataModel : public RXJSONModel {
    PF_CLASS(KBAllowTransDataModel, RXJSONModel)
  public:
    JsonValue self;    // "self"
    JsonValue target;  // "target"
    PF_FIELDS(KBAllowTransDataModel, (self)(target))

  public:
    Ref<KBAllowTransTargetModel> selfAllow() const;
    Ref<KBAllowTransTargetModel> targetAllow() const;
};

// The reply; every field optional, also "s" and "m".
class KBAllowTransData : public RXJSONResponse {
    PF_CLASS(KBAllowTransData, RXJSONResponse)
  public:
    JsonValue d;  // the payload; null when absent
    PF_FIELDS(KBAllowTransData, (d))

  public:
    JsonValue keyMapperDictionary() const override;
    bool propertyIsOptional(const std::string&) const override { return true; }
    // The payload record, or nullptr when the reply has no object "d".
    Ref<KBAllowTransDataModel> model() const;
};

class KBAllowTransRequest : public RXJSONPostReuqest {
    RX_REQUEST(KBAllowTransRequest, RXJSONPostReuqest, "/api/srvc/v1/allowTrans", KBAllowTransData)
};

// What a tap on a money entry of the chat does.
enum class KBMoneyEntryAction {
    Open,         // the send screen (or, for a group transfer, the member chooser)
    OwnOff,       // "you switched it off"
    OtherOff,     // "the other person switched it off"
    BothOff,      // transfers only: both messages, own first
    Notice,       // add the notice row of `word` ("blacklist", "noFriend", "blacklisted")
    ShowMessage,  // show the reply's "m"
    Nothing,
    AskAgain,  // no record: send the check again and decide on its reply
};
enum class KBMoneyEntry { RedPacket, Transfer };
struct KBMoneyEntryDecision {
    KBMoneyEntryAction action = KBMoneyEntryAction::Nothing;
    std::string word;  // the code word or message
};
// The decision for a tap in a one-to-one (group false) or group chat, from
// the last reply kept (nullptr: none).
KBMoneyEntryDecision kb_moneyEntryDecision(const KBAllowTransData* record, KBMoneyEntry entry,
                                           bool group);
