/*
 * Rewrites an attributed chat text in place: links are marked first, then emoji keys are swapped
 * for inline image characters. Setting a map compiles its keys into one regular expression and
 * publishes map and pattern as a pair under the lock; a parse copies the pointer to that pair and
 * then works without the lock. A look in the map is either a ready image or a URL string resolved
 * from the image cache in memory. Size, font, alignment and the link switch are read outside the
 * lock, so they must not be changed while another thread parses.
 */
#include "PhoneClient/Modules/Chat/V/KBChatBar/KBChatTextParser.h"

#include <algorithm>
#include <vector>

#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSRegularExpression.h"
#include "Foundation/NSStringUtil.h"
#include "Kits/AnimatedImage/AnimatedImageView.h"
#include "Kits/RichText/RichTextAttachment.h"
#include "Kits/RichText/RichTextAttributes.h"
#include "app/Tools/JTWebImageManager.h"
#include "Kits/RemoteImage/ImageCache.h"

namespace {

// A backslash before each listed character makes a key match literally: "[ok]" becomes "\[ok\]",
// where unescaped it would be a class matching a single "o" or "k". Going byte by byte suits
// UTF-8, since the listed characters are ASCII and no byte of a longer sequence equals one.
std::string escapedKey(std::string_view key) {
    std::string out;
    out.reserve(key.size() + 4);
    for (char c : key) {
        if (KBChatTextParser::kEscapedCharacters.find(c) != std::string_view::npos) out += '\\';
        out += c;
    }
    return out;
}

// The image a remote look shows right now: only what the image cache holds
// in memory, so parsing never waits for a download.
UIImageRef cachedRemoteImage(const std::string& urlText) {
    // A malformed URL, a missing cache key and a missing cache all end as null, which parseText
    // treats like an image not loaded yet.
    auto url = NSURL::URLWithString(urlText);
    if (!url) return nullptr;
    auto manager = JTWebImageManager::sharedManager();
    const auto key = manager->cacheKeyForURL(url);
    if (!key) return nullptr;
    auto cache = JTWebImageManager::imageCache();
    return cache ? cache->imageFromMemoryCacheForKey(*key) : nullptr;
}

}  // namespace

// The table starts as an empty pair, not as null, so readers use table_ without a check. The link
// pattern is compiled once here and stays the same for the parser's life.
KBChatTextParser::KBChatTextParser()
    : table_(std::make_shared<Table>()),
      linkPattern_(NSRegularExpression::regularExpressionWithPattern(kLinkPattern)) {}

KBChatTextParser::~KBChatTextParser() = default;

// The parser gets its own copy of the manager's map, so entries added to the manager later reach
// it only through another setEmoticonMapper.
std::shared_ptr<KBChatTextParser> KBChatTextParser::messageParser() {
    auto parser = std::make_shared<KBChatTextParser>();
    parser->setEmoticonMapper(KBChatExpressionManager::sharedManager()->qqMapper());
    parser->setEmotionSize(CGSizeMake(24, 24));
    parser->setAlignFont(UIFont::systemFontOfSize(16));
    parser->setAlignment(0);
    return parser;
}

std::shared_ptr<KBChatTextParser> KBChatTextParser::barParser() {
    auto parser = std::make_shared<KBChatTextParser>();
    parser->setEmoticonMapper(KBChatExpressionManager::sharedManager()->qqMapper());
    parser->setEmotionSize(CGSizeMake(18, 18));
    parser->setAlignFont(UIFont::systemFontOfSize(16));
    parser->setAlignment(2);
    return parser;
}

KBEmoticonMap KBChatTextParser::emoticonMapper() const {
    std::lock_guard guard(lock_);
    return table_->map;
}

// The new table is finished before the lock is taken, so a parse waits for no more than the
// pointer swap. A parse already running keeps the old table alive until it ends.
void KBChatTextParser::setEmoticonMapper(KBEmoticonMap map) {
    auto table = std::make_shared<Table>();
    table->map = std::move(map);
    // Pointers into the new table's own map, which is not altered again, so they stay valid while
    // the pattern is built.
    std::vector<const std::string*> keys;
    keys.reserve(table->map.size());
    // An empty key stays out of the pattern, where it would be an alternative matching zero
    // characters at every position.
    for (const auto& [key, look] : table->map)
        if (!key.empty()) keys.push_back(&key);
    // Longest first: an alternation takes the first alternative that
    // matches, so "[ok]" must not shadow "[ok]!".
    std::stable_sort(keys.begin(), keys.end(), [](const std::string* a, const std::string* b) {
        return utf16Length(*a) > utf16Length(*b);
    });
    // Without usable keys the pattern stays null, which parseText and emojiPattern both test. Keys
    // "[ok]" and "[ok]!" give "(\[ok\]!|\[ok\])".
    if (!keys.empty()) {
        std::string pattern = "(";
        for (size_t i = 0; i < keys.size(); ++i) {
            if (i) pattern += '|';
            pattern += escapedKey(*keys[i]);
        }
        pattern += ')';
        table->pattern = NSRegularExpression::regularExpressionWithPattern(pattern);
    }
    std::lock_guard guard(lock_);
    table_ = std::move(table);
}

std::string KBChatTextParser::emojiPattern() const {
    std::lock_guard guard(lock_);
    return table_->pattern ? table_->pattern->pattern() : std::string();
}

NSRange KBChatTextParser::_replaceTextInRange(NSRange range, uint64_t length,
                                              NSRange selectedRange) {
    return RichTextSelectionAfterReplacement(range, length, selectedRange);
}

bool KBChatTextParser::isWebLink(std::string_view text) {
    const std::string lower = lowercaseString(text.substr(0, std::min<size_t>(text.size(), 8)));
    size_t rest = 0;
    if (lower.rfind("http://", 0) == 0)
        rest = 7;
    else if (lower.rfind("https://", 0) == 0)
        rest = 8;
    else
        return false;
    return text.size() > rest;
}

void KBChatTextParser::markLinks(NSMutableAttributedString& text) const {
    // One edit per range: every edit of the text walks all of its runs.
    text.addAttributes({{NSUnderlineStyleAttributeName, int64_t{0}},
                        {NSForegroundColorAttributeName, textColor()}},
                       NSMakeRange(0, text.length()));
    if (!linkPattern_) return;
    // Adding attributes leaves the characters alone, so ranges found in this copy fit the text
    // through the whole loop.
    const std::string plain = text.string();
    for (const NSTextCheckingResult& match : linkPattern_->matchesInString(plain)) {
        if (match.range.location == NSNotFound) continue;
        auto highlight = alloc<RichTextHighlight>();
        highlight->setColor(linkHighlightColor());
        highlight->setBackgroundColor(linkHighlightBackground());
        // The action captures nothing and reads the link from the text and range it is handed at
        // tap time, because emoji replacement may still shorten the link after this point.
        highlight->setTapAction(
            [](UIView&, const NSAttributedString& shown, NSRange range, CGRect) {
                NSNotificationCenter::defaultCenter()->postNotificationName(
                    kKBChatMessageClickedNotification, nullptr,
                    JsonValue{{kKBChatMessageClickedNotificationTextKey,
                               plainTextForRange(shown, range)}});
            });
        text.addAttributes({{NSUnderlineStyleAttributeName, int64_t{1}},
                            {RichTextHighlightAttributeName, highlight}},
                           match.range);
    }
}

// Links must be marked before emoji are replaced, while the characters of a URL are all still
// there. A false result does not mean an untouched text: links may have been marked before the
// emoji checks return.
bool KBChatTextParser::parseText(NSMutableAttributedString& text, NSRange* selectedRange) {
    if (text.length() == 0) return false;
    if (parseLinkEnabled_) markLinks(text);

    std::shared_ptr<const Table> table;
    {
        std::lock_guard guard(lock_);
        table = table_;
    }
    if (table->map.empty() || !table->pattern) return false;

    const std::string plain = text.string();
    const auto matches = table->pattern->matchesInString(plain);
    if (matches.empty()) return false;
    // Match ranges count UTF-16 units while the strings are UTF-8, so codes are cut from a UTF-16
    // copy; a character beyond the basic plane takes two units there.
    const std::u16string units = toUTF16(plain);

    NSRange selection = selectedRange ? *selectedRange : NSMakeRange(0, 0);
    // How many units the text has shrunk so far; it relies on matches coming in ascending order.
    // In "[ok]a[ok]" the keys start at 0 and 5. Replacing the first by one character makes the
    // shift 3, and the second is then found at 5 − 3 = 2.
    uint64_t shift = 0;
    for (const NSTextCheckingResult& match : matches) {
        if (match.range.length == 0 || match.range.location == NSNotFound) continue;
        // Codes are read from the text as it was before this pass.
        const std::string code =
            fromUTF16(std::u16string_view(units).substr(match.range.location, match.range.length));
        auto found = table->map.find(code);
        if (found == table->map.end()) continue;
        UIImageRef image;
        if (auto drawn = std::get_if<UIImageRef>(&found->second))
            image = *drawn;
        else
            image = cachedRemoteImage(std::get<std::string>(found->second));
        // The key stays as typed, and neither shift nor selection moves, so the later matches
        // still fit.
        if (!image) continue;

        const NSMutableAttributedString attachment =
            attachmentStringWithEmojiImage(image, emotionSize_, alignFont_, alignment_);
        if (attachment.length() == 0) continue;
        const NSRange range = NSMakeRange(match.range.location - shift, match.range.length);

        // The new character keeps the run's font, colour and link (the very
        // same highlight, so a tap on it reports the whole link), but none of
        // the single-object marks: the attachment's own replace them, and a
        // binding would make it part of a mention.
        text.replaceCharactersInRange(range, attachment.string());
        const NSRange placed = NSMakeRange(range.location, attachment.length());
        if (RichTextBindingAtIndex(text, placed.location))
            text.removeAttribute(RichTextBindingAttributeName, placed);
        NSAttributes attributes = attachment.attributesAtIndex(0);
        // The backed string keeps the replaced key attached to the image character.
        attributes[RichTextBackedStringAttributeName] =
            RichTextBackedString::stringWithString(code);
        text.addAttributes(attributes, placed);

        // The range is given in the text as it stands after the earlier replacements, so each step
        // must start from the selection the previous one returned.
        selection = _replaceTextInRange(range, attachment.length(), selection);
        shift += range.length - attachment.length();
    }
    if (selectedRange) *selectedRange = selection;
    return true;
}

NSMutableAttributedString attachmentStringWithEmojiImage(const UIImageRef& image,
                                                         CGSize attachmentSize,
                                                         const UIFont& alignToFont,
                                                         int64_t alignment) {
    if (!image || (attachmentSize.width == 0 && attachmentSize.height == 0)) return {};
    RichTextAttachmentContent content = image;
    // A still image goes in directly, but an animated one needs a view. A new view is made on each
    // call, since a view can sit in only one place and the same emoji may occur twice in a text.
    if (image->images().size() >= 2) {
        auto view = alloc<AnimatedImageView>();
        view->initWithFrame(CGRectMake(0, 0, attachmentSize.width, attachmentSize.height));
        view->setContentMode(UIViewContentMode::ScaleAspectFit);
        view->setImage(image);
        content = Ref<UIView>(view);
    }
    // Values past the three named ones all mean "on the baseline".
    const auto placement = alignment >= 0 && alignment <= 2
                               ? static_cast<RichTextVerticalAlignment>(alignment)
                               : static_cast<RichTextVerticalAlignment>(3);
    return attachmentStringWithContent(std::move(content), UIViewContentMode::ScaleAspectFit,
                                       attachmentSize, alignToFont, placement);
}
