/*
 * Turns a message record into the message a chat bubble shows, or into a one-line summary of it.
 * Both paths first map the record's type name to a number and then choose by that number. The
 * bubble path fills what the types share (sender, name, role, time), returns early for shares,
 * plans and recalls, and builds the rest by type; a null result means the record is not shown.
 * Names, the user's own id and the host come from a `KBChatContext`, the caller's or else the
 * shared one.
 */
#include "PhoneClient/Modules/Chat/M/Messages/KBChatinfoData.h"

#include <array>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <utility>

#include "Kits/Logging/LogFacade.h"
#include "PhoneClient/Modules/Chat/M/Messages/KBChatContext.h"
#include "PhoneClient/Modules/Chat/M/Messages/KBConverterModel.h"

namespace {

// Read in both directions. Two names share 11, and the way back takes the first match, so 11 reads
// as "red" and "groupRed" has to stay behind it. The array size must equal the number of entries:
// a larger one would leave null names for `wireNumber` to compare with.
constexpr std::array<std::pair<const char*, int64_t>, 16> kWireNames{{
    {"msg", 1},
    {"msgs", 2},
    {"video-chat", 3},
    {"audio-chat", 4},
    {"audio", 5},
    {"video", 6},
    {"img", 7},
    {"share", 8},
    {"notice", 9},
    {"plan", 10},
    {"red", 11},
    {"groupRed", 11},
    {"friendTransfer", 12},
    {"transferPrivate", 13},
    {"friendCard", 14},
    {"groupCard", 15},
}};

const std::string kAlreadyFriends = "你们已经成为好友，现在可以开始聊天了";
const std::string kGroupLeave = "群已经解散";

// Leading integer of a text, as the platform's integerValue reads it:
// optional spaces and sign, then digits; 0 when there are none.
int64_t integerValue(const std::optional<std::string>& text) {
    if (!text) return 0;
    const std::string& s = *text;
    size_t i = 0;
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    bool negative = false;
    // At most one sign is taken: " 12s" gives 12, "-7" gives -7, and "-" or "+-5" gives 0.
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    int64_t value = 0;
    for (; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++i) {
        int digit = s[i] - '0';
        // Tested before the multiplication, so the step below cannot overflow:
        // "99999999999999999999" gives INT64_MAX, and with a minus sign INT64_MIN.
        if (value > (INT64_MAX - digit) / 10) return negative ? INT64_MIN : INT64_MAX;
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

// A body's number as an integer, cut toward zero. Converting a double
// outside the integer range is undefined and wraps round on this hardware,
// so a number beyond it saturates instead (as the text form above does).
int64_t integerValue(double number) {
    // NaN has to go first: it fails both comparisons below and would reach the cast.
    if (std::isnan(number)) return 0;
    // INT64_MAX has no exact double; the literal rounds up to 2^63. With `>=` that value
    // saturates, while the largest double below it still converts.
    if (number >= 9223372036854775807.0) return INT64_MAX;
    if (number <= -9223372036854775808.0) return INT64_MIN;
    return static_cast<int64_t>(number);
}

std::string str(const RXText& text) {
    return text.value_or("");
}

std::string mediaURL(const std::string& host, const std::string& room, const std::string& key) {
    return host + "/api/file/v2/get?owner=" + room + "&type=message&file_key=" + key;
}

// The actor of a group notice: "你" for the user, else the operator's name.
std::string actorName(const KBConverterModel& body, const std::string& ownId) {
    // `operatorDic` must be set; `noticeContent` tests it before both of its calls.
    const auto& op = body.operatorDic;
    if (op->user_id && *op->user_id == ownId) return "你";
    return str(op->user_name);
}

// Each name preceded by one space: " A B".
std::string namesPart(const std::vector<Ref<KBConvertUserModel>>& people) {
    std::string names;
    for (const auto& person : people) {
        // A null person, or one without a name, still adds its space.
        names = names + " " + (person ? str(person->user_name) : std::string());
    }
    return names;
}

// The shown text of a notice code, or nullopt for a code not shown.
std::optional<std::string> noticeContent(const KBConverterModel* body, const std::string& ownId) {
    // A null body gives the code "", which matches no branch, so `body` is not null wherever it is
    // read below.
    std::string code = body ? str(body->m) : std::string();
    if (code == "alreadyFriends") return kAlreadyFriends;
    if (code == "groupLeave") return kGroupLeave;
    if (code == "updateGroupName") {
        return str(body->user_name) + "修改群名称为" + str(body->group_name);
    }
    if (code == "groupMembersSub") {
        // Without an operator the result is "", not nullopt, so the notice is still built, with
        // empty content, instead of being dropped.
        if (!body->operatorDic) return std::string();
        // With operator Ann and Bob and Eve removed this reads "Ann把 Bob Eve 移除了"; when the user
        // is the operator, "你" stands in place of Ann.
        return actorName(*body, ownId) + "把" + namesPart(body->sublist) + " 移除了";
    }
    if (code == "addGroupMembers") {
        if (!body->operatorDic) return std::string();
        return actorName(*body, ownId) + "邀请" + namesPart(body->invitees) + " 加入了群聊";
    }
    return std::nullopt;
}

std::optional<std::string> noticeSummary(const KBConverterModel* body) {
    // Made without the user's own id, so a removal gets a fixed text that names nobody. Codes not
    // listed, `addGroupMembers` among them, have no summary.
    std::string code = body ? str(body->m) : std::string();
    if (code == "alreadyFriends") return kAlreadyFriends;
    if (code == "groupLeave") return kGroupLeave;
    if (code == "groupMembersSub") return std::string("谁把谁移除了@");
    if (code == "updateGroupName") return "修改群名称为" + str(body->group_name);
    return std::nullopt;
}

std::string friendShownName(const KBChatContext& ctx, const std::string& userId) {
    auto f = ctx.friendFor(userId);
    if (!f) return {};
    // The alias the user gave wins over the friend's own name.
    return f->user_alias.empty() ? f->user_name : f->user_alias;
}

// Sets the recall notice text. The user's own withdrawal always reads
// "您…了一条消息"; a sender's own withdrawal seen by others names the sender.
void setRecallContent(KBChatBaseMessage& m, const KBMsgListItemModel& r, const KBChatRoomInfo& room,
                      const KBChatContext& ctx, const std::string& ownId) {
    // Needs `m.nickname` filled in already, since the texts below quote it.
    const std::string sender = str(r.sender);
    const std::string delBy = str(r.del_by);
    // "撤回" is a sender taking back their own message, "撤销" somebody else removing it.
    const std::string verb = sender == delBy ? "撤回" : "撤销";
    if (delBy == ownId) {
        m.content = "您" + verb + "了一条消息";
        return;
    }
    if (room.conversationType == 1) {
        std::string name = friendShownName(ctx, sender);
        m.content = "“" + name + "”" + verb + "了“" + m.nickname + "”的消息";
    } else {
        std::string name = ctx.groupUserName(delBy);
        // When the remover's name is unknown nothing is written, and the content stays as it was
        // unless the last line below sets it.
        if (!name.empty()) m.content = "“" + name + "”" + verb + "了“" + m.nickname + "”的消息";
    }
    // Stands last because it replaces what either branch wrote: when Ann took back her own
    // message, the text is "Ann撤回了一条消息".
    if (sender == delBy) m.content = m.nickname + verb + "了一条消息";
}

// The body's file key as sent: absent when the body names none, so that a
// missing key and an empty one stay apart.
std::optional<std::string> fileKeyOf(const Ref<KBConverterModel>& body) {
    if (!body || !body->src) return std::nullopt;
    return *body->src;
}

}  // namespace

int64_t KBChatinfoData::wireNumber(const std::optional<std::string>& name) {
    if (!name) return 0;
    for (const auto& [wire, number] : kWireNames) {
        if (*name == wire) return number;
    }
    // No entry has the number 0, so an unknown name reaches the default case of the switches that
    // use it.
    return 0;
}

Ref<KBChatinfoData> KBChatinfoData::configMsgType(const std::optional<std::string>& name) {
    auto data = alloc<KBChatinfoData>();
    data->type = wireNumber(name);
    return data;
}

std::optional<std::string> KBChatinfoData::typeStr() const {
    if (!type) return std::nullopt;
    for (const auto& [wire, number] : kWireNames) {
        if (number == *type) return std::string(wire);
    }
    return std::nullopt;
}

Ref<KBChatBaseMessage> KBChatinfoData::cofigMessageForModel(const KBMsgListItemModel& r,
                                                            const KBChatRoomInfo& room,
                                                            const KBChatContext* context) {
    // The local pointer keeps the shared context alive for the whole call, even if `setShared`
    // replaces it meanwhile; `ctx` is only a reference.
    auto shared = KBChatContext::shared();
    const KBChatContext& ctx = context ? *context : *shared;
    const std::string ownId = ctx.ownUserId();
    const std::string host = ctx.apiHost();
    const std::string sender = str(r.sender);

    const std::string avatar = host + "/api/file/v2/get?owner=" + sender + "&type=user_avatar";
    // An empty sender is not the user's own. Without that test a record lacking a sender would
    // match the "" that `ownUserId` gives when no user is known.
    const uint64_t owner =
        !sender.empty() && sender == ownId ? KBChatMessageOwnerSelf : KBChatMessageOwnerOther;
    const int64_t wire = wireNumber(r.msg_type);

    auto m = alloc<KBChatBaseMessage>();
    m->msgID = str(r.msg_id);
    m->msg = str(r.msg);
    m->sendType = wire;
    m->role = str(r.role);
    m->chatRoom = room.chatroom;

    if (owner == KBChatMessageOwnerOther) {
        m->nickname = str(r.name);
        if (room.conversationType == 1) {
            // Only a found friend replaces the record's name, so a sender who is not in the friend
            // list keeps the name that came with the message.
            if (auto f = ctx.friendFor(sender)) {
                m->nickname = f->user_alias.empty() ? f->user_name : f->user_alias;
            }
        } else {
            // Every conversation type other than 1 comes here. The open group's member data beats
            // the record's name and role, and "" means unknown and leaves the record's value.
            std::string shown = ctx.groupUserName(sender);
            if (!shown.empty()) m->nickname = shown;
            std::string level = ctx.groupUserLevel(sender);
            if (!level.empty()) m->role = level;
        }
    } else {
        m->nickname = ctx.ownUserName();
    }

    m->avatarUrl = avatar;
    m->time = r.time.value_or(0);
    m->uuid = str(r.uuid);
    m->setState(KBChatMessageStateDone);
    m->owner = owner;
    m->fromuid = sender;

    // Shares and plans return before the recall test, so `p` and `del` have no effect on them. A
    // share whose body is missing, or whose type is not 1, counts as a report.
    if (wire == KBWireMsgTypeShare) {
        auto body = KBConverterModel::cofigJson(m->msg);
        bool slip = body && body->type && *body->type == 1;
        m->type = slip ? KBChatMessageTypeShareSlip : KBChatMessageTypeShareReport;
        return m;
    }
    if (wire == KBWireMsgTypePlan) {
        m->type = KBChatMessageTypePlan;
        return m;
    }

    Ref<KBConverterModel> body;
    // Plain text is not JSON, so it is not parsed and `body` stays null for it.
    if (wire != KBWireMsgTypeText) body = KBConverterModel::cofigJson(m->msg);

    const std::string p = str(r.p);
    // Both a recall code and a non-empty `del` are needed. The test stands before the switch so
    // that a recalled text, picture or even unknown type becomes a system notice instead of its
    // usual bubble.
    if ((p == "recall" || p == "msgRecall") && r.del && !r.del->empty()) {
        m->owner = KBChatMessageOwnerSystem;
        m->type = KBChatMessageTypeSystem;
        setRecallContent(*m, r, room, ctx, ownId);
        return m;
    }

    // Here a missing key and an empty one both become "", which is enough for the address;
    // `fileKeyOf` keeps them apart for the message.
    const std::string src = body ? str(body->src) : std::string();
    switch (wire) {
        case KBWireMsgTypeText:
        case KBWireMsgTypeTexts:
            m->type = KBChatMessageTypeText;
            m->content = m->msg;
            return m;
        case KBWireMsgTypeAudio:
            m->type = KBChatMessageTypeVoice;
            m->fileKey = fileKeyOf(body);
            // The body's "time" is text: "12" gives 12 seconds, and a missing or non-numeric one
            // gives 0.
            m->voiceLength = body ? integerValue(body->time) : 0;
            m->acurl = mediaURL(host, room.chatroom, src);
            return m;
        case KBWireMsgTypeVideo:
            m->acurl = mediaURL(host, room.chatroom, src);
            m->type = KBChatMessageTypeVideo;
            m->fileKey = fileKeyOf(body);
            // A video's "time" is kept as a ready label, and `voiceLength` takes the size instead
            // of seconds. Without a body the width and height stay unset, and `cellOfPicSize` then
            // falls back to its default.
            if (body) {
                m->vTimeStr = str(body->time);
                m->width = body->width;
                m->height = body->height;
                m->voiceLength = body->size ? integerValue(*body->size) : 0;
            }
            // The missing key is only logged; the message is returned all the same.
            if (src.empty()) LOG_WARNING("视频没有key msg_id=%s", m->msgID.c_str());
            return m;
        case KBWireMsgTypeImage:
            m->acurl = mediaURL(host, room.chatroom, src);
            m->fileKey = fileKeyOf(body);
            if (body) {
                m->width = body->width;
                m->height = body->height;
            }
            m->type = KBChatMessageTypeImage;
            return m;
        case KBWireMsgTypeNotice: {
            auto text = noticeContent(body.get(), ownId);
            // Only a code that is not shown drops the record; an empty text still makes a notice.
            if (!text) return nullptr;
            m->content = *text;
            m->owner = KBChatMessageOwnerSystem;
            m->type = KBChatMessageTypeSystem;
            return m;
        }
        case KBWireMsgTypeRed:
        case KBWireMsgTypeFriendTransfer: {
            m->type =
                wire == KBWireMsgTypeRed ? KBChatMessageTypeRedPacket : KBChatMessageTypeTransfer;
            int64_t money = integerValue(r.state);
            // The record's number becomes the sub-state as it stands. A missing, zero, negative or
            // non-numeric state leaves the sub-state at 0.
            if (money > 0) m->setSubstate(uint64_t(money));
            if (wire == KBWireMsgTypeFriendTransfer && room.conversationType == 2) {
                // In a group a transfer concerns two people: it is shown to the one whose id is in
                // `muid` and the one in `muidTarget`, and everybody else gets null. Without a body
                // neither can match, so it is dropped too.
                bool payer = body && body->muid && *body->muid == ownId;
                bool receiver = body && body->muidTarget && *body->muidTarget == ownId;
                if (!payer && !receiver) return nullptr;
            }
            return m;
        }
        case KBWireMsgTypeTransferPrivate:
            m->type = KBChatMessageTypeTransfer;
            // Starts as unopened whatever the record's `state` says. `state()` still reads as
            // done, because 40 is not one of the sub-states that override it.
            m->setSubstate(KBChatMessageSubstatePrivateUnopened);
            return m;
        case KBWireMsgTypeFriendCard:
        case KBWireMsgTypeGroupCard:
            m->type = KBChatMessageTypeNameCard;
            return m;
        // Unknown names end here, and so do "video-chat" and "audio-chat", which have numbers but
        // no bubble.
        default:
            return nullptr;
    }
}

std::optional<std::string> KBChatinfoData::configMsgType(const std::optional<std::string>& msgType,
                                                         const std::optional<std::string>& msg) {
    const int64_t wire = wireNumber(msgType);
    // Text and shares are answered before the body is parsed, since neither needs it; below, only
    // the notice case reads it.
    if (wire == KBWireMsgTypeText) return msg.value_or("");
    if (wire == KBWireMsgTypeShare) return std::string("[分享了一个数据]");
    auto body = KBConverterModel::cofigJson(msg.value_or(""));
    switch (wire) {
        case KBWireMsgTypeTexts:
            return msg.value_or("");
        case KBWireMsgTypeAudio:
            return std::string("[语音]");
        case KBWireMsgTypeVideo:
            return std::string("[视频]");
        case KBWireMsgTypeImage:
            return std::string("[图片]");
        case KBWireMsgTypeNotice:
            return noticeSummary(body.get());
        case KBWireMsgTypeRed:
            return std::string("[红包]");
        case KBWireMsgTypeFriendTransfer:
        case KBWireMsgTypeTransferPrivate:
            return std::string("[转账]");
        case KBWireMsgTypeFriendCard:
        case KBWireMsgTypeGroupCard:
            return std::string("[名片]");
        // Plans, calls and unknown types have no summary.
        default:
            return std::nullopt;
    }
}
