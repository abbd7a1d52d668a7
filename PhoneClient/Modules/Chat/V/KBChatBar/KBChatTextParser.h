#pragma once
// Chat text as rich text: web links underlined and tappable, emoji keys
// replaced by inline images. The message text view and the input bar's text
// view each own one parser; the rich-text views run it on every new text.
//
// A tap on a link posts kKBChatMessageClickedNotification (no object) with
// {kKBChatMessageClickedNotificationTextKey: the link's plain text}; whoever
// opens it checks isWebLink first.
//
// The emoji map may be replaced from any thread while another thread parses:
// the map and its compiled pattern are swapped together under a lock, and a
// parse works on the pair it took.
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "Foundation/NSAttributedString.h"
#include "Kits/RichText/RichTextParser.h"
#include "PhoneClient/Modules/Chat/V/KBChatBar/KBChatExpressionManager.h"
#include "UIKit/Graphics/UIColor.h"
#include "UIKit/Text/UIFont.h"

class NSRegularExpression;

inline constexpr const char* kKBChatMessageClickedNotification =
    "com.KBChatMessageClickedNotification";
inline constexpr const char* kKBChatMessageClickedNotificationTextKey =
    "com.KBChatMessageClickedNotificationTextKey";

class KBChatTextParser : public RichTextParser {
  public:
    // http or https in any case, "://", then a run ending before a blank,
    // comma, quote, ">", "]" or ")" and never on a full stop.
    static constexpr std::string_view kLinkPattern =
        R"(([hH][tT][tT][pP][sS]?:\/\/[^ ,'">\]\)]*[^\. ,'">\]\)]))";
    // Characters of an emoji key escaped before it joins the emoji pattern.
    static constexpr std::string_view kEscapedCharacters = "$^?+*.,#|{}[]()\\";

    static UIColor textColor() { return UIColor(0.2, 0.2, 0.2, 1); }  // #333333
    static UIColor linkHighlightColor() { return UIColor(1 / 255.0, 193 / 255.0, 245 / 255.0, 1); }
    static UIColor linkHighlightBackground() {
        return UIColor(191 / 255.0, 191 / 255.0, 191 / 255.0, 1);
    }

    KBChatTextParser();
    ~KBChatTextParser() override;

    // The two configurations of the chat, both over the emoji table's map:
    // message bubbles (24 × 24, system 16, top) and the input bar (18 × 18,
    // system 16, bottom).
    static std::shared_ptr<KBChatTextParser> messageParser();
    static std::shared_ptr<KBChatTextParser> barParser();

    // Replaces the map and rebuilds the emoji pattern: every key, escaped,
    // longest first so a key that begins another never cuts it short.
    KBEmoticonMap emoticonMapper() const;
    void setEmoticonMapper(KBEmoticonMap map);

    // Marks links (when enabled), then replaces every key whose look is at
    // hand by its image. True when at least one key was found.
    bool parseText(NSMutableAttributedString& text, NSRange* selectedRange) override;

    // Where the selection goes when `range` becomes `length` characters.
    static NSRange _replaceTextInRange(NSRange range, uint64_t length, NSRange selectedRange);

    CGSize emotionSize() const { return emotionSize_; }
    void setEmotionSize(CGSize size) { emotionSize_ = size; }
    const UIFont& alignFont() const { return alignFont_; }
    void setAlignFont(const UIFont& font) { alignFont_ = font; }
    // 0 top, 1 centre, 2 bottom, anything else on the baseline.
    int64_t alignment() const { return alignment_; }
    void setAlignment(int64_t alignment) { alignment_ = alignment; }
    bool parseLinkEnabled() const { return parseLinkEnabled_; }
    void setParseLinkEnabled(bool enabled) { parseLinkEnabled_ = enabled; }

    // The emoji pattern now in use (empty without keys), for inspection.
    std::string emojiPattern() const;

    // A link the chat may open: http or https, in any case, with something
    // after "//". Anything else (javascript:, file:, ftp:) is not.
    static bool isWebLink(std::string_view text);

  private:
    struct Table {
        KBEmoticonMap map;
        std::shared_ptr<NSRegularExpression> pattern;
    };
    void markLinks(NSMutableAttributedString& text) const;

    mutable std::mutex lock_;
    std::shared_ptr<const Table> table_;
    std::shared_ptr<NSRegularExpression> linkPattern_;
    CGSize emotionSize_{24, 24};
    UIFont alignFont_ = UIFont::systemFontOfSize(14);
    int64_t alignment_ = 0;
    bool parseLinkEnabled_ = true;
};

// One U+FFFC carrying `image` as an inline attachment of `size`, aligned
// against `alignToFont` by `alignment` (as the parser's); an image with two
// or more frames is shown in an animated image view. Empty without an image
// or for a size of 0 × 0.
NSMutableAttributedString attachmentStringWithEmojiImage(const UIImageRef& image,
                                                         CGSize attachmentSize,
                                                         const UIFont& alignToFont,
                                                         int64_t alignment);
