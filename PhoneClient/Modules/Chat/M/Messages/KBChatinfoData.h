#pragma once
// The table of wire message types, and the conversion of a message record
// into the message the chat screens show, with notice and recall texts and
// the one-line summary of the conversation list.
#include <optional>
#include <string>

#include "PhoneClient/Modules/Chat/M/Messages/KBChatBaseMessage.h"
#include "PhoneClient/Modules/Chat/M/Messages/KBMsgListItemModel.h"
#include "Vessa/Networking/Records/RXJSONModel.h"

class KBChatContext;

// The two facts of a conversation the conversion reads.
struct KBChatRoomInfo {
    std::string chatroom;
    int64_t conversationType = 1;  // 1 one-to-one, 2 group
};

enum KBWireMsgType : int64_t {
    KBWireMsgTypeNone = 0,
    KBWireMsgTypeText = 1,              // "msg"
    KBWireMsgTypeTexts = 2,             // "msgs"
    KBWireMsgTypeVideoChat = 3,         // "video-chat"
    KBWireMsgTypeAudioChat = 4,         // "audio-chat"
    KBWireMsgTypeAudio = 5,             // "audio"
    KBWireMsgTypeVideo = 6,             // "video"
    KBWireMsgTypeImage = 7,             // "img"
    KBWireMsgTypeShare = 8,             // "share"
    KBWireMsgTypeNotice = 9,            // "notice"
    KBWireMsgTypePlan = 10,             // "plan"
    KBWireMsgTypeRed = 11,              // "red", "groupRed"
    KBWireMsgTypeFriendTransfer = 12,   // "friendTransfer"
    KBWireMsgTypeTransferPrivate = 13,  // "transferPrivate"
    KBWireMsgTypeFriendCard = 14,       // "friendCard"
    KBWireMsgTypeGroupCard = 15,        // "groupCard"
};

class KBChatinfoData : public RXJSONModel {
    PF_CLASS(KBChatinfoData, RXJSONModel)
  public:
    std::optional<int64_t> type;
    PF_FIELDS(KBChatinfoData, (type))
  public:
    bool propertyIsOptional(const std::string&) const override { return true; }

    // The wire number of `name` (0 when unknown or absent).
    static Ref<KBChatinfoData> configMsgType(const std::optional<std::string>& name);
    static int64_t wireNumber(const std::optional<std::string>& name);
    // The wire name of this type, nullopt outside 1-15.
    std::optional<std::string> typeStr() const;

    // The display message of `record` in `room`, or nullptr for a type that
    // is not shown. `context` defaults to KBChatContext::shared().
    static Ref<KBChatBaseMessage> cofigMessageForModel(const KBMsgListItemModel& record,
                                                       const KBChatRoomInfo& room,
                                                       const KBChatContext* context = nullptr);
    // The conversation list's summary of a message of wire type `msgType`
    // with content `msg`, or nullopt.
    static std::optional<std::string> configMsgType(const std::optional<std::string>& msgType,
                                                    const std::optional<std::string>& msg);
};
