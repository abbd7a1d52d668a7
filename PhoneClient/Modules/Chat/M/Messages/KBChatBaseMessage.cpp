/*
 * Builds the messages the user sends, turns them into request bodies and works out what a bubble
 * shows: its size, labels, duration and picture. The delivery state is held in two numbers that
 * `state()` merges on each read, so a sub-state can hide the stored state. The media body builders
 * also leave their JSON text in `msg`, which `getContextModel` parses, so on a message made here
 * that text exists only after `jsonStr` or one of those builders has run.
 */
#include "PhoneClient/Modules/Chat/M/Messages/KBChatBaseMessage.h"

#include <cmath>
#include <cstdio>

#include "Foundation/NSDate.h"
#include "PhoneClient/Modules/Chat/M/Messages/KBChatContext.h"
#include "PhoneClient/Modules/Chat/M/Messages/KBConverterModel.h"
#include "UIKit/Image/UIImage.h"
#include "Vessa/JSON/JSON.h"
#include "app/Tools/JTWebImageManager.h"
#include "app/Tools/ZVDateTools.h"

Ref<KBChatBaseMessage> KBChatBaseMessage::initWithContent(std::optional<std::string> content,
                                                          uint64_t type, uint64_t state,
                                                          uint64_t owner) {
    auto m = alloc<KBChatBaseMessage>();
    m->content = content.value_or("");
    m->type = type;
    m->state_ = state;
    m->owner = owner;
    m->fromuid = KBChatContext::shared()->ownUserId();
    // The clock is cut to whole milliseconds once and used twice, so `uuid` is the decimal text of
    // `time`: 1700000000123.9 gives "1700000000123" and the number 1700000000123.
    double ms = std::floor(NSDate::date().timeIntervalSince1970() * 1000.0);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.0f", ms);
    m->uuid = buf;
    m->time = ms;
    return m;
}

Ref<KBChatBaseMessage> KBChatBaseMessage::initWithtype(uint64_t type, uint64_t state,
                                                       uint64_t owner) {
    return initWithContent(std::nullopt, type, state, owner);
}

Ref<KBChatBaseMessage> KBChatBaseMessage::cofigText(const std::string& text) {
    return initWithContent(text, KBChatMessageTypeTime, KBChatMessageStateDone,
                           KBChatMessageOwnerSystem);
}

Ref<KBChatBaseMessage> KBChatBaseMessage::copyMessage() const {
    auto c = alloc<KBChatBaseMessage>();
    // Both state fields are written directly, without change notices, since nothing can observe an
    // object just made. The uuid and time are kept, so the copy goes by the same id as its source.
    c->state_ = KBChatMessageStateSending;
    c->substate_ = KBChatMessageSubstateSending;
    c->owner = owner;
    c->type = type;
    c->fromuid = fromuid;
    c->msgID = msgID;
    c->uuid = uuid;
    c->time = time;
    c->msg = msg;
    c->content = content;
    c->nickname = nickname;
    c->avatarUrl = avatarUrl;
    c->voiceLength = voiceLength;
    c->localaddress = localaddress;
    c->acurl = acurl;
    c->filedata = filedata;
    c->fileKey = fileKey;
    c->width = width;
    c->height = height;
    return c;
}

Ref<NSObject> KBChatBaseMessage::copy() const {
    return copyMessage();
}

uint64_t KBChatBaseMessage::state() const {
    // A stored 20 (done) reads as 21 with sub-state 31 and as 20 again with sub-state 32. While
    // the sub-state is still 30, `setState` changes nothing a reader sees; the sub-state has to
    // move on too.
    switch (substate_) {
        case KBChatMessageSubstateSending:
            return KBChatMessageStateSending;
        case KBChatMessageSubstateSendFailed:
        case KBChatMessageSubstateVoiceFailed:
        case KBChatMessageSubstateFailed:
            return KBChatMessageStateFailed;
        default:
            return state_;
    }
}

void KBChatBaseMessage::setState(uint64_t state) {
    willChangeValueForKey("state");
    state_ = state;
    didChangeValueForKey("state");
}

void KBChatBaseMessage::setSubstate(uint64_t substate) {
    // The read state follows the sub-state, so both keys change together.
    willChangeValueForKey("substate");
    // Both "will" calls come before the write and both "did" calls after it, closed in reverse
    // order, so neither key is reported around a half-made change.
    willChangeValueForKey("state");
    substate_ = substate;
    didChangeValueForKey("state");
    didChangeValueForKey("substate");
}

void KBChatBaseMessage::setChange(std::string change) {
    kvoSet("change", change_, std::move(change));
}

std::any KBChatBaseMessage::valueForKey(const std::string& key) const {
    // Gives the merged state, not `state_`, so reading by key agrees with `state()`. An unknown
    // key gives an empty `std::any`.
    if (key == "state") return state();
    if (key == "substate") return substate_;
    if (key == "change") return change_;
    return {};
}

namespace {
// Whole sizes go out as integers (640, not 640.0).
JsonValue num(double v) {
    // The bound lies just under 2^53 (about 9.007e15), so the cast is exact and cannot overflow.
    // NaN fails the first test and infinity the second; both stay doubles.
    if (std::floor(v) == v && std::fabs(v) < 9e15) return JsonValue(int64_t(v));
    return JsonValue(v);
}

// A media body travels as JSON text inside the outer JSON: "msg" is a string, not an object.
// `msgOut` keeps that same string, or "" when the body cannot be written as text.
JsonValue bodyWith(std::string& msgOut, const JsonValue& body, const char* msgType) {
    msgOut = JSON::stringify(body).value_or("");
    return JsonValue{{"msg", msgOut}, {"msg_type", msgType}};
}
}  // namespace

// Text goes out bare, not wrapped as JSON, because the receiving side (`cofigMessageForModel`)
// takes a text record's `msg` directly as its content.
JsonValue KBChatBaseMessage::jsonTextStr() {
    msg = content;
    return JsonValue{{"msg", content}, {"msg_type", "msg"}};
}

// Pairs without a value are left out of the bodies.
JsonValue KBChatBaseMessage::jsonImagStr() {
    JsonValue body = JsonValue::object();
    if (fileKey) body["src"] = *fileKey;
    if (width) body["width"] = num(*width);
    if (height) body["height"] = num(*height);
    return bodyWith(msg, body, "img");
}

JsonValue KBChatBaseMessage::jsonVoiceStr() {
    JsonValue body = JsonValue::object();
    if (fileKey) body["src"] = *fileKey;
    // Sent as text, 12 as "12"; on receipt the voice case of `cofigMessageForModel` turns it back
    // into the number 12.
    body["time"] = std::to_string(voiceLength);
    return bodyWith(msg, body, "audio");
}

JsonValue KBChatBaseMessage::jsonVideoStr() {
    JsonValue body = JsonValue::object();
    if (fileKey) body["src"] = *fileKey;
    // For a video "time" is the shown label, such as "01:05", and "size" is the byte count held in
    // `voiceLength`. Receiving puts them back into `vTimeStr` and `voiceLength`.
    body["time"] = getDurationStr();
    if (height) body["height"] = num(*height);
    if (width) body["width"] = num(*width);
    body["size"] = std::to_string(voiceLength);
    return bodyWith(msg, body, "video");
}

std::optional<JsonValue> KBChatBaseMessage::jsonStr() {
    // The red packet, transfer and name card builders answer nullopt and leave `msg` untouched, so
    // for these types, as for the default ones, the caller gets no body.
    switch (type) {
        case KBChatMessageTypeText:
            return jsonTextStr();
        case KBChatMessageTypeImage:
            return jsonImagStr();
        case KBChatMessageTypeVoice:
            return jsonVoiceStr();
        case KBChatMessageTypeVideo:
            return jsonVideoStr();
        case KBChatMessageTypeRedPacket:
            return jsonHongbaoStr();
        case KBChatMessageTypeTransfer:
            return jsonzhuanzhangStr();
        case KBChatMessageTypeNameCard:
            return jsonNameCardStr();
        default:
            return std::nullopt;
    }
}

std::optional<std::string> KBChatBaseMessage::voicePath() const {
    // The local file wins over the web address, so a clip on disk plays from there, as type WAVE,
    // even when `acurl` is set.
    if (!localaddress.empty()) return localaddress;
    if (!acurl.empty()) return acurl;
    return std::nullopt;
}

std::optional<NSURL> KBChatBaseMessage::audioFileURL() const {
    auto path = voicePath();
    if (!path) return std::nullopt;
    if (path->rfind("http", 0) == 0) return NSURL::URLWithString(*path);
    return NSURL::fileURLWithPath(*path);
}

uint32_t KBChatBaseMessage::fileTypeID() const {
    // Four characters packed with the first in the highest byte: 'M', 'P', 'G', '3' give
    // 0x4D504733.
    constexpr uint32_t kMP3 = ('M' << 24) | ('P' << 16) | ('G' << 8) | '3';
    constexpr uint32_t kWAVE = ('W' << 24) | ('A' << 16) | ('V' << 8) | 'E';
    auto url = audioFileURL();
    if (!url) return 0;
    return url->scheme().rfind("http", 0) == 0 ? kMP3 : kWAVE;
}

std::pair<double, double> KBChatBaseMessage::cellOfPicSize(double screenWidth) const {
    float w = width ? float(*width) : 0.f;
    float h = height ? float(*height) : 0.f;
    // Sizes come from other people's message bodies: a size that is not a
    // finite positive number (NaN, infinite, or too large for a float)
    // counts as missing.
    if (std::isfinite(w) && std::isfinite(h) && w > 0 && h > 0) {
        // On a screen 375 wide the limit is 212.5. A 425 x 850 picture is scaled to that width and
        // then by 0.8, giving 170 x 340, still 1:2. One that fits the limit keeps its own size, so
        // 200 x 100 stays as it is. The height has no bound here.
        double limit = 0.7 * screenWidth - 50;
        if (w > limit) return {limit * 0.8, limit / w * h * 0.8};
        return {w, h};
    }
    return {200, 112.5};
}

std::pair<double, double> KBChatBaseMessage::cellOfPicSize(double screenWidth,
                                                           double screenHeight) const {
    auto size = cellOfPicSize(screenWidth);
    // Only the height is cut, so the box loses the picture's proportions: 170 x 1700 on a screen
    // 667 high becomes 170 x 667.
    if (size.second > screenHeight) size.second = screenHeight;
    return size;
}

KBChatBaseMessage::PhotoFrame KBChatBaseMessage::photoLargerInWindow(double screenWidth,
                                                                     double screenHeight) const {
    // Takes the size without the height cap, because the enlarged frame needs the true
    // proportions. On a 375 x 667 screen, 170 x 340 becomes 375 x 750 and starts at 0, while the
    // default 200 x 112.5 becomes about 375 x 211 and starts near 228.
    const auto [w, h] = cellOfPicSize(screenWidth);
    PhotoFrame frame;
    frame.width = screenWidth;
    // The width can be 0 or less on a screen under about 71.4 points, where the limit in
    // `cellOfPicSize` is not positive; the test avoids dividing by it.
    frame.height = w > 0 ? h / w * screenWidth : 0;
    frame.y = screenHeight > frame.height ? (screenHeight - frame.height) * 0.5 : 0;
    return frame;
}

std::string KBChatBaseMessage::getDateStr() const {
    return kb_formattedStringFromTimeInterval(time / 1000.0);
}

std::string KBChatBaseMessage::getDurationStr() const {
    // A label that came with the message wins over `vtime`. Otherwise the seconds are truncated,
    // and minutes never roll over into hours: 65.9 gives "01:05" and 3725 gives "62:05".
    if (!vTimeStr.empty()) return vTimeStr;
    auto seconds = int64_t(vtime);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d:%02d", int(seconds / 60), int(seconds % 60));
    return buf;
}

std::string KBChatBaseMessage::getFileSizeString(double bytes) {
    char buf[64];
    double kib = bytes / 1024.0;
    if (kib < 1024.0) {
        // Rounded before printing because `printf` rounds exact halves to even: 2560 bytes are 2.5
        // KiB and show as "3K", not "2K". From 1024 KiB on the unit changes, so 1572864 bytes show
        // as "1.50M".
        std::snprintf(buf, sizeof buf, "%.0fK", std::round(kib));
    } else {
        std::snprintf(buf, sizeof buf, "%.2fM", kib / 1024.0);
    }
    return buf;
}

Ref<KBConverterModel> KBChatBaseMessage::getContextModel() const {
    return KBConverterModel::cofigJson(msg);
}

std::optional<std::string> KBChatBaseMessage::messageTypeTitle(const KBChatBaseMessage* message) {
    if (!message) return std::nullopt;
    // An empty title and no title differ: a time label or a message whose type was never set gives
    // "", while null and types such as share slips and plans give nullopt.
    switch (message->type) {
        case 0:
        case KBChatMessageTypeTime:
            return std::string();
        case KBChatMessageTypeSystem:
        case KBChatMessageTypeText:
            return message->content;
        case KBChatMessageTypeVideo:
            return std::string("[视频]");
        case KBChatMessageTypeImage:
            return std::string("[图片]");
        case KBChatMessageTypeVoice:
            return std::string("[语音]");
        case KBChatMessageTypeRedPacket:
            return std::string("[红包]");
        case KBChatMessageTypeTransfer:
            return std::string("[转账]");
        case KBChatMessageTypeNameCard:
            return std::string("[名片]");
        default:
            return std::nullopt;
    }
}

std::string KBChatBaseMessage::description() const {
    return "--------KBChatMessage Start-------\nowner : " + nickname +
           "\ntype:" + std::to_string(type) + "\nstate:" + std::to_string(state()) +
           "\ncontent:" + content + "\n--------KBChatMessage End---------";
}

Ref<const UIImage> KBChatBaseMessage::image() const {
    // An empty key counts as a key in the request bodies but not here, so the bytes and the local
    // file still get their turn.
    if (fileKey && !fileKey->empty())
        return JTWebImageManager::sharedManager()->getImageForKey(*fileKey);
    if (!filedata.empty()) return UIImage::imageWithData(NSData(filedata));
    if (!localaddress.empty()) return UIImage::imageWithContentsOfFile(localaddress);
    return nullptr;
}
