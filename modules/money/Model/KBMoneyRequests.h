#pragma once
// The money calls under "/api/v1/transfer/": GET requests whose fields are
// their query, and form POSTs whose caller builds the parameters. Send them
// through kb_fetchMoney / kb_postMoney, which refuse a call naming no usable
// record id instead of sending it.
#include <functional>
#include <string>

#include "Vessa/Dispatch/Dispatch.h"
#include "Vessa/Networking/External/ExternSiteRequests.h"
#include "Vessa/Networking/Requests/RXRequestVariants.h"
#include "Vessa/Result/VSAResult.h"
#include "modules/money/Model/KBMoneyRecords.h"

// The text of a call the client refuses by itself, and of unusable replies.
inline constexpr const char* kKBMoneyDataError = "数据异常 请检查";
// What the sender posts in place of the record id; the host fills it in.
inline constexpr const char* kKBRecordIdPlaceholder = "##RECORDID##";

// Whether a record id from a message body may be sent.
bool kb_moneyRecordIdUsable(const std::string& recordId);

class KBQueryConfigurationInformation : public RXJSONRequest {
    RX_REQUEST(KBQueryConfigurationInformation, RXJSONRequest,
               "/api/v1/transfer/queryConfigurationInformation", KBQueryConfigModel)
  public:
    RXText type;  // "1" transfers, "2" red packets
    PF_FIELDS(KBQueryConfigurationInformation, (type))
};

class KBQueryTransferCircumstance : public RXJSONRequest {
    RX_REQUEST(KBQueryTransferCircumstance, RXJSONRequest,
               "/api/v1/transfer/queryTransferCircumstance", KBQueryTransfConfigModel)
  public:
    RXText recordId;
    PF_FIELDS(KBQueryTransferCircumstance, (recordId))
};

class KBQueryPersonaRedEnvelopeCircumstance : public RXJSONRequest {
    RX_REQUEST(KBQueryPersonaRedEnvelopeCircumstance, RXJSONRequest,
               "/api/v1/transfer/queryPersonaRedEnvelopeCircumstance", KBQueryTransfConfigModel)
  public:
    RXText recordId;
    PF_FIELDS(KBQueryPersonaRedEnvelopeCircumstance, (recordId))
};

class KBQueryReceiveRedEnvelope : public RXJSONRequest {
    RX_REQUEST(KBQueryReceiveRedEnvelope, RXJSONRequest, "/api/v1/transfer/queryReceiveRedEnvelope",
               KBQueryReceiveRedEnvelopeModel)
  public:
    RXText recordId;
    std::optional<int64_t> pageNum;  // from 1
    std::optional<int64_t> pageSize;
    PF_FIELDS(KBQueryReceiveRedEnvelope, (recordId)(pageNum)(pageSize))
};

// The red packets the user received between two dates ("yyyy-MM-dd").
class KBQueryFrontReceiveRedEnvelopeByUserid : public RXJSONRequest {
    RX_REQUEST(KBQueryFrontReceiveRedEnvelopeByUserid, RXJSONRequest,
               "/api/v1/transfer/queryFrontReceiveRedEnvelopeByUserid",
               KBQueryFrontReceiveRedEnvelopeByUseridModel)
  public:
    RXText startTime;
    RXText endTime;
    std::optional<int64_t> pageNum;
    std::optional<int64_t> pageSize;
    PF_FIELDS(KBQueryFrontReceiveRedEnvelopeByUserid, (startTime)(endTime)(pageNum)(pageSize))
};

namespace kb_money_detail {
// Completes on the next main-loop turn, like a reply, with the client's own
// refusal in the reply class.
template <class Reply>
void refuseLater(RXCompletion completion) {
    Dispatch::async([completion = std::move(completion)] {
        if (completion)
            completion(VSAResult::resultWithValue(kb_moneyRefusal<Reply>(kKBMoneyDataError)));
    });
}
}  // namespace kb_money_detail

// Sends a GET; one that carries "recordId" goes only with a usable id.
template <class Reply, class Request>
void kb_fetchMoney(const Ref<Request>& request, RXCompletion completion) {
    if constexpr (requires { request->recordId; }) {
        if (!kb_moneyRecordIdUsable(request->recordId.value_or(""))) {
            kb_money_detail::refuseLater<Reply>(std::move(completion));
            return;
        }
    }
    request->fetch(std::move(completion));
}

// Posts a form of `parameters` (strings); sent only with a usable "recordId".
// The four form calls (KBOpenRedEnvelope, KBOpenPersonaRedEnvelope,
// KBSnatchRedEnvelope, KBQueryUpdateTransfere) reply VSAExternSiteResponse;
// read "data" with KBQueryTransfConfigDataModel::from.
template <class Request, class Reply = VSAExternSiteResponse>
void kb_postMoney(JsonValue parameters, RXCompletion completion) {
    const JsonValue id = parameters.is_object() && parameters.contains("recordId")
                             ? parameters["recordId"]
                             : JsonValue();
    if (!id.is_string() || !kb_moneyRecordIdUsable(id.get<std::string>())) {
        kb_money_detail::refuseLater<Reply>(std::move(completion));
        return;
    }
    auto request = VSAExternSitePostRequest::initWithParameters<Request>(std::move(parameters));
    request->fetchComplete(
        [completion = std::move(completion)](const Ref<VSAResult>& result, const std::string&) {
            if (completion) completion(result);
        });
}
