#pragma once
// The one shape in which a chat message travels (push frame, history reply)
// and is stored (one row per message in its chat room's table). Every field
// is optional and read from the JSON key of its own name.
#include <optional>
#include <string>

#include "PhoneClient/Modules/Chat/M/Messages/RXEditableListModel.h"

class KBMsgListItemModel : public RXEditableListModel, public RXEditableListItem {
    PF_CLASS(KBMsgListItemModel, RXEditableListModel)
  public:
    RXText msg_id;               // server message id (decimal digits)
    RXText sender;               // sender's user id
    RXText msg;                  // text, or the JSON text of the type's body
    RXText del_by;               // who recalled the message
    RXText del;                  // non-empty once recalled
    std::optional<double> time;  // milliseconds since 1970
    RXText ref_g;
    JsonValue at_uids;  // ids of the people mentioned
    RXText name;        // sender's display name as sent
    RXText uuid;        // the sending client's own id
    RXText role;        // sender's role in a group
    RXText msg_type;    // wire type name
    RXText p;           // "server_noti", "recall"/"msgRecall", else a chat message
    RXText chatroom;
    RXText api;               // event name of a server notice
    RXText isDel;             // "1" once deleted on this device
    RXText state;             // money state as decimal text
    JsonValue d;              // notice payload as sent (object or array)
    RXText temptimestr;       // display time of the conversation's last message
    std::optional<double> t;  // server time stamp of the frame
    PF_FIELDS(
        KBMsgListItemModel,
        (msg_id)(sender)(msg)(del_by)(del)(time)(ref_g)(at_uids)(name)(uuid)(role)(msg_type)(p)(chatroom)(api)(isDel)(state)(d)(temptimestr)(t))

  public:
    // The record parsed from JSON text, or nullptr when the text is not a
    // JSON object. A value of the wrong JSON type for its field is read as
    // absent rather than failing the whole record.
    static Ref<KBMsgListItemModel> configJson(const std::string& text);
    // The same from an already parsed value.
    static Ref<KBMsgListItemModel> configJsonDic(const JsonValue& dict);

    // Identity within a chat room: the message id.
    std::optional<std::string> uniqueID() const override { return msg_id; }

    // For the store: the unique field and the key pair an insert-or-update
    // finds its row by.
    static const char* uniqueField() { return "msg_id"; }
    static std::pair<const char*, const char*> unionKey() { return {"msg_id", "chatroom"}; }
};

// A two-field envelope the client declares but does not use.
class msg_header : public RXJSONModel {
    PF_CLASS(msg_header, RXJSONModel)
  public:
    RXText p;
    RXText d;
    PF_FIELDS(msg_header, (p)(d))
  public:
    bool propertyIsOptional(const std::string&) const override { return true; }
};
