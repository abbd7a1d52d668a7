#pragma once
// The message as the chat screens show it: one object per bubble, system
// notice or time label. Built from a message record by KBChatinfoData, or
// directly for what the user is about to send. Not thread-safe.
//
// Observable keys: "state", "substate", "change" (std::any of uint64_t,
// uint64_t and std::string).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Core/Json.h"
#include "Core/NSObject.h"
#include "Foundation/NSURL.h"

class KBConverterModel;

enum KBChatMessageState : uint64_t {
    KBChatMessageStateSending = 10,
    KBChatMessageStateDone = 20,
    KBChatMessageStateFailed = 21,
};

enum KBChatMessageSubstate : uint64_t {
    KBChatMessageSubstateSending = 30,
    KBChatMessageSubstateSendFailed = 31,
    KBChatMessageSubstateSent = 32,
    KBChatMessageSubstatePrivateUnopened = 40,
    KBChatMessageSubstateVoiceLoading = 41,
    KBChatMessageSubstateVoiceFailed = 42,
    KBChatMessageSubstateVoicePlaying = 44,
    KBChatMessageSubstateFailed = 45,
    KBChatMessageSubstateOpened = 47,
};

enum KBChatMessageOwner : uint64_t {
    KBChatMessageOwnerSystem = 1,
    KBChatMessageOwnerSelf = 2,
    KBChatMessageOwnerOther = 3,
};

enum KBChatMessageType : uint64_t {
    KBChatMessageTypeSystem = 1,
    KBChatMessageTypeText = 100,
    KBChatMessageTypeVideo = 101,
    KBChatMessageTypeImage = 102,
    KBChatMessageTypeVoice = 103,
    KBChatMessageTypeRedPacket = 104,
    KBChatMessageTypeTransfer = 105,
    KBChatMessageTypeNameCard = 106,
    KBChatMessageTypeTime = 107,
    KBChatMessageTypeShareSlip = 108,
    KBChatMessageTypeShareReport = 109,
    KBChatMessageTypePlan = 110,
};

class UIImage;

class KBChatBaseMessage : public NSObject {
    PF_CLASS(KBChatBaseMessage, NSObject)
  public:
    KBChatBaseMessage() = default;

    // Content, type, state and owner set; sender = the signed-in user;
    // uuid and time = now in whole milliseconds since 1970.
    static Ref<KBChatBaseMessage> initWithContent(std::optional<std::string> content, uint64_t type,
                                                  uint64_t state, uint64_t owner);
    static Ref<KBChatBaseMessage> initWithtype(uint64_t type, uint64_t state, uint64_t owner);
    // A time label showing `text`.
    static Ref<KBChatBaseMessage> cofigText(const std::string& text);
    // A copy that starts over as a message to send (state 10, sub-state 30).
    Ref<NSObject> copy() const override;
    Ref<KBChatBaseMessage> copyMessage() const;

    // Delivery state as read: sub-state 30 reads as sending; 31, 42 and 45
    // read as failed; otherwise the stored value.
    uint64_t state() const;
    void setState(uint64_t state);
    uint64_t substate() const { return substate_; }
    void setSubstate(uint64_t substate);
    const std::string& change() const { return change_; }
    void setChange(std::string change);

    uint64_t type = 0;
    uint64_t owner = 0;
    int64_t sendType = 0;  // wire type number of the source record
    std::string fromuid;
    std::string chatRoom;
    std::string title;
    std::string msgID;
    double time = 0;  // milliseconds since 1970
    std::string msg;
    std::string content;
    std::string uuid;
    std::string nickname;
    std::string avatarUrl;
    int64_t voiceLength = 0;  // seconds of a voice clip; bytes of a video
    std::string role;
    std::string localaddress;
    std::string acurl;
    std::vector<uint8_t> filedata;
    // The file service's key of the media; nullopt until uploaded. An empty
    // key is a key all the same (the sender does not upload again).
    std::optional<std::string> fileKey;
    std::optional<double> width;
    std::optional<double> height;
    double vtime = 0;
    std::string vTimeStr;
    std::string thumburl;
    int64_t percentage = 0;
    int64_t index = 0;
    JsonValue nameCardDic;  // the name card's complete request body

    // The request body of this type, or nullopt for types sent otherwise.
    // Writes `msg` as a side effect.
    std::optional<JsonValue> jsonStr();
    JsonValue jsonTextStr();
    JsonValue jsonImagStr();
    JsonValue jsonVoiceStr();
    JsonValue jsonVideoStr();
    std::optional<JsonValue> jsonHongbaoStr() { return std::nullopt; }
    std::optional<JsonValue> jsonzhuanzhangStr() { return std::nullopt; }
    std::optional<JsonValue> jsonNameCardStr() { return std::nullopt; }

    std::optional<std::string> voicePath() const;
    // A web URL when the path begins with "http", else a file URL.
    std::optional<NSURL> audioFileURL() const;
    // The audio file type the voice player opens: 0 without a URL, MP3
    // ('MPG3') for a web URL, else WAVE ('WAVE').
    uint32_t fileTypeID() const;
    // The picture: with a file key, what the image cache holds under it (may
    // be nothing); else decoded from `filedata`; else read from
    // `localaddress`; else nothing.
    Ref<const UIImage> image() const;
    // Bubble size of an image or video on a screen `screenWidth` points wide.
    // A width or height that is missing, not above 0 or not finite gives
    // the default 200 x 112.5.
    std::pair<double, double> cellOfPicSize(double screenWidth) const;
    // The same, its height at most the screen's height: a picture far taller
    // than wide stays one screen high in the list.
    std::pair<double, double> cellOfPicSize(double screenWidth, double screenHeight) const;
    // The picture enlarged to the screen's width, centred vertically when
    // it is shorter than the screen, else from the top. The screen's size
    // comes from the caller, which owns the screen (the engine has none).
    struct PhotoFrame {
        double x = 0, y = 0, width = 0, height = 0;
        bool operator==(const PhotoFrame&) const = default;
    };
    PhotoFrame photoLargerInWindow(double screenWidth, double screenHeight) const;
    // Where the picture lives, as text: the content (a path or URL).
    std::string imagePath() const { return content; }
    // The chat label of `time`.
    std::string getDateStr() const;
    std::string audioFileHost() const { return localaddress.empty() ? "3" : "1"; }
    std::string getDurationStr() const;
    static std::string getFileSizeString(double bytes);
    // The voice clip's whole seconds: `voiceLength` when set, else the
    // length of the file at `localaddress` (whatever audio it holds,
    // truncated), which is then kept in `voiceLength`. 0 when the file is
    // missing or holds no audio.
    int64_t getVoiceTimeLength();
    // {"size": the file's bytes, "duration": its whole seconds (truncated)}
    // of the video at `path`, also kept in `voiceLength` and `vtime`. A file
    // that is missing or holds no video counts 0 for what cannot be read.
    JsonValue getVideoInfoWithSourcePath(const std::string& path);
    Ref<KBConverterModel> getContextModel() const;
    static std::optional<std::string> messageTypeTitle(const KBChatBaseMessage* message);

    std::string description() const override;
    std::any valueForKey(const std::string& key) const override;

  private:
    uint64_t state_ = 0;
    uint64_t substate_ = 0;
    std::string change_;
};
