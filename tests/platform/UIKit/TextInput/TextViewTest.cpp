// Text views edited through the first responder: the delegate's order, the
// return key a delegate takes for itself, the selection after each edit,
// the size the text needs and scrolling a range into view.
#include <cmath>

#include "TextInputTestSupport.h"
#include "UIKit/UITextView.h"

using namespace textinputtest;

namespace {

// Agrees to everything except a newline when takeReturn is set, so apart from that case the list
// shows the view's own order of calls.
class RecordingTextViewDelegate : public UITextViewDelegate {
  public:
    Log log;
    bool takeReturn = false;  // as a chat bar does: "\n" sends instead

    std::optional<bool> textViewShouldBeginEditing(UITextView&) override {
        log->push_back("shouldBegin");
        return true;
    }
    void textViewDidBeginEditing(UITextView&) override { log->push_back("didBegin"); }
    std::optional<bool> textViewShouldEndEditing(UITextView&) override {
        log->push_back("shouldEnd");
        return true;
    }
    void textViewDidEndEditing(UITextView&) override { log->push_back("didEnd"); }
    std::optional<bool> shouldChangeTextInRange(UITextView& v, NSRange range,
                                                const std::string& text) override {
        // A newline is written as a backslash and n in this line only. The didChange line logs the
        // text raw, which is why the expected lists hold both spellings.
        const std::string shown = text == "\n" ? "\\n" : text;
        log->push_back("shouldChange" + rangeText(range) + "'" + shown + "'");
        if (takeReturn && text == "\n") {
            log->push_back("send '" + v.text() + "'");
            // Returning false stops the insertion, so no selection or change line follows "send",
            // and the text still reads 'hi' without a line break.
            return false;
        }
        return true;
    }
    void textViewDidChangeSelection(UITextView& v) override {
        // Reads the selection at the time of the call, so the logged range is the one after the
        // edit: {2,0} once "hi" has gone into an empty view.
        log->push_back("didChangeSelection" + rangeText(v.selectedRange()));
    }
    void textViewDidChange(UITextView& v) override {
        log->push_back("didChange '" + v.text() + "'");
    }
};

}  // namespace

class TextViewEditing : public TextInputTest {
  protected:
    void SetUp() override {
        // Covers x 20 to 320 and y 100 to 200 in the window. The tap points and the 100-point
        // visible height used in the scrolling test depend on these numbers.
        textView = makeView<UITextView>(CGRectMake(20, 100, 300, 100));
        textView->setFont(UIFont::systemFontOfSize(16));
        window->addSubview(textView);
        delegate = std::make_shared<RecordingTextViewDelegate>();
        delegate->log = log;
        textView->setDelegate(delegate);
        token = NSNotificationCenter::defaultCenter()->addObserverForName(
            UITextViewTextDidChangeNotification, nullptr, nullptr, [this](const NSNotification& n) {
                // The observer names no sender, so the identity check is what shows that the
                // notification came from this view.
                log->push_back(std::string("TextDidChange") +
                               (n.objectRef().get() == textView.get() ? " (view)" : ""));
            });
    }
    std::vector<std::string> take() {
        auto out = *log;
        log->clear();
        return out;
    }
    // Taken from the view's current font, so the expected heights follow the font set in SetUp
    // instead of repeating a number.
    CGFloat lineHeight() const { return textView->font().lineHeight(); }

    Ref<UITextView> textView;
    std::shared_ptr<RecordingTextViewDelegate> delegate;
    NotificationToken token;
};

TEST_F(TextViewEditing, DelegateHearsShouldChangeThenSelectionThenChange) {
    using Lines = std::vector<std::string>;
    struct Step {
        const char* name;
        bool takeReturn;
        std::function<void()> act;
        Lines expected;
    };
    // Each step starts from the text and caret the one before left. "hi" puts the caret at 2, the
    // refused return keeps it there, the accepted one moves it to 3, and the backspace deletes
    // {2,1} and returns it to 2.
    const Step steps[] = {
        {"tap focuses",
         false,
         [&] { finger.tap(CGPointMake(100, 150)); },
         {"shouldBegin", "didBegin"}},
        {"typing",
         false,
         [&] { textView->insertText("hi"); },
         {"shouldChange{0,0}'hi'", "didChangeSelection{2,0}", "didChange 'hi'",
          "TextDidChange (view)"}},
        {"return a delegate takes inserts nothing",
         true,
         [&] { textView->insertText("\n"); },
         {"shouldChange{2,0}'\\n'", "send 'hi'"}},
        {"return otherwise breaks the line",
         false,
         [&] { textView->insertText("\n"); },
         {"shouldChange{2,0}'\\n'", "didChangeSelection{3,0}", "didChange 'hi\n'",
          "TextDidChange (view)"}},
        {"backspace",
         false,
         [&] { textView->deleteBackward(); },
         {"shouldChange{2,1}''", "didChangeSelection{2,0}", "didChange 'hi'",
          "TextDidChange (view)"}},
        {"text from code reports nothing", false, [&] { textView->setText("code"); }, {}},
        {"resign", false, [&] { textView->resignFirstResponder(); }, {"shouldEnd", "didEnd"}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        // Set before acting, because the delegate consults it during the insertion. The two return
        // steps differ in nothing else.
        delegate->takeReturn = s.takeReturn;
        s.act();
        EXPECT_EQ(take(), s.expected);
    }
}

TEST_F(TextViewEditing, SelectionAfterInsertAndDelete) {
    struct Case {
        const char* name;
        const char* text;
        NSRange selection;
        const char* insert;  // nullptr: a backspace
        const char* after;
        NSRange selectionAfter;
    };
    // After an insertion the caret is the selection's start plus the inserted UTF-16 length: Z
    // over {1,3} gives 1 + 1 = 2. After deleting a selection it is the selection's start. Deleting
    // at 0 leaves both text and caret alone.
    const Case cases[] = {
        {"insert at the end", "abc", {3, 0}, "d", "abcd", {4, 0}},
        {"insert in the middle", "abc", {1, 0}, "XY", "aXYbc", {3, 0}},
        {"insert over a selection", "abcdef", {1, 3}, "Z", "aZef", {2, 0}},
        {"emoji counts two units", "ab", {1, 0}, "😀", "a😀b", {3, 0}},
        {"backspace in the middle", "abc", {2, 0}, nullptr, "ac", {1, 0}},
        {"backspace over a selection", "abcdef", {1, 4}, nullptr, "af", {1, 0}},
        {"backspace over an emoji", "a😀b", {3, 0}, nullptr, "ab", {1, 0}},
        {"backspace over CJK", "你好", {2, 0}, nullptr, "你", {1, 0}},
        {"backspace at the start", "abc", {0, 0}, nullptr, "abc", {0, 0}},
    };
    ASSERT_TRUE(textView->becomeFirstResponder());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        textView->setText(c.text);
        // Has to follow setText, since the range is meant for this case's text and not for the one
        // left by the previous case.
        textView->setSelectedRange(c.selection);
        if (c.insert)
            textView->insertText(c.insert);
        else
            textView->deleteBackward();
        EXPECT_EQ(textView->text(), c.after);
        EXPECT_EQ(textView->selectedRange(), c.selectionAfter);
    }
}

TEST_F(TextViewEditing, SizeThatFitsGrowsByALinePerLineOfText) {
    const CGFloat line = lineHeight();
    struct Case {
        const char* text;
        int lines;
    };
    // Empty text still takes one line, and a trailing newline opens another: "one\n" needs two, so
    // the caret has a line to stand on.
    const Case cases[] = {
        {"", 1},      {"one", 1},        {"one\ntwo", 2}, {"one\ntwo\nthree", 3},
        {"one\n", 2}, {"a\nb\nc\nd", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        textView->setText(c.text);
        // The height of 0 is no cap: the result is as tall as the text needs, while the width
        // comes back as proposed.
        const CGSize fit = textView->sizeThatFits(CGSizeMake(300, 0));
        EXPECT_EQ(fit.width, 300);
        // Lines plus the 8-point insets above and below.
        EXPECT_NEAR(fit.height, 16 + c.lines * line, 1.0);
        EXPECT_EQ(textView->contentSize().height, fit.height) << "contentSize follows the text";
    }
    // Wrapping: the same words need more lines at a narrower width.
    textView->setText("the quick brown fox jumps over the lazy dog again and again");
    const CGFloat wide = textView->sizeThatFits(CGSizeMake(600, 0)).height;
    const CGFloat narrow = textView->sizeThatFits(CGSizeMake(80, 0)).height;
    EXPECT_NEAR(wide, 16 + line, 1.0);
    // The wide layout is one line, so the narrow one must come out taller than three, which can
    // only come from wrapping as the text has no newlines.
    EXPECT_GT(narrow, wide + 2 * line);
    // The padding and the insets narrow the line: a text that just fits at
    // a width without them wraps with them.
    textView->setTextContainerInset(UIEdgeInsetsZero);
    textView->textContainer().lineFragmentPadding = 0;
    textView->setText("the quick");
    // A width of 0 is expected not to limit the line, since "the quick" stays on one line instead
    // of breaking at its space. With the insets gone, the height is the bare line without the 16
    // points.
    const CGFloat tight = textView->sizeThatFits(CGSizeMake(0, 0)).height;
    EXPECT_NEAR(tight, line, 1.0);
}

TEST_F(TextViewEditing, TypingLinesGrowsTheContentAndItsFittingHeight) {
    ASSERT_TRUE(textView->becomeFirstResponder());
    CGFloat last = textView->sizeThatFits(CGSizeMake(300, 0)).height;
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        textView->insertText("line");
        textView->insertText("\n");
        const CGFloat now = textView->sizeThatFits(CGSizeMake(300, 0)).height;
        // "line" fills the empty last line without adding height and the newline opens the next
        // one, so each pass adds exactly one line.
        EXPECT_NEAR(now - last, lineHeight(), 1.0);
        EXPECT_EQ(textView->contentSize().height, now);
        last = now;
    }
}

TEST_F(TextViewEditing, ScrollRangeToVisibleMovesTheLeastDistance) {
    std::string text;
    for (int i = 0; i < 20; ++i) text += "line " + std::to_string(i) + (i < 19 ? "\n" : "");
    textView->setText(text);
    const CGFloat line = lineHeight();
    // The 100 is the view's height from SetUp, so this is the furthest the content can scroll.
    const CGFloat maxOffset = textView->contentSize().height - 100;
    ASSERT_GT(maxOffset, 0);
    auto lineStart = [&](int n) { return uint64_t(text.find("line " + std::to_string(n) + "")); };
    struct Case {
        const char* name;
        CGFloat startOffset;
        int line;
        std::function<bool(CGFloat)> expect;
    };
    const Case cases[] = {
        {"a visible line stays put", 0, 1, [](CGFloat y) { return y == 0; }},
        {"the last line comes to the bottom edge", 0, 19,
         [&](CGFloat y) { return std::abs(y - (8 + 20 * line - 100)) < 1.0; }},
        {"a line below comes to the bottom edge", 0, 8,
         [&](CGFloat y) { return std::abs(y - (8 + 9 * line - 100)) < 1.0; }},
        {"a line above comes to the top edge", maxOffset, 2,
         [&](CGFloat y) { return std::abs(y - (8 + 2 * line)) < 1.0; }},
        {"the first line scrolls to the top", maxOffset, 0,
         [&](CGFloat y) { return std::abs(y - 8) < 1.0 || y == 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The least distance depends on where scrolling starts, so each case sets its own offset
        // instead of inheriting the last one.
        textView->setContentOffset(CGPointMake(0, c.startOffset));
        textView->scrollRangeToVisible(NSMakeRange(lineStart(c.line), 4));
        const CGFloat y = textView->contentOffset().y;
        EXPECT_TRUE(c.expect(y)) << "offset " << y;
        EXPECT_GE(y, 0);
        EXPECT_LE(y, maxOffset + 0.5);
    }
}

TEST_F(TextViewEditing, FocusShowsTheKeyboardAndASwappedInputViewReloads) {
    // Must exist before the view takes focus, as it hears only what is posted after its
    // construction.
    KeyboardRecorder rec;
    ASSERT_TRUE(textView->becomeFirstResponder());
    advance(0.25);
    ASSERT_EQ(rec.notes().size(), 4u);
    rec.clear();
    // The chat bar's panel: 215 plus the home strip.
    textView->setInputView(makeView<UIView>(CGRectMake(0, 0, 375, 249)));
    // Called while the view still has focus, so the keyboard changes to the new panel in place.
    // The recorder was cleared first, so the notes checked next belong to the swap.
    textView->reloadInputViews();
    // Stops the test here if nothing was recorded, because back() on an empty vector is undefined.
    ASSERT_FALSE(rec.notes().empty());
    EXPECT_EQ(rec.notes().back().end.size.height, 249);
    EXPECT_EQ(platform::Keyboard::current().inputView(), textView->inputView());
    // A view that can no longer be edited gives up focus by itself, and the keyboard goes with it.
    textView->setEditable(false);
    EXPECT_FALSE(textView->isFirstResponder());
    EXPECT_FALSE(platform::Keyboard::current().isVisible());
}

// A tap puts the caret at the character boundary nearest the finger: past
// the end of a line is that line's end (never before its last character),
// below the text is the text's end.
TEST_F(TextViewEditing, TapPutsTheCaretAtTheNearestBoundary) {
    textView->setText("demo account\nab");
    // Window coordinates: the view's top at 100, its upper inset, then half a line to reach the
    // middle of the first line. Adding one line height reaches the middle of the second.
    const CGFloat firstLine = 100 + textView->textContainerInset().top + lineHeight() / 2;
    const CGFloat secondLine = firstLine + lineHeight();
    struct Case {
        const char* name;
        CGPoint point;
        uint64_t caret;
    };
    // "demo account" has 12 units, so 12 is the boundary just before the newline. The newline and
    // "ab" bring the end of the text to 12 + 1 + 2 = 15.
    const Case cases[] = {
        {"left of the first line", CGPointMake(21, firstLine), 0},
        {"past the end of the first line", CGPointMake(300, firstLine), 12},
        {"past the end of the last line", CGPointMake(300, secondLine), 15},
        {"below the text", CGPointMake(200, 190), 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        finger.tap(c.point);
        EXPECT_EQ(textView->selectedRange(), NSMakeRange(c.caret, 0));
        // Inserting a mark shows that typing really goes where the reported caret is. The mark's
        // byte position can be compared directly because the text is ASCII.
        textView->insertText("|");
        EXPECT_EQ(textView->text().find('|'), size_t(c.caret));
        // Removes the mark, so the next case taps the same text and its expected positions still
        // hold.
        textView->deleteBackward();
    }
}
