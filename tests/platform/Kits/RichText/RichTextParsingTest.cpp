// Parsing emoji codes in place: the characters a code leaves, where the
// selection goes, and the plain text that gives the codes back.
#include "RichTextTestSupport.h"

using namespace richtexttest;

namespace {

TEST(RichTextSelection, FollowsOneReplacement) {
    struct Case {
        NSRange replaced;
        uint64_t newLength;
        NSRange selection;
        NSRange expected;
    };
    const Case cases[] = {
        {{0, 4}, 1, {10, 0}, {7, 0}},  // after the change: moved left
        {{0, 4}, 1, {0, 4}, {0, 1}},   // the change is the selection
        {{0, 4}, 1, {0, 10}, {0, 7}},  // shares the start of a longer selection
        {{6, 4}, 1, {0, 10}, {0, 7}},  // shares the end of a longer selection
        {{0, 4}, 1, {2, 0}, {1, 0}},   // caret inside: after the new character
        {{2, 4}, 1, {1, 3}, {3, 0}},   // overlapping the selection's end
        {{5, 4}, 1, {1, 2}, {1, 2}},   // before the change: unchanged
        {{5, 4}, 1, {1, 4}, {1, 4}},   // ends where the change starts
        {{2, 3}, 3, {4, 0}, {4, 0}},   // same length: unchanged
        {{2, 1}, 4, {3, 1}, {6, 1}},   // a longer replacement moves it right
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RichTextSelectionAfterReplacement(c.replaced, c.newLength, c.selection),
                  c.expected)
            << rangeText(c.replaced) << " -> " << c.newLength << " with " << rangeText(c.selection);
    }
}

TEST(RichTextParser, ReplacesCodesAndShiftsTheSelection) {
    struct Case {
        const char* text;
        NSRange selection;
        const char* expectedText;
        NSRange expectedSelection;
        bool changed;
    };
    const Case cases[] = {
        {"ab[微笑]cd", {2, 0}, "ab□cd", {2, 0}, true},                    // caret before the code
        {"ab[微笑]cd", {4, 0}, "ab□cd", {3, 0}, true},                    // inside it
        {"ab[微笑]cd", {6, 0}, "ab□cd", {3, 0}, true},                    // right after it
        {"ab[微笑]cd", {8, 0}, "ab□cd", {5, 0}, true},                    // at the end
        {"ab[微笑]cd", {2, 4}, "ab□cd", {2, 1}, true},                    // the code selected
        {"[微笑][大哭]x", {9, 0}, "□□x", {3, 0}, true},                   // two codes back to back
        {"a[大哭]b[微笑]c[大哭]", {7, 1}, "a□b□c□", {4, 0}, true},        // inside the second
        {"[微笑 [未知] 笑]", {3, 0}, "[微笑 [未知] 笑]", {3, 0}, false},  // unknown codes stay
        {"[[微笑]]", {6, 0}, "[□]", {3, 0}, true},
        {"👍🏽[微笑]", {8, 0}, "👍🏽□", {5, 0}, true},  // surrogate pairs before it
    };
    auto parser = makeParser();
    for (const Case& c : cases) {
        NSMutableAttributedString text(c.text);
        NSRange selection = c.selection;
        EXPECT_EQ(parser->parseText(text, &selection), c.changed) << c.text;
        EXPECT_EQ(shown(text), c.expectedText) << c.text;
        EXPECT_EQ(selection, c.expectedSelection)
            << c.text << " from " << rangeText(c.selection) << " gave " << rangeText(selection);
        // Each attachment stands for its code and carries its run metrics.
        for (uint64_t i = 0; i < text.length(); ++i) {
            if (!RichTextAttachmentAtIndex(text, i)) continue;
            ASSERT_TRUE(RichTextBackedStringAtIndex(text, i)) << c.text << " at " << i;
            EXPECT_TRUE(RichTextRunDelegateAtIndex(text, i)) << c.text << " at " << i;
        }
    }
}

TEST(RichTextParser, WithoutASelectionStillReplaces) {
    auto parser = makeParser();
    NSMutableAttributedString text("[微笑]");
    EXPECT_TRUE(parser->parseText(text, nullptr));
    EXPECT_EQ(shown(text), "□");
    NSMutableAttributedString empty("");
    EXPECT_FALSE(parser->parseText(empty, nullptr));
}

TEST(RichTextPlainText, GivesBackWhatAttachmentsStandFor) {
    struct Case {
        const char* text;
        NSRange range;  // in the parsed text; {0, 0}: all of it
        const char* expected;
    };
    const Case cases[] = {
        {"你好[微笑]世界[大哭]!", {0, 0}, "你好[微笑]世界[大哭]!"},
        {"[微笑][微笑][微笑]", {0, 0}, "[微笑][微笑][微笑]"},
        {"see https://a.example/x?q=1 [微笑]", {0, 0}, "see https://a.example/x?q=1 [微笑]"},
        {"ab[微笑]cd", {2, 1}, "[微笑]"},
        {"ab[微笑]cd", {1, 3}, "b[微笑]c"},
        {"ab[微笑]cd", {3, 2}, "cd"},
        {"[未知]", {0, 0}, "[未知]"},
        {"ab", {5, 1}, ""},  // past the end
    };
    auto parser = makeParser();
    for (const Case& c : cases) {
        NSMutableAttributedString text(c.text);
        parser->parseText(text, nullptr);
        const NSRange range = c.range.length ? c.range : NSMakeRange(0, text.length());
        EXPECT_EQ(plainTextForRange(text, range), c.expected) << c.text << " " << rangeText(range);
    }
}

TEST(RichTextPlainText, KeepsAnAttachmentWithoutBackedString) {
    NSMutableAttributedString text("a");
    text.appendAttributedString(attachmentStringWithContent(
        faceImage(kSmileYellow), UIViewContentMode::ScaleAspectFit, CGSizeMake(10, 10),
        UIFont::systemFontOfSize(16), RichTextVerticalAlignment::Bottom));
    text.appendAttributedString(NSAttributedString("b"));
    EXPECT_EQ(plainTextForRange(text, NSMakeRange(0, 3)),
              "a\xEF\xBF\xBC"
              "b");
}

}  // namespace
