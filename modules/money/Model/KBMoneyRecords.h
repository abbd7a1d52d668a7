#pragma once
// The replies of the money calls ({"code", "msg", "data"}) and the plain
// records read from their "data". Every field is optional: amounts are held
// in cents and read as missing when they are not a usable number; counts
// and states read as missing unless they are whole numbers, so hostile data
// never enables an action.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Core/Json.h"
#include "Vessa/Networking/External/ExternSiteResponse.h"

// The base of every money reply: "code" "1" (a numeric 1 reads as "1") is
// the only success.
class KBMoneyReply : public VSAExternSiteResponse {
    PF_CLASS(KBMoneyReply, VSAExternSiteResponse)
};

// Whether a money reply succeeded; nullptr (no reply) did not.
inline bool kb_moneySucceeded(const VSAExternSiteResponse* reply) {
    return reply && reply->code && *reply->code == "1";
}

// A refusal made by the client itself, in the reply class T.
template <class T>
Ref<T> kb_moneyRefusal(const std::string& text) {
    auto r = alloc<T>();
    r->code = "0";
    r->msg = text;
    r->data = JsonValue::object();
    return r;
}

// A whole number of a reply, or missing.
std::optional<int64_t> kb_moneyCount(const JsonValue& obj, const char* key);
// A text of a reply (a number becomes its decimal text), or empty.
std::string kb_moneyText(const JsonValue& obj, const char* key);
// Seconds since 1970 of a reply, 0 when missing.
double kb_moneyTime(const JsonValue& obj, const char* key);

// The user's limits and balance for one kind of send.
struct KBQueryConfigDataModel {
    std::optional<int64_t> amount, maxAmount, dayLimitAmount, dayLimitSendAmount;  // cents
    std::optional<int64_t> dayLimitCount, dayLimitSendCount;
    static KBQueryConfigDataModel from(const JsonValue& data);
    // All six present and none below zero: the only reply the send screens use.
    bool complete() const;
};

// The state of one red packet or transfer.
struct KBQueryTransfConfigDataModel {
    std::optional<int64_t> amount;  // cents
    std::string sendMuid, reveiveMuid;
    std::optional<int64_t> state;
    double sendTime = 0, reveiveTime = 0;
    static KBQueryTransfConfigDataModel from(const JsonValue& data);
};

struct KBQueryReceiveRedEnvelopeRowItemModel {
    std::string muid, userName, imageUrl;
    std::optional<int64_t> amount;  // cents
    double receiveTime = 0;
    std::optional<int64_t> luckiest;
};

// One red packet with one page of its receivers.
struct KBQueryReceiveRedEnvelopeDataModel {
    std::optional<int64_t> numTotal, receiveNum, type, state, total;
    std::optional<int64_t> amountTotal, receiveAmount, amount;  // cents
    std::vector<KBQueryReceiveRedEnvelopeRowItemModel> rows;    // empty unless "rows" is a list
    static KBQueryReceiveRedEnvelopeDataModel from(const JsonValue& data);
};

struct KBQueryFrontReceiveRedEnvelopeByUseridRowItemModel {
    std::string userId, userName, vantrelNickname, imageUrl;
    std::optional<int64_t> state, dispatchType;
    std::optional<int64_t> amount;  // cents
    double receiveTime = 0;
};

// The red packets received in a window, with the window's totals.
struct KBQueryFrontReceiveRedEnvelopeByUseridDataModel {
    std::optional<int64_t> totalAmount;  // cents
    std::optional<int64_t> total;
    std::vector<KBQueryFrontReceiveRedEnvelopeByUseridRowItemModel> rows;
    static KBQueryFrontReceiveRedEnvelopeByUseridDataModel from(const JsonValue& data);
};

class KBQueryConfigModel : public KBMoneyReply {
    PF_CLASS(KBQueryConfigModel, KBMoneyReply)
  public:
    KBQueryConfigDataModel dataModel() const { return KBQueryConfigDataModel::from(data); }
};

class KBQueryTransfConfigModel : public KBMoneyReply {
    PF_CLASS(KBQueryTransfConfigModel, KBMoneyReply)
  public:
    KBQueryTransfConfigDataModel dataModel() const {
        return KBQueryTransfConfigDataModel::from(data);
    }
};

class KBQueryReceiveRedEnvelopeModel : public KBMoneyReply {
    PF_CLASS(KBQueryReceiveRedEnvelopeModel, KBMoneyReply)
  public:
    KBQueryReceiveRedEnvelopeDataModel dataModel() const {
        return KBQueryReceiveRedEnvelopeDataModel::from(data);
    }
};

class KBQueryFrontReceiveRedEnvelopeByUseridModel : public KBMoneyReply {
    PF_CLASS(KBQueryFrontReceiveRedEnvelopeByUseridModel, KBMoneyReply)
  public:
    KBQueryFrontReceiveRedEnvelopeByUseridDataModel dataModel() const {
        return KBQueryFrontReceiveRedEnvelopeByUseridDataModel::from(data);
    }
};
