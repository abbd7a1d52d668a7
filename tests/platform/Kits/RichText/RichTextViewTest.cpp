// The rich-text view edited as a person does, through the keyboard: the
// delegate's order, the parser run on every change with the caret carried
// along, mentions deleted as a unit, and the keyboard's cover with the
// extra accessory height.
#include "Automation/Typing.h"
#include "Kits/RichText/RichTextView.h"
#include "Render/Snapshot.h"
#include "RichTextTestSupport.h"
#include "UIKit/UIKeyboard.h"

using namespace richtexttest;

namespace {

using Log = std::vector<std::string>;

// Writes each call down as text, with the range, selection or content as it stands at that moment.
// Comparing logs therefore checks the order of the calls and also what a delegate would see if it
// asked the view during the call.
class RecordingDelegate : public RichTextViewDelegate {
  public:
    Log log;
    bool takeReturn = false;  // as the chat bar does: return sends

    std::optional<bool> textViewShouldBeginEditing(RichTextView&) override {
        log.push_back("shouldBegin");
        return true;
    }
    void textViewDidBeginEditing(RichTextView&) override { log.push_back("didBegin"); }
    std::optional<bool> textViewShouldEndEditing(RichTextView&) override {
        log.push_back("shouldEnd");
        return true;
    }
    void textViewDidEndEditing(RichTextView&) override { log.push_back("didEnd"); }
    // The range is in the text before the change, and the view still holds that text. A line break
    // is logged as a visible \n.
    std::optional<bool> shouldChangeTextInRange(RichTextView& v, NSRange range,
                                                const std::string& text) override {
        log.push_back("shouldChange" + rangeText(range) + "'" + (text == "\n" ? "\\n" : text) +
                      "'");
        if (takeReturn && text == "\n") {
            // What is sent is the plain text, in which an image turns back into its code: "a□"
            // goes out as "a[大哭]".
            log.push_back(
                "send '" +
                plainTextForRange(v.attributedText(), NSMakeRange(0, v.attributedText().length())) +
                "'");
            // Refusing the change keeps the line break out of the text, so no selection or change
            // entries follow.
            return false;
        }
        return true;
    }
    void textViewDidChangeSelection(RichTextView& v) override {
        // The selection is read from the view here, so the log shows whether it was already up to
        // date when the delegate heard.
        log.push_back("didChangeSelection" + rangeText(v.selectedRange()));
    }
    void textViewDidChange(RichTextView& v) override {
        log.push_back("didChange '" + shown(v.attributedText()) + "'");
    }
};

// A view with lines of 20 and emoji of 18, whose parser, delegate and notification observer are
// set up before any text goes in. The delegate and the observer write to one log, which tests
// empty with take().
class RichTextViewEditing : public RichTextTest {
  protected:
    void SetUp() override {
        textView = makeView<RichTextView>(CGRectMake(20, 100, 300, 80));
        textView->setFont(UIFont::systemFontOfSize(16));
        parser = makeParser();
        parser->alignment = RichTextVerticalAlignment::Bottom;
        parser->emojiSize = CGSizeMake(18, 18);
        textView->setTextParser(parser);
        textView->setLinePositionModifier(
            RichTextLinePositionModifier::modifierWithFixedLineHeight(20));
        window->addSubview(textView);
        delegate = std::make_shared<RecordingDelegate>();
        textView->setDelegate(delegate);
        // The notification goes into the same log as the delegate's calls, so its place after
        // didChange can be checked. No sender is named, so the observer hears it from any text
        // view.
        token = NSNotificationCenter::defaultCenter()->addObserverForName(
            RichTextViewTextDidChangeNotification, nullptr, nullptr,
            [this](const NSNotification&) { delegate->log.push_back("TextDidChange"); });
    }
    // Returns the log and empties it, so each comparison covers just what happened since the last
    // one.
    Log take() {
        Log out = delegate->log;
        delegate->log.clear();
        return out;
    }
    // The order matters: setText leaves the caret at the end of the text, so the wanted selection
    // is set last. The final take() drops the entries this preparation caused. Loops call this
    // again while the view still has the focus, so becomeFirstResponder must succeed then too.
    void startEditing(const std::string& text, NSRange selection) {
        textView->setText(text);
        ASSERT_TRUE(textView->becomeFirstResponder());
        textView->setSelectedRange(selection);
        take();
    }

    Ref<RichTextView> textView;
    std::shared_ptr<ChatLikeParser> parser;
    std::shared_ptr<RecordingDelegate> delegate;
    NotificationToken token;
};

TEST_F(RichTextViewEditing, DelegateHearsWhatATextViewDelegateHears) {
    struct Step {
        const char* name;
        std::function<void()> act;
        Log expected;
    };
    // The steps run in order on one view, and each starts from the text the one before left. In
    // "finish a code" the caret would stand at 5 after the closing bracket; the parser replaces
    // {1,4} with one character, and the first selection reported is already {2,0}.
    const std::vector<Step> steps = {
        {"focus",
         [&] { ASSERT_TRUE(textView->becomeFirstResponder()); },
         {"shouldBegin", "didBegin"}},
        {"type a letter",
         [&] { automation::typeText("a"); },
         {"shouldChange{0,0}'a'", "didChangeSelection{1,0}", "didChange 'a'", "TextDidChange"}},
        // The code is replaced before anyone hears of the change.
        {"finish a code",
         [&] { automation::typeText("[微笑]"); },
         {"shouldChange{1,0}'['", "didChangeSelection{2,0}", "didChange 'a['", "TextDidChange",
          "shouldChange{2,0}'微'", "didChangeSelection{3,0}", "didChange 'a[微'", "TextDidChange",
          "shouldChange{3,0}'笑'", "didChangeSelection{4,0}", "didChange 'a[微笑'", "TextDidChange",
          "shouldChange{4,0}']'", "didChangeSelection{2,0}", "didChange 'a□'", "TextDidChange"}},
        {"backspace over the image",
         [&] { automation::deleteBackward(); },
         {"shouldChange{1,1}''", "didChangeSelection{1,0}", "didChange 'a'", "TextDidChange"}},
        {"return taken by the delegate",
         [&] {
             // The flag is set before typing, which is harmless as it acts on a line break alone.
             // The inner take() discards the entries for the typed code, leaving those of the
             // return key to compare.
             delegate->takeReturn = true;
             automation::typeText("[大哭]");
             take();
             automation::pressReturn();
         },
         {"shouldChange{2,0}'\\n'", "send 'a[大哭]'"}},
        {"resign", [&] { ASSERT_TRUE(textView->resignFirstResponder()); }, {"shouldEnd", "didEnd"}},
    };
    for (const Step& s : steps) {
        s.act();
        EXPECT_EQ(take(), s.expected) << s.name;
    }
}

TEST_F(RichTextViewEditing, TypedCodesBecomeImagesAndTheCaretFollows) {
    struct Case {
        const char* text;
        NSRange caret;
        const char* typed;
        const char* expectedText;
        NSRange expectedCaret;
    };
    // Characters arrive one by one and the parser runs after each. Typing "笑" at 2 in "[微]x" makes
    // "[微笑]x" with the caret at 3, inside the code. The code shrinks to one character and the
    // caret goes behind it, to 1.
    const Case cases[] = {
        {"ab[微笑", {6, 0}, "]", "ab□", {3, 0}},  // completed at its end
        {"[微]x", {2, 0}, "笑", "□x", {1, 0}},    // completed inside: caret behind it
        {"]tail", {0, 0}, "[微笑", "□tail", {1, 0}},
        {"x[大哭", {5, 0}, "][微笑]!", "x□□!", {4, 0}},
        {"", {0, 0}, "[未知]", "[未知]", {4, 0}},      // an unknown code stays text
        {"好[微笑", {0, 0}, "a", "a好[微笑", {1, 0}},  // no code finished
    };
    for (const Case& c : cases) {
        startEditing(c.text, c.caret);
        ASSERT_TRUE(automation::typeText(c.typed)) << c.text;
        EXPECT_EQ(shown(textView->attributedText()), c.expectedText) << c.text << " + " << c.typed;
        EXPECT_EQ(textView->selectedRange(), c.expectedCaret)
            << c.text << " + " << c.typed << " gave " << rangeText(textView->selectedRange());
    }
}

TEST_F(RichTextViewEditing, ParserRunsOverTextSetFromCode) {
    textView->setText("see [微笑] and [大哭]");
    EXPECT_EQ(shown(textView->attributedText()), "see □ and □");
    // The raw text has 17 characters and the caret goes to its end. Each of the two codes shrinks
    // from four characters to one, so the caret ends at 17 - 3 - 3 = 11.
    EXPECT_EQ(textView->selectedRange(), NSMakeRange(11, 0));
    EXPECT_EQ(plainTextForRange(textView->attributedText(),
                                NSMakeRange(0, textView->attributedText().length())),
              "see [微笑] and [大哭]");
    // Text set from code is not an edit by the user: neither the delegate nor the notification's
    // observer hears of it.
    EXPECT_TRUE(take().empty());
}

TEST_F(RichTextViewEditing, BackspaceRemovesAMentionWhole) {
    struct Case {
        const char* name;
        // When true, the first backspace selects the mention and the second deletes it. When
        // false, one backspace is enough.
        bool deleteConfirm;
        NSRange caret;
        int backspaces;
        const char* expectedText;
        NSRange expectedSelection;
    };
    // "hi @张三 there": the mention "@张三 " is {3,4}.
    const Case cases[] = {
        {"right behind its space", false, {7, 0}, 1, "hi there", {3, 0}},
        {"inside its name", false, {5, 0}, 1, "hi there", {3, 0}},
        {"right after its @", false, {4, 0}, 1, "hi there", {3, 0}},
        {"before it", false, {3, 0}, 1, "hi@张三 there", {2, 0}},
        {"after it", false, {8, 0}, 1, "hi @张三 here", {7, 0}},
        {"twice from behind it", false, {7, 0}, 2, "hithere", {2, 0}},
        // With confirmation the first backspace selects it, the next deletes.
        {"confirm: first press", true, {7, 0}, 1, "hi @张三 there", {3, 4}},
        {"confirm: second press", true, {7, 0}, 2, "hi there", {3, 0}},
    };
    // The mention covers characters 3 to 6, so a caret at 4 to 7 removes it whole, while 3 and 8
    // delete one ordinary character. Two presses from 7 take the mention first, leaving "hi there"
    // with the caret at 3, and then the space before it, which gives "hithere".
    for (const Case& c : cases) {
        // Set before startEditing, because its setText runs the parser over the mention.
        parser->mentionDeleteConfirm = c.deleteConfirm;
        startEditing("hi @张三 there", c.caret);
        // Without a binding on the "@" the backspaces would delete single characters, and the
        // cases would not be testing mentions.
        ASSERT_TRUE(RichTextBindingAtIndex(textView->attributedText(), 3)) << c.name;
        ASSERT_TRUE(automation::deleteBackward(c.backspaces)) << c.name;
        EXPECT_EQ(textView->text(), c.expectedText) << c.name;
        EXPECT_EQ(textView->selectedRange(), c.expectedSelection)
            << c.name << " gave " << rangeText(textView->selectedRange());
    }
}

TEST_F(RichTextViewEditing, TapInsideAMentionPutsTheCaretBehindIt) {
    if (!pinnedFontsPresent()) GTEST_SKIP() << kFontsMissing;
    // The caret starts at 0, so a tap that did nothing could not pass for one that moved it.
    startEditing("hi @张三 there", NSMakeRange(0, 0));
    const auto rects = textView->textLayout().rectsForRange(NSMakeRange(5, 1));  // "张"
    ASSERT_FALSE(rects.empty());
    // Left of the glyph's middle, the nearest place for a caret would be 5, inside the mention
    // {3,4}. The view must move it on to 7, the mention's end. The layout's rectangles are used as
    // view coordinates here, with no origin added.
    finger.tap(textView->convertPointToView(
        CGPointMake(CGRectGetMidX(rects[0]) - 2, CGRectGetMidY(rects[0])), window));
    EXPECT_EQ(textView->selectedRange(), NSMakeRange(7, 0));
    // Outside a mention the caret goes where the finger is.
    const auto there = textView->textLayout().rectsForRange(NSMakeRange(8, 1));
    // One point inside the left edge of character 8, so the nearest caret position is 8 itself,
    // past the mention and left as it is.
    finger.tap(textView->convertPointToView(
        CGPointMake(there[0].origin.x + 1, CGRectGetMidY(there[0])), window));
    EXPECT_EQ(textView->selectedRange(), NSMakeRange(8, 0));
}

TEST_F(RichTextViewEditing, LinesAreTheFixedHeight) {
    struct Case {
        const char* text;
        size_t lines;
    };
    // Empty text still has the height of one line, and a line break at the end opens another:
    // "a\n" is two lines, 40 plus the insets. The height is fixed per line, so the test does not
    // need the pinned fonts.
    const Case cases[] = {
        {"", 1}, {"a", 1}, {"a\nb", 2}, {"a\n", 2}, {"[微笑]\n[微笑]\n[微笑]", 3}};
    const UIEdgeInsets inset = textView->textContainerInset();
    for (const Case& c : cases) {
        textView->setText(c.text);
        EXPECT_DOUBLE_EQ(textView->sizeThatFits(CGSizeZero).height,
                         c.lines * 20 + inset.top + inset.bottom)
            << c.text;
    }
}

// A text view low on the screen, as the chat bar's sits.
class RichTextViewKeyboard : public RichTextTest {
  protected:
    // The view is 36 high, with its bottom edge bottomGap above the window's and 10 free on each
    // side.
    Ref<RichTextView> placeAt(CGFloat bottomGap) {
        const CGRect screen = window->bounds();
        auto v = makeView<RichTextView>(
            CGRectMake(10, screen.size.height - bottomGap - 36, screen.size.width - 20, 36));
        window->addSubview(v);
        return v;
    }
};

TEST_F(RichTextViewKeyboard, CoveredHeightGoesIntoTheBottomInset) {
    struct Case {
        const char* name;
        CGFloat bottomGap;  // from the view's bottom to the screen's
        CGFloat extra;
    };
    // The outcome depends on the keyboard's real height. With a gap of 400 the view is clear of
    // any keyboard up to 400 high, but an extra 249 covers part of it once the keyboard is taller
    // than 151.
    const Case cases[] = {
        {"covered, no panel", 8, 0},
        {"covered, with a panel's extra height", 8, 215},
        {"above the keyboard", 400, 0},
        {"above the keyboard but not the panel", 400, 215 + 34},
    };
    for (const Case& c : cases) {
        auto v = placeAt(c.bottomGap);
        // The 5 set here belongs to the view's owner. The covered height must be added to it and
        // later taken off again without losing it.
        v->setContentInset(UIEdgeInsetsMake(0, 0, 5, 0));
        v->setExtraAccessoryViewHeight(c.extra);
        ASSERT_TRUE(v->becomeFirstResponder()) << c.name;
        // The virtual clock moves on a second so that the keyboard is up before its frame is read.
        advance(1);
        const CGRect kb = platform::Keyboard::current().frame();
        ASSERT_TRUE(platform::Keyboard::current().isVisible());
        const CGFloat viewBottom = window->bounds().size.height - c.bottomGap;
        // The extra height raises the top of the cover above the keyboard. With a view bottom at
        // 700, a keyboard top at 500 and 215 extra, the cover starts at 285 and hides 415. A view
        // wholly above it gives a negative number, which becomes 0.
        const CGFloat covered = std::max<CGFloat>(0, viewBottom - (kb.origin.y - c.extra));
        EXPECT_DOUBLE_EQ(v->contentInset().bottom, 5 + covered) << c.name;
        ASSERT_TRUE(v->resignFirstResponder()) << c.name;
        advance(1);
        EXPECT_DOUBLE_EQ(v->contentInset().bottom, 5) << c.name;
        // Each case places a new view, so the old one is taken out before the next.
        v->removeFromSuperview();
    }
}

TEST_F(RichTextViewKeyboard, ExtraHeightSetWhileEditingAppliesAtOnce) {
    auto v = placeAt(400);
    ASSERT_TRUE(v->becomeFirstResponder());
    advance(1);
    EXPECT_EQ(v->contentInset().bottom, 0);
    const CGRect kb = platform::Keyboard::current().frame();
    const CGFloat viewBottom = window->bounds().size.height - 400;
    // The distance from the view's bottom to the keyboard, plus 30. For a view bottom at 412 and a
    // keyboard top at 476 that is 94, so the cover starts at 382 and hides 30.
    const CGFloat extra = kb.origin.y - viewBottom + 30;  // reaches 30 into the view
    v->setExtraAccessoryViewHeight(extra);
    v->reloadInputViews();
    EXPECT_DOUBLE_EQ(v->contentInset().bottom, 30);
    // Neither a reload nor a step of the clock follows, so the setter alone has to bring the inset
    // back.
    v->setExtraAccessoryViewHeight(0);
    EXPECT_DOUBLE_EQ(v->contentInset().bottom, 0);
}

}  // namespace

namespace {

// The chat's input bar text view: white, rounded, 16-point text on lines
// 20 high with 18-point emoji on the descender line; empty it shows its
// placeholder. Pictures to look at; the caret must stand behind the last
// emoji.
TEST_F(RichTextViewEditing, InputBarPicture) {
    if (!pinnedFontsPresent()) GTEST_SKIP() << kFontsMissing;
    auto bar = makeView<UIView>(CGRectMake(0, 300, 375, 60));
    bar->setBackgroundColor(UIColor(0xF9 / 255.0, 0xF9 / 255.0, 0xF9 / 255.0, 1));
    window->addSubview(bar);
    textView->removeFromSuperview();
    // The frame is now in the bar's coordinates. Its height of 44 is one line of 20 between the
    // insets of 12 set below.
    textView->setFrame(CGRectMake(52, 8, 229, 44));
    textView->setBackgroundColor(UIColor(1, 1, 1, 1));
    textView->layer()->setCornerRadius(18);
    textView->setTextContainerInset(UIEdgeInsetsMake(12, 12, 12, 12));
    textView->setPlaceholderText("说点什么…");
    textView->setPlaceholderFont(UIFont::systemFontOfSize(16));
    bar->addSubview(textView);
    window->layoutIfNeeded();
    // Taken before the view gets the focus or any text, so the picture shows the placeholder
    // without a caret.
    ASSERT_TRUE(platform::render::snapshotPNG(bar, outputPath("richtext_input_bar_empty.png")));

    ASSERT_TRUE(textView->becomeFirstResponder());
    ASSERT_TRUE(automation::typeText("好的[微笑]明天见[大哭]"));
    EXPECT_EQ(shown(textView->attributedText()), "好的□明天见□");
    const CGRect caret = textView->caretRect();
    const auto& rects = textView->textLayout().attachmentRects();
    ASSERT_EQ(rects.size(), 2u);
    // The text ends with the second emoji, so the caret belongs at that image's right edge, give
    // or take half a point.
    EXPECT_NEAR(caret.origin.x, CGRectGetMaxX(rects[1]), 0.5);
    // The caret is as high as the fixed line, whatever height the font or the 18-point image has.
    EXPECT_DOUBLE_EQ(caret.size.height, 20);
    ASSERT_TRUE(platform::render::snapshotPNG(bar, outputPath("richtext_input_bar_typed.png")));
}

}  // namespace
