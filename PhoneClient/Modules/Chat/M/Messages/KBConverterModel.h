#pragma once
// The parsed body of a message's content JSON, and the people it names.
#include <optional>
#include <string>
#include <vector>

#include "Vessa/Networking/Records/RXJSONModel.h"

class KBConvertUserModel : public RXJSONModel {
    PF_CLASS(KBConvertUserModel, RXJSONModel)
  public:
    RXText user_id;
    RXText user_name;
    PF_FIELDS(KBConvertUserModel, (user_id)(user_name))
  public:
    bool propertyIsOptional(const std::string&) const override { return true; }
};

class KBConverterModel : public RXJSONModel {
    PF_CLASS(KBConverterModel, RXJSONModel)
  public:
    RXText user_id, user_name, zv_id;
    RXText group_id, group_image, group_name, group_no;
    RXText src;   // file key of a voice clip, image or video
    RXText time;  // voice seconds, or a video's duration text
    std::optional<double> height, width, size;
    RXText url;
    RXText hid;  // JSON "id": a red packet's or transfer's id
    RXText remark;
    std::optional<double> type;  // 1 a bet slip, else a betting report
    RXText muid, muidTarget;     // payer and receiver of a transfer
    std::optional<double> state;
    RXText amount;
    RXText username;
    Ref<KBConvertUserModel> operatorDic;  // JSON "operator"
    std::vector<Ref<KBConvertUserModel>> sublist;
    std::vector<Ref<KBConvertUserModel>> invitees;
    std::optional<double> subCount, inviteesCount;
    RXText m;  // notice code
    PF_FIELDS(
        KBConverterModel,
        (user_id)(user_name)(zv_id)(group_id)(group_image)(group_name)(group_no)(src)(time)(height)(width)(size)(url)(hid)(remark)(type)(muid)(muidTarget)(state)(amount)(username)(operatorDic)(sublist)(invitees)(subCount)(inviteesCount)(m))
  public:
    bool propertyIsOptional(const std::string&) const override { return true; }
    JsonValue keyMapperDictionary() const override;

    // nullptr when the text is not a JSON object.
    static Ref<KBConverterModel> cofigJson(const std::string& text);
    static Ref<KBConverterModel> cofigJsonDic(const JsonValue& dict);
};

// A group summary; nothing in the client reads one yet.
class KBGroupInfo : public RXJSONModel {
    PF_CLASS(KBGroupInfo, RXJSONModel)
  public:
    RXText group_id, group_no, group_name;
    std::optional<double> is_allow_add, is_allow_card, is_allow_share, status;
    PF_FIELDS(KBGroupInfo,
              (group_id)(group_no)(group_name)(is_allow_add)(is_allow_card)(is_allow_share)(status))
  public:
    bool propertyIsOptional(const std::string&) const override { return true; }
    // nullptr when `dict` is not an object or does not map.
    static Ref<KBGroupInfo> cofigJsonDic(const JsonValue& dict);
};

// The converter's process-wide instance; it has no operation of its own.
class KBConverterMessage : public NSObject {
    PF_CLASS(KBConverterMessage, NSObject)
  public:
    static Ref<KBConverterMessage> shared();
};
