// The chat text parser: which runs become links, how emoji keys become
// inline images (longest key first, literal special characters, remote
// looks only from the cache), where the selection goes, the attachment
// metrics of the bubble and the bar, the link tap, hostile texts and a map
// swapped while another thread parses.
#include "PhoneClient/Modules/Chat/V/KBChatBar/KBChatTextParser.h"

#include <atomic>
#include <thread>

#include "Foundation/NSNotificationCenter.h"
#include "Kits/RichText/RichTextAttachment.h"
#include "Kits/RichText/RichTextAttributes.h"
#include "UIKit/Text/NSTextAttachment.h"
#include "app/Tools/JTWebImageManager.h"
#include "tests/PhoneClient/Modules/Chat/V/KBChatBar/ChatBarTestSupport.h"

namespace chatbartest {
namespace {

// Runs the chat text parser over small attributed strings and checks what it leaves in them: link
// highlights, inline images, the moved selection and the drawing metrics. The parser changes the
// text in place and returns whether it replaced an emoji key, so each case builds a fresh string.
// The fixture's static helpers turn the result back into plain strings that tables can compare.
// Its images are told apart by identity, and its key map is chosen to provoke wrong matches.
class TextParserTest : public ChatBarTest {
  public:
    // The text with every inline image written as {key it stands for}.
    static std::string shape(const NSAttributedString& text) {
        std::string out;
        const std::u16string attachment = u"\uFFFC";
        for (uint64_t i = 0; i < text.length(); ++i) {
            const std::string ch = text.attributedSubstringFromRange(NSMakeRange(i, 1)).string();
            // Looks at one position at a time. An attachment that has lost the key it stands for
            // is written as {?}, so the loss shows up in the comparison instead of passing as an
            // ordinary image.
            if (ch == NSAttachmentCharacterString) {
                auto backed = RichTextBackedStringAtIndex(text, i);
                out += "{" + (backed ? backed->string() : std::string("?")) + "}";
            } else {
                out += ch;
            }
        }
        return out;
    }
    // The plain text of every highlighted run, in order.
    static std::vector<std::string> links(const NSAttributedString& text) {
        std::vector<std::string> out;
        uint64_t i = 0;
        while (i < text.length()) {
            NSRange range{};
            if (RichTextHighlightAtIndex(text, i, &range)) {
                // Takes the run's text with image keys restored, then jumps to the end of the run,
                // so a link is listed once and not once for each character.
                out.push_back(plainTextForRange(text, range));
                i = NSMaxRange(range);
            } else {
                ++i;
            }
        }
        return out;
    }
    static std::string hex(const UIColor& c) {
        CGFloat r = 0, g = 0, b = 0, a = 0;
        c.getRed(&r, &g, &b, &a);
        char buf[16];
        // Rounds to the nearest step, because a component such as 193 / 255 may come back slightly
        // low and would lose one if cut off. Alpha is read but not part of the result.
        std::snprintf(buf, sizeof buf, "#%02X%02X%02X", int(std::lround(r * 255)),
                      int(std::lround(g * 255)), int(std::lround(b * 255)));
        return buf;
    }

    // These images are declared before the map because members are initialised in declaration
    // order and the map copies their references.
    UIImageRef smile = solidImage(4, 4);
    UIImageRef other = solidImage(3, 3);
    // "[a]" is the beginning of "[a]!", so a shorter match taken first would be visible. The other
    // keys are made of characters with a meaning in regular expressions and match correctly only
    // when escaped.
    KBEmoticonMap map{{"[微笑]", smile}, {"[a]", smile}, {"[a]!", other},
                      {"a.b", other},    {"x|y", other}, {"$^?+*.,#{}()\\", other}};
};

TEST_F(TextParserTest, TheLinkPatternIsFiftyFiveCharacters) {
    // The lengths guard both constants against a character lost or gained through escaping in the
    // source; a character exchanged for another would not be noticed here.
    EXPECT_EQ(KBChatTextParser::kLinkPattern.size(), 55u);
    EXPECT_EQ(KBChatTextParser::kEscapedCharacters.size(), 16u);
}

TEST_F(TextParserTest, WhatBecomesALink) {
    struct Row {
        const char* text;
        std::vector<std::string> links;
    };
    const Row rows[] = {
        {"see http://a.com/x.", {"http://a.com/x"}},
        {"(http://a.com/x)", {"http://a.com/x"}},
        {"[http://a.com/x]", {"http://a.com/x"}},
        {"'http://a.com' \"https://b.org\"", {"http://a.com", "https://b.org"}},
        {"<http://a.com>", {"http://a.com"}},
        {"HTTPS://A.COM/P and HtTp://b.c", {"HTTPS://A.COM/P", "HtTp://b.c"}},
        {"ftp://a.com", {}},
        {"http:// a", {}},
        {"http://", {}},
        {"http://.", {}},
        {"http://a.com...", {"http://a.com"}},
        {"http://a.com/?q=1&r=2,next", {"http://a.com/?q=1&r=2"}},
        // Line breaks, tabs and full-width punctuation do not end a link.
        {"http://a.com\nnext line", {"http://a.com\nnext"}},
        {"http://a.com\tb c", {"http://a.com\tb"}},
        {"打开http://a.com/页面。谢谢 好", {"http://a.com/页面。谢谢"}},
        {"javascript:alert(1)", {}},
        {"file:///etc/passwd", {}},
        {"two http://a.com and https://b.org/x", {"http://a.com", "https://b.org/x"}},
    };
    KBChatTextParser parser;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        NSMutableAttributedString text(row.text);
        // The result speaks only of emoji: it is false even when links were marked. The selection
        // pointer may be null when there is no caret to move.
        EXPECT_FALSE(parser.parseText(text, nullptr));  // no emoji map: nothing replaced
        EXPECT_EQ(text.string(), row.text);
        EXPECT_EQ(links(text), row.links);
    }
}

TEST_F(TextParserTest, LinkLookAndDisabledLinks) {
    KBChatTextParser parser;
    NSMutableAttributedString text("go http://a.com now");
    parser.parseText(text, nullptr);
    const NSRange link = NSMakeRange(3, 12);
    for (uint64_t i = 0; i < text.length(); ++i) {
        SCOPED_TRACE(i);
        const bool inLink = i >= link.location && i < NSMaxRange(link);
        // any_cast throws when the attribute is missing or of another type, so every position,
        // inside the link or out, must carry a colour.
        auto colour =
            std::any_cast<UIColor>(text.attributeAtIndex(NSForegroundColorAttributeName, i));
        EXPECT_EQ(hex(colour), "#333333");
        EXPECT_EQ(std::any_cast<int64_t>(text.attributeAtIndex(NSUnderlineStyleAttributeName, i)),
                  inLink ? 1 : 0);
        auto highlight = RichTextHighlightAtIndex(text, i);
        ASSERT_EQ(bool(highlight), inLink);
        if (highlight) {
            // The highlight carries its own colours, separate from the foreground attribute
            // checked above, which stays #333333 even within the link.
            EXPECT_EQ(hex(*highlight->color()), "#01C1F5");
            EXPECT_EQ(hex(*highlight->backgroundColor()), "#BFBFBF");
        }
    }

    parser.setParseLinkEnabled(false);
    NSMutableAttributedString plain("go http://a.com now");
    parser.parseText(plain, nullptr);
    EXPECT_TRUE(links(plain).empty());
    // The base colour is set together with the links: with links off and no emoji map, the text
    // comes out without a colour attribute.
    EXPECT_FALSE(plain.attributeAtIndex(NSForegroundColorAttributeName, 0).has_value());
}

TEST_F(TextParserTest, EmojiKeysBecomeImagesLongestFirstAndLiterally) {
    struct Row {
        const char* text;
        const char* shaped;
        bool found;
    };
    // "[a]!" wins over "[a]", while "[a]?" still finds the shorter key. "axb" must stay, as the
    // dot in "a.b" is literal. In "[[微笑]]" only the inner key is replaced and the outer brackets
    // remain. Text with nothing but a link reports false.
    const Row rows[] = {
        {"[微笑][微笑]", "{[微笑]}{[微笑]}", true},
        {"hi [a]! there", "hi {[a]!} there", true},
        {"[a]? [a]", "{[a]}? {[a]}", true},
        {"a.b axb", "{a.b} axb", true},
        {"x|y xy x", "{x|y} xy x", true},
        {"$^?+*.,#{}()\\ $^", "{$^?+*.,#{}()\\} $^", true},
        {"[[微笑]]", "[{[微笑]}]", true},
        {"[微笑", "[微笑", false},
        {"微笑]", "微笑]", false},
        {"]]][[[ [ ] []", "]]][[[ [ ] []", false},
        {"", "", false},
        {"plain http://a.com", "plain http://a.com", false},
    };
    KBChatTextParser parser;
    parser.setEmoticonMapper(map);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        NSMutableAttributedString text(row.text);
        EXPECT_EQ(parser.parseText(text, nullptr), row.found);
        EXPECT_EQ(shape(text), row.shaped);
        // Copies and plain text give every key back.
        EXPECT_EQ(plainTextForRange(text, NSMakeRange(0, text.length())), row.text);
    }
    // The map's images are what the attachments show.
    NSMutableAttributedString text("[a]![a]");
    parser.parseText(text, nullptr);
    // The two keys shrink to two positions: "[a]!" is at 0 with its own image, and "[a]" follows
    // at 1.
    EXPECT_EQ(RichTextAttachmentAtIndex(text, 0)->image(), other);
    EXPECT_EQ(RichTextAttachmentAtIndex(text, 1)->image(), smile);
}

TEST_F(TextParserTest, AnEmptyMapOrATextWithoutKeysOnlyMarksLinks) {
    KBChatTextParser parser;
    parser.setEmoticonMapper({});
    // Without keys the pattern is empty, and the parser then has to leave the text alone while
    // still marking the links.
    EXPECT_EQ(parser.emojiPattern(), "");
    NSMutableAttributedString text("[微笑] http://a.com");
    EXPECT_FALSE(parser.parseText(text, nullptr));
    EXPECT_EQ(shape(text), "[微笑] http://a.com");
    EXPECT_EQ(links(text), std::vector<std::string>{"http://a.com"});
}

TEST_F(TextParserTest, ARemoteLookShowsOnlyWhenTheCacheHoldsIt) {
    const std::string cached = "http://img.example.com/e/1.png";
    const std::string missing = "http://127.0.0.1:9/e/2.png";
    // The image is stored under the same URL string that the map holds for the key, since that
    // string is how the parser finds it in the cache.
    JTWebImageManager::sharedManager()->storeImage(smile, {}, cached, false);
    KBChatTextParser parser;
    parser.setEmoticonMapper({{"[远]", cached}, {"[缺]", missing}, {"[a]", other}});
    NSMutableAttributedString text("[缺][远]x[a][缺]");
    // The text is 13 long. "[远]" and "[a]" each shrink from 3 to 1 and the two uncached keys stay,
    // so the caret at the end has to move from 13 to 9.
    NSRange caret = NSMakeRange(text.length(), 0);
    EXPECT_TRUE(parser.parseText(text, &caret));
    // The uncached key stays as text and the later ones land in place.
    EXPECT_EQ(shape(text), "[缺]{[远]}x{[a]}[缺]");
    // Position 3 comes right after the uncached "[缺]", which keeps its three characters.
    EXPECT_EQ(RichTextAttachmentAtIndex(text, 3)->image(), smile);
    EXPECT_EQ(caret, NSMakeRange(text.length(), 0));
}

TEST_F(TextParserTest, TheSelectionFollowsEachReplacement) {
    // A replacement takes away 3 characters: a caret at 10 moves to 7, and a selection over the
    // whole key shrinks to the single image. A caret inside the key, at 2, lands behind the image
    // at 1, and a selection starting right after the key keeps its length.
    struct Row {
        NSRange before, after;
    };
    // "[ab]" (0, 4) becomes one character.
    const Row rows[] = {
        {{10, 0}, {7, 0}}, {{0, 4}, {0, 1}}, {{0, 10}, {0, 7}},
        {{2, 0}, {1, 0}},  {{0, 0}, {0, 0}}, {{4, 2}, {1, 2}},
    };
    KBChatTextParser parser;
    parser.setEmoticonMapper({{"[ab]", smile}});
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.before.location) + "," + std::to_string(row.before.length));
        // The arguments are the replaced range, the length of what takes its place and the old
        // selection. The same rows are then run through a full parse, so the helper and the parser
        // must agree.
        EXPECT_EQ(KBChatTextParser::_replaceTextInRange(NSMakeRange(0, 4), 1, row.before),
                  row.after);
        // Twelve characters, so that each selection in the table lies within the text, and a
        // single key, so that exactly one replacement acts on it.
        NSMutableAttributedString text("[ab]xxxxxxxx");
        NSRange selection = row.before;
        ASSERT_TRUE(parser.parseText(text, &selection));
        EXPECT_EQ(selection, row.after);
    }
    // Two replacements in one pass: the caret at the end moves by both.
    NSMutableAttributedString text("[ab]-[ab]-");
    // The caret goes from 10 to 7 after the first key and to 4 after the second. An adjustment
    // made only once, or against the old positions, would end elsewhere.
    NSRange caret = NSMakeRange(10, 0);
    ASSERT_TRUE(parser.parseText(text, &caret));
    EXPECT_EQ(shape(text), "{[ab]}-{[ab]}-");
    EXPECT_EQ(caret, NSMakeRange(4, 0));
}

TEST_F(TextParserTest, AttachmentMetricsOfTheBubbleAndTheBar) {
    const UIFont font = UIFont::systemFontOfSize(16);
    struct Row {
        std::shared_ptr<KBChatTextParser> parser;
        CGFloat width, ascent, descent;
    };
    // In both rows ascent and descent add up to the image's width, 24 or 18. The font's descender
    // is negative, so 18 + descender is less than 18 and -descender is the positive part below the
    // baseline.
    const Row rows[] = {
        // Top: the font's ascender above the baseline, the rest below.
        {KBChatTextParser::messageParser(), 24, font.ascender(), 24 - font.ascender()},
        // Bottom: standing on the descender line.
        {KBChatTextParser::barParser(), 18, 18 + font.descender(), -font.descender()},
    };
    // Uses the first key of the app's own table, because both ready-made parsers are expected to
    // know that table without being given a map.
    const std::string key = *KBChatExpressionManager::sharedManager()->qqEmotions().front()->key;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.width);
        EXPECT_EQ(row.parser->emotionSize(), CGSizeMake(row.width, row.width));
        NSMutableAttributedString text("a" + key + "b");
        ASSERT_TRUE(row.parser->parseText(text, nullptr));
        // "a", the image and "b": the whole key has become one character at position 1, whatever
        // its length was.
        ASSERT_EQ(text.length(), 3u);
        auto metrics = RichTextRunDelegateAtIndex(text, 1);
        ASSERT_TRUE(metrics);
        EXPECT_DOUBLE_EQ(metrics->width, row.width);
        EXPECT_DOUBLE_EQ(metrics->ascent, row.ascent);
        EXPECT_DOUBLE_EQ(metrics->descent, row.descent);
        EXPECT_GT(metrics->descent, 0);
        // Neighbours carry no inline-object marks.
        EXPECT_FALSE(RichTextRunDelegateAtIndex(text, 0));
        EXPECT_FALSE(RichTextRunDelegateAtIndex(text, 2));
    }
}

TEST_F(TextParserTest, TheAttachmentTextItself) {
    const UIFont font = UIFont::systemFontOfSize(16);
    // A missing image or a zero size gives an empty text, not an attachment that would take up a
    // place without showing anything.
    EXPECT_EQ(attachmentStringWithEmojiImage(nullptr, CGSizeMake(24, 24), font, 0).length(), 0u);
    EXPECT_EQ(attachmentStringWithEmojiImage(smile, CGSizeMake(0, 0), font, 0).length(), 0u);
    // A still shows the image; two frames or more play in a view.
    auto still = attachmentStringWithEmojiImage(smile, CGSizeMake(24, 24), font, 0);
    ASSERT_EQ(still.string(), NSAttachmentCharacterString);
    EXPECT_EQ(RichTextAttachmentAtIndex(still, 0)->image(), smile);
    auto moving = attachmentStringWithEmojiImage(solidImage(4, 4, 3), CGSizeMake(24, 24), font, 0);
    // get_if gives null when the content is not a view, so the check covers both the kind of
    // content and a view that is not null.
    auto view = std::get_if<Ref<UIView>>(&RichTextAttachmentAtIndex(moving, 0)->content());
    ASSERT_TRUE(view && *view);
    EXPECT_EQ((*view)->frame(), CGRectMake(0, 0, 24, 24));
    // Any alignment past the three named stands on the baseline.
    for (int64_t alignment : {int64_t{3}, int64_t{-1}, int64_t{1} << 40}) {
        // Besides values just outside the named ones, the list has one wider than 32 bits: cut
        // down to 32 bits, 1 << 40 would become 0, the alignment used above, and pass unnoticed.
        auto text = attachmentStringWithEmojiImage(smile, CGSizeMake(20, 20), font, alignment);
        auto metrics = RichTextRunDelegateAtIndex(text, 0);
        ASSERT_TRUE(metrics);
        EXPECT_DOUBLE_EQ(metrics->ascent, 20);
        EXPECT_DOUBLE_EQ(metrics->descent, 0);
    }
}

TEST_F(TextParserTest, ATapOnALinkAnnouncesItsPlainText) {
    KBChatTextParser parser;
    parser.setEmoticonMapper(map);
    // The key before the link shortens the text; the link keeps its place.
    NSMutableAttributedString text("[微笑]看 https://a.com/x?y=1&z=[a]! end");
    ASSERT_TRUE(parser.parseText(text, nullptr));
    std::vector<JsonValue> heard;
    auto token = NSNotificationCenter::defaultCenter()->addObserverForName(
        kKBChatMessageClickedNotification, nullptr, nullptr, [&](const NSNotification& note) {
            // The link's text travels in the user info and the notification's object stays empty,
            // unlike the panel's notification, whose payload is the object.
            EXPECT_TRUE(std::holds_alternative<std::monostate>(note.object));
            heard.push_back(note.userInfo);
        });
    NSRange range{};
    // After parsing, the image is at 0, "看" at 1, the space at 2 and the link starts at 3.
    // Position 4 is therefore inside the link, and the call fills in the range of the whole run.
    auto highlight = RichTextHighlightAtIndex(text, 4, &range);
    ASSERT_TRUE(highlight);
    auto container = alloc<UIView>();
    container->init();
    // Calls the tap action directly, without a touch. "[a]!" inside the link is an image by now,
    // so the announced address must be put together from the key behind it.
    highlight->tapAction()(*container, text, range, CGRectZero);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(
        heard[0],
        JsonValue({{kKBChatMessageClickedNotificationTextKey, "https://a.com/x?y=1&z=[a]!"}}));
}

TEST_F(TextParserTest, OnlyWebLinksMayBeOpened) {
    struct Row {
        const char* text;
        bool web;
    };
    // The address must begin with the scheme, in either case, and have something after the
    // slashes. A leading space or a longer scheme such as "httpx" is refused.
    const Row rows[] = {
        {"http://a.com", true},
        {"HTTPS://a.com/x", true},
        {"https://", false},
        {"http://", false},
        {"javascript:alert(1)", false},
        {"file:///etc/passwd", false},
        {"ftp://a.com", false},
        {"", false},
        {" http://a.com", false},
        {"httpx://a.com", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(KBChatTextParser::isWebLink(row.text), row.web);
    }
}

TEST_F(TextParserTest, HostileTexts) {
    KBChatTextParser parser;
    parser.setEmoticonMapper(map);
    // 64 KiB: keys, half-open brackets and links scattered through filler.
    const std::string unit = "[微笑]x[a http://h.com/[ " + std::string(300, 'z') + "[[ ]] ";
    std::string big;
    size_t units = 0;
    // Adds whole units only, so no key or link is cut at the end. A unit is 333 bytes, so 196 of
    // them fit into 65536, and each holds one complete key and one link.
    while (big.size() + unit.size() <= 64 * 1024) {
        big += unit;
        ++units;
    }
    NSMutableAttributedString text(big);
    NSRange caret = NSMakeRange(text.length(), 0);
    ASSERT_TRUE(parser.parseText(text, &caret));
    // The caret started at the end and must still be there after a replacement in every unit, so
    // an error of one position each time would add up.
    EXPECT_EQ(caret.location, text.length());
    size_t images = 0;
    // Adds the length of each run instead of 1, so images that share one run of equal attributes
    // would still all be counted.
    text.enumerateAttributesInRange(NSMakeRange(0, text.length()),
                                    [&](const NSAttributes& a, NSRange range, bool*) {
                                        if (a.count(NSAttachmentAttributeName))
                                            images += range.length;
                                    });
    EXPECT_EQ(images, units);
    EXPECT_EQ(links(text).size(), units);
    EXPECT_EQ(plainTextForRange(text, NSMakeRange(0, text.length())), big);

    // One link of 64 KiB, 64 KiB of opening brackets, NULs before a key.
    for (const std::string& hostile :
         {"http://" + std::string(64 * 1024, 'a'), std::string(64 * 1024, '['),
          std::string(32 * 1024, '\0') + "[a]"}) {
        // The string is passed with its length, so the NULs in the third text are kept. Only the
        // restored text is compared, because two of the three contain no key and the parser's
        // result differs between them.
        NSMutableAttributedString t(hostile);
        parser.parseText(t, nullptr);
        EXPECT_EQ(plainTextForRange(t, NSMakeRange(0, t.length())), hostile);
    }
}

TEST_F(TextParserTest, AMapSwappedWhileParsingGivesOneMapOrTheOther) {
    // The text holds one key of each map, so a parse finds exactly one of them whichever map it
    // sees. A pattern from one map used with the looks of the other would replace neither and
    // fail.
    const KBEmoticonMap first{{"[a]", smile}}, second{{"[b]", other}};
    KBChatTextParser parser;
    parser.setEmoticonMapper(first);
    std::atomic<bool> stop{false};
    std::thread swapper([&] {
        for (int i = 0; !stop; ++i) parser.setEmoticonMapper(i % 2 ? first : second);
    });
    for (int i = 0; i < 300; ++i) {
        // Built anew in each pass, since a parsed text has already lost one of its keys to an
        // image.
        NSMutableAttributedString text("[a][b]");
        ASSERT_TRUE(parser.parseText(text, nullptr));
        const std::string shaped = shape(text);
        ASSERT_TRUE(shaped == "{[a]}[b]" || shaped == "[a]{[b]}") << shaped;
    }
    // Has to be set before the join: the swapping thread ends its loop only on this flag, and the
    // join would otherwise wait forever.
    stop = true;
    swapper.join();
}

}  // namespace
}  // namespace chatbartest
