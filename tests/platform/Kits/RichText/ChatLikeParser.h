/*
 * Parses in three passes over the same attributed string: links, then mentions, then emoji codes.
 * The first two only add attributes; the emoji pass replaces characters and so shifts every later
 * offset, which is why it runs last. Each pass scans a UTF-8 copy of the text by bytes and
 * converts what it finds to UTF-16 ranges before it touches the attributed string. The caller's
 * selection is carried through the replacements.
 */
#pragma once
// A parser shaped like the chat's, for tests and the fuzzer: emoji codes
// ("[微笑]") become inline images standing for their code, http(s) links get
// an underline and a tappable highlight, and "@name " mentions become
// bindings. Matching is by plain scanning, so any UTF-8 goes through.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Foundation/NSStringUtil.h"
#include "Kits/RichText/RichTextAttachment.h"
#include "Kits/RichText/RichTextAttributes.h"
#include "Kits/RichText/RichTextParser.h"

namespace richtexttest {

class ChatLikeParser : public RichTextParser {
  public:
    // Tried in this order at each position.
    std::vector<std::pair<std::string, UIImageRef>> emoji;
    CGSize emojiSize{24, 24};
    UIFont alignFont = UIFont::systemFontOfSize(16);
    RichTextVerticalAlignment alignment = RichTextVerticalAlignment::Top;
    bool parseLinks = true;
    bool parseMentions = true;
    bool mentionDeleteConfirm = false;
    // What a tapped link hands on: the plain text of its range.
    std::function<void(const std::string&)> onLink;

    // The result tells whether the emoji pass found a code; links and mentions alone give false,
    // although their attributes were added. The selection may be null.
    bool parseText(NSMutableAttributedString& text, NSRange* selectedRange) override {
        if (text.length() == 0) return false;
        if (parseLinks) markLinks(text);
        if (parseMentions) markMentions(text);
        return replaceEmoji(text, selectedRange);
    }

  private:
    // All stops are ASCII, and bytes of a multi-byte UTF-8 character are 0x80 or above, so a link
    // is never cut inside a character. It also means that Chinese text right after a link counts
    // as part of it.
    static bool isStop(unsigned char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ',' || c == '"' ||
               c == '\'' || c == '>' || c == ')' || c == ']';
    }
    // Takes byte offsets, end exclusive. "[微笑]" at the start of a text is bytes 0 to 8 but four
    // UTF-16 units, so it gives location 0, length 4.
    static NSRange utf16Range(const std::string& s, size_t from, size_t to) {
        const uint64_t a = utf16OffsetFromUTF8(s, from);
        return NSMakeRange(a, utf16OffsetFromUTF8(s, to) - a);
    }

    void markLinks(NSMutableAttributedString& text) {
        const std::string s = text.string();
        size_t at = 0;
        while (at < s.size()) {
            size_t start = s.find("http", at);
            if (start == std::string::npos) break;
            size_t p = start + 4;
            if (p < s.size() && s[p] == 's') ++p;
            if (s.compare(p, 3, "://") != 0) {
                at = start + 4;
                continue;
            }
            size_t end = p + 3;
            while (end < s.size() && !isStop(static_cast<unsigned char>(s[end]))) ++end;
            if (end > p + 3) {
                const NSRange range = utf16Range(s, start, end);
                text.addAttribute(NSUnderlineStyleAttributeName, 1, range);
                // The tap block gets its own copy of the callback and does not refer to the
                // parser, so it may outlive it. Changing onLink later affects only links marked
                // after that.
                auto linkTap = onLink;
                RichTextSetHighlight(
                    text, range, UIColor(1 / 255.0, 193 / 255.0, 245 / 255.0, 1),
                    UIColor(191 / 255.0, 191 / 255.0, 191 / 255.0, 1),
                    [linkTap](UIView&, const NSAttributedString& t, NSRange r, CGRect) {
                        if (linkTap) linkTap(plainTextForRange(t, r));
                    });
            }
            at = end;
        }
    }

    void markMentions(NSMutableAttributedString& text) {
        const std::string s = text.string();
        for (size_t at = s.find('@'); at != std::string::npos; at = s.find('@', at + 1)) {
            size_t end = at + 1;
            while (end < s.size() && s[end] != ' ' && s[end] != '@' && s[end] != '\n') ++end;
            // A mention needs a name and a closing space, and the space belongs to the range:
            // "@bob " has length 5, while "@bob" at the end of the text is not marked. In "@a@b "
            // the first name runs into the second "@", so only "@b " counts.
            if (end == at + 1 || end >= s.size() || s[end] != ' ') continue;
            const NSRange range = utf16Range(s, at, end + 1);
            // A mention keeps the binding it was given.
            NSRange bound;
            // Only a binding over exactly this range is kept; one that covers a different range is
            // overwritten by a new one.
            if (RichTextBindingAtIndex(text, range.location, &bound) && bound == range) continue;
            text.addAttribute(RichTextBindingAttributeName,
                              RichTextBinding::bindingWithDeleteConfirm(mentionDeleteConfirm),
                              range);
        }
    }

    // Collects all matches on the unchanged text first and replaces them afterwards, so the scan
    // never meets its own attachments.
    bool replaceEmoji(NSMutableAttributedString& text, NSRange* selectedRange) {
        if (emoji.empty()) return false;
        const std::string s = text.string();
        struct Match {
            NSRange range;
            size_t code;
        };
        std::vector<Match> matches;
        for (size_t at = 0; at < s.size();) {
            bool found = false;
            for (size_t i = 0; i < emoji.size(); ++i) {
                const std::string& code = emoji[i].first;
                // The first entry that fits wins, so a code that begins with an earlier entry's
                // code is never reached. An empty code would match everywhere without moving
                // forward and loop forever.
                if (!code.empty() && s.compare(at, code.size(), code) == 0) {
                    matches.push_back({utf16Range(s, at, at + code.size()), i});
                    at += code.size();
                    found = true;
                    break;
                }
            }
            if (!found) ++at;
        }
        if (matches.empty()) return false;
        NSRange selection = selectedRange ? *selectedRange : NSMakeRange(0, 0);
        uint64_t shift = 0;
        for (const Match& m : matches) {
            // Match ranges refer to the original text, so they move left by what earlier
            // replacements removed. For "[微笑][微笑]" the ranges are (0, 4) and (4, 4); the first
            // becomes one unit, shift is 3, and the second is replaced at 1.
            const NSRange range = NSMakeRange(m.range.location - shift, m.range.length);
            NSMutableAttributedString attachment =
                attachmentStringWithContent(emoji[m.code].second, UIViewContentMode::ScaleAspectFit,
                                            emojiSize, alignFont, alignment);
            // Content that gives no attachment leaves its code in the text, and shift stays as it
            // was.
            if (attachment.length() == 0) continue;
            attachment.addAttribute(RichTextBackedStringAttributeName,
                                    RichTextBackedString::stringWithString(emoji[m.code].first),
                                    NSMakeRange(0, attachment.length()));
            text.replaceCharactersInRange(range, attachment);
            // Range and selection both refer to the text as it stands after the earlier
            // replacements, so this has to run once per match, in order.
            selection = RichTextSelectionAfterReplacement(range, attachment.length(), selection);
            shift += range.length - attachment.length();
        }
        if (selectedRange) *selectedRange = selection;
        return true;
    }
};

}  // namespace richtexttest
