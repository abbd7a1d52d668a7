#pragma once
// The content views of the chat's own message types: image, voice, video,
// name card, red packet and transfer, and the one-line view of a type this
// client cannot show. Views of a layout file are made by the builders of
// KBChatCellNibs, which connect the outlets below.
#include <memory>
#include <string>

#include "PhoneClient/Modules/Chat/V/KBChatBar/KBChatCell/KBChatReuseMessageView.h"

class KBChatBaseMessage;
class RXJSONModel;
class UIActivityIndicatorView;
class UIButton;
class UIImageView;
class UILabel;
class NSURL;
class RichTextLabel;
class RichTextLayout;
class KBChatTextParser;

// One grey line, "[暂不支持的消息类型]", sized to its text.
class KBChatUnknownMessageView : public KBChatReuseMessageView {
    PF_CLASS(KBChatUnknownMessageView, KBChatReuseMessageView)
  public:
    static constexpr const char* kText = "[暂不支持的消息类型]";
    void awakeFromNib() override;
    void setupViewWithMessage(const Ref<KBChatBaseMessage>& message) override;

    Ref<UILabel> textLabel;
};

// Text with links and emoji: laid out once per message at a fixed line
// height of 26, in a column 0.7 of the screen less 36 wide.
class KBChatTextMessageView : public KBChatReuseMessageView {
    PF_CLASS(KBChatTextMessageView, KBChatReuseMessageView)
  public:
    static constexpr CGFloat kLineHeight = 26;
    static constexpr CGFloat kPadding = 36;
    void awakeFromNib() override;
    void setupViewWithMessage(const Ref<KBChatBaseMessage>& message) override;
    void layoutSubviews() override;

    Ref<RichTextLabel> textLabel;

  private:
    std::shared_ptr<KBChatTextParser> parser_;
    Ref<RichTextLayout> layout_;
};

class KBChatImageMessageView : public KBChatReuseMessageView {
    PF_CLASS(KBChatImageMessageView, KBChatReuseMessageView)
  public:
    void awakeFromNib() override;
    // The cached image, else the file-service URL (stored in the image
    // cache when it arrives), else the bytes; the size from cellOfPicSize.
    void setupViewWithMessage(const Ref<KBChatBaseMessage>& message) override;

    Ref<UIImageView> imageView;
};

class KBChatVoiceMessageView : public KBChatReuseMessageView {
    PF_CLASS(KBChatVoiceMessageView, KBChatReuseMessageView)
  public:
    // 1.5 s per cycle of the playing frames.
    static constexpr double kAnimationDuration = 1.5;
    void setupViewWithMessage(const Ref<KBChatBaseMessage>& message) override;
    // Sub-state 41 spins, 44 plays the frames, anything else stands still.
    void updateUIWithMessage(const Ref<KBChatBaseMessage>& message) override;
    void layoutSubviews() override;

    Ref<UILabel> timeLabel;
    Ref<UIImageView> voiceImageView;
    Ref<UIActivityIndicatorView> indicatorView;

  private:
    bool own_ = false;
};

class KBChatVideoMessageView : public KBChatReuseMessageView {
    PF_CLASS(KBChatVideoMessageView, KBChatReuseMessageView)
  public:
    void initWithFrame(CGRect frame) override;
    void layoutSubviews() override;
    void setupViewWithMessage(const Ref<KBChatBaseMessage>& message) override;
    // The thumbnail, only from a local copy of the video.
    void setupImage(const Ref<KBChatBaseMessage>& message);
    // The frame at `seconds` on a timescale of 60 (6.0 gives 0.1 s), or
    // nothing when the file cannot be read.
    static UIImageRef thumbnailImageForVideo(const NSURL& url, double seconds);
    static UIColor colorWithHex(uint32_t rgb, CGFloat alpha);
    // Where a video of `key` is kept on this device.
    static std::string cacheFileForKey(const std::string& key);

    Ref<UIImageView> thumbnailImageView;
    Ref<UIImageView> maskImageView;
    Ref<UIButton> imageBtn;
    Ref<UILabel> durationLabel;
    Ref<UILabel> sizeLabel;
};

class KBChatNameCardMessageView : public KBChatReuseMessageView {
    PF_CLASS(KBChatNameCardMessageView, KBChatReuseMessageView)
  public:
    void awakeFromNib() override;
    // A person card (sendType 14) or a group card (anything else).
    void setupViewWithMessage(const Ref<KBChatBaseMessage>& message) override;
    // The scan button: the card's QR screen from the current tab's top
    // screen.
    void pushcode();

    Ref<UILabel> nameImageLabel;
    Ref<UIImageView> avImage;
    Ref<UILabel> nameLabel;
    Ref<UILabel> zvLabel;
    Ref<UILabel> sLabel;
    Ref<UIView> topLine;
    Ref<UIButton> selectBtn;
    // The card's record: a ZVFriendListModel or a ZVGroupListModel.
    Ref<RXJSONModel> model;
};

// Red packet (104) and transfer (105).
class KBChatMoneyMessageView : public KBChatReuseMessageView {
    PF_CLASS(KBChatMoneyMessageView, KBChatReuseMessageView)
  public:
    static constexpr const char* kDefaultGreeting = "恭喜发财，钧翼发发发";
    void awakeFromNib() override;
    void setupViewWithMessage(const Ref<KBChatBaseMessage>& message) override;
    // Sub-state 47: opened look with the highlighted icon; 40: the pale
    // look with the normal icon; anything else: unchanged.
    void updateUIWithMessage(const Ref<KBChatBaseMessage>& message) override;

    Ref<UIImageView> bImage;
    Ref<UILabel> titleLabel;
    Ref<UILabel> subTitle;
};
