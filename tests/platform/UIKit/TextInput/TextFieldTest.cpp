// Text fields edited the way a person edits them: a tap to focus, typing
// and backspaces through the first responder, return and resign, with the
// delegate, the control events, the notifications and the keyboard heard in
// one list.
#include <thread>

#include "Core/NSAssertionHandler.h"
#include "TextInputTestSupport.h"
#include "UIKit/UITextField.h"
#include "UIKit/UITextView.h"

using namespace textinputtest;

namespace {

// Logs every question and answers as told.
class RecordingFieldDelegate : public UITextFieldDelegate {
  public:
    // Null until the fixture assigns it, so that must happen before the first callback. The
    // fixture hands one shared vector to this delegate, the event target and the notification
    // observers, which is what makes their relative order visible.
    Log log;
    bool allowBegin = true;
    bool allowEnd = true;
    bool allowReturn = true;
    std::string refuse;  // a replacement string to refuse

    std::optional<bool> textFieldShouldBeginEditing(UITextField&) override {
        log->push_back("shouldBegin");
        return allowBegin;
    }
    void textFieldDidBeginEditing(UITextField& f) override {
        // The flag is read inside the callback, so the line shows whether editing had already
        // switched by then: yes in didBegin, no in didEnd.
        log->push_back(std::string("didBegin editing=") + (f.isEditing() ? "yes" : "no"));
    }
    std::optional<bool> textFieldShouldEndEditing(UITextField&) override {
        log->push_back("shouldEnd");
        return allowEnd;
    }
    void textFieldDidEndEditing(UITextField& f) override {
        log->push_back(std::string("didEnd editing=") + (f.isEditing() ? "yes" : "no"));
    }
    std::optional<bool> shouldChangeCharactersInRange(UITextField& f, NSRange range,
                                                      const std::string& s) override {
        // The question comes before the edit, so f.text() here is still the old text. Typing b
        // after a logs {1,0}'b' in 'a'.
        log->push_back("shouldChange" + rangeText(range) + "'" + s + "' in '" + f.text() + "'");
        // The second half matters for backspace, whose replacement string is empty. With refuse
        // left at its default "", the first test alone would be false and each deletion would be
        // refused.
        return s != refuse || refuse.empty();
    }
    std::optional<bool> textFieldShouldReturn(UITextField&) override {
        log->push_back("shouldReturn");
        return allowReturn;
    }
};

// Target for the field's control events. It writes to the same list as the delegate, so a control
// event that moves before or after a delegate call shows up as a changed order.
class EventLog : public NSObject {
    PF_CLASS(EventLog, NSObject)
  public:
    Log log;
    void began(UITextField* f) { log->push_back("EditingDidBegin"); }
    // Logs the text after the edit, the counterpart of shouldChange, which logs the text before
    // it.
    void changed(UITextField* f) { log->push_back("EditingChanged '" + f->text() + "'"); }
    void ended(UITextField* f) { log->push_back("EditingDidEnd"); }
    void exited(UITextField* f) { log->push_back("EditingDidEndOnExit"); }
};

}  // namespace

class TextFieldEditing : public TextInputTest {
  protected:
    void SetUp() override {
        // The frame spans x 20 to 220 and y 100 to 140, so the taps at (120, 120) in the tests
        // land on its centre. Moving the field means moving those taps.
        field = makeView<UITextField>(CGRectMake(20, 100, 200, 40));
        field->setBorderStyle(UITextBorderStyle::RoundedRect);
        window->addSubview(field);
        delegate = std::make_shared<RecordingFieldDelegate>();
        delegate->log = log;
        field->setDelegate(delegate);
        events = alloc<EventLog>();
        events->log = log;
        field->addTarget(events, &EventLog::began, UIControlEvents::EditingDidBegin);
        field->addTarget(events, &EventLog::changed, UIControlEvents::EditingChanged);
        field->addTarget(events, &EventLog::ended, UIControlEvents::EditingDidEnd);
        field->addTarget(events, &EventLog::exited, UIControlEvents::EditingDidEndOnExit);
        auto center = NSNotificationCenter::defaultCenter();
        for (const char* name :
             {UITextFieldTextDidBeginEditingNotification, UITextFieldTextDidChangeNotification,
              UITextFieldTextDidEndEditingNotification, UIKeyboardWillShowNotification,
              UIKeyboardWillHideNotification}) {
            // The observers name no sender, so they also hear notifications posted by other fields
            // and by the keyboard. The tokens are kept in the fixture because the callbacks use
            // its members.
            tokens.push_back(
                center->addObserverForName(name, nullptr, nullptr, [this](const NSNotification& n) {
                    // Compares identity, not text or type, so only this field's notifications get
                    // the suffix. A second field's notification is logged bare, which the focus
                    // test relies on.
                    const bool mine = n.objectRef().get() == field.get();
                    log->push_back(n.name + (mine ? " (field)" : ""));
                }));
        }
    }
    // Types through whoever is first responder, as the keyboard does.
    static void type(const std::string& text) {
        // The cast yields null when there is no first responder or when it does not take typing.
        // The assertion then leaves only this helper: the test records a failure but runs on.
        auto input = std::dynamic_pointer_cast<UIKeyInput>(UIResponder::currentFirstResponder());
        ASSERT_TRUE(input) << "nothing takes typing";
        input->insertText(text);
    }
    static void backspace() {
        auto input = std::dynamic_pointer_cast<UIKeyInput>(UIResponder::currentFirstResponder());
        ASSERT_TRUE(input) << "nothing takes typing";
        input->deleteBackward();
    }
    std::vector<std::string> take() {
        auto out = *log;
        // Empties the shared vector in place. Pointing log at a new vector instead would leave the
        // delegate and the event target writing to the old one.
        log->clear();
        return out;
    }

    Ref<UITextField> field;
    std::shared_ptr<RecordingFieldDelegate> delegate;
    Ref<EventLog> events;
    std::vector<NotificationToken> tokens;
};

TEST_F(TextFieldEditing, DelegateEventsAndNotificationsComeInThePlatformsOrder) {
    using Lines = std::vector<std::string>;
    // Only the exact string "x" is turned down, so the other steps pass through the same delegate
    // unhindered.
    delegate->refuse = "x";
    // Each step acts, then the whole log since the last step is compared.
    struct Step {
        const char* name;
        std::function<void()> act;
        Lines expected;
    };
    // The steps build on each other and cannot be reordered: the text goes from empty to a, then
    // ab, stays ab when x is refused, grows to four units with the emoji, and is ab again after
    // the backspace.
    const Step steps[] = {
        {"tap focuses",
         [&] { finger.tap(CGPointMake(120, 120)); },
         {"shouldBegin", "didBegin editing=yes", "EditingDidBegin",
          "UITextFieldTextDidBeginEditingNotification (field)", "UIKeyboardWillShowNotification"}},
        {"type a",
         [] { type("a"); },
         {"shouldChange{0,0}'a' in ''", "EditingChanged 'a'",
          "UITextFieldTextDidChangeNotification (field)"}},
        {"type b",
         [] { type("b"); },
         {"shouldChange{1,0}'b' in 'a'", "EditingChanged 'ab'",
          "UITextFieldTextDidChangeNotification (field)"}},
        {"a refused character changes nothing",
         [] { type("x"); },
         {"shouldChange{2,0}'x' in 'ab'"}},
        {"an emoji is two UTF-16 units",
         [] { type("😀"); },
         {"shouldChange{2,0}'😀' in 'ab'", "EditingChanged 'ab😀'",
          "UITextFieldTextDidChangeNotification (field)"}},
        {"backspace removes the whole emoji",
         [] { backspace(); },
         {"shouldChange{2,2}'' in 'ab😀'", "EditingChanged 'ab'",
          "UITextFieldTextDidChangeNotification (field)"}},
        {"return asks and exits, inserting nothing",
         [] { type("\n"); },
         {"shouldReturn", "EditingDidEndOnExit"}},
        {"resign ends editing, then the keyboard goes",
         [&] { field->resignFirstResponder(); },
         {"shouldEnd", "didEnd editing=no", "EditingDidEnd",
          "UITextFieldTextDidEndEditingNotification (field)", "UIKeyboardWillHideNotification"}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        s.act();
        // Comparing the whole list makes an extra or repeated callback fail as surely as a missing
        // one, and take() leaves the list empty for the next step.
        EXPECT_EQ(take(), s.expected);
    }
    EXPECT_EQ(field->text(), "ab");
}

TEST_F(TextFieldEditing, RefusalsKeepFocusWhereItWas) {
    struct Case {
        const char* name;
        bool allowBegin;
        bool allowEnd;
        bool editingAfterTap;
        bool editingAfterResign;
        // Rows that leave this out end editing by resigning, which the delegate may refuse.
        bool forced = false;  // the window ends editing by force
    };
    const Case cases[] = {
        {"both allowed", true, true, true, false},
        {"begin refused", false, true, false, false},
        {"end refused", true, false, true, true},
        {"end refused but forced", true, false, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        delegate->allowBegin = c.allowBegin;
        delegate->allowEnd = c.allowEnd;
        finger.tap(CGPointMake(120, 120));
        EXPECT_EQ(field->isEditing(), c.editingAfterTap);
        EXPECT_EQ(field->isFirstResponder(), c.editingAfterTap);
        EXPECT_EQ(platform::Keyboard::current().isVisible(), c.editingAfterTap);
        // The last two rows both have a delegate that refuses to end editing. Resigning leaves the
        // field focused, while the forced end overrides the refusal, so the keyboard goes too.
        if (c.forced)
            window->endEditing(true);
        else
            field->resignFirstResponder();
        EXPECT_EQ(field->isEditing(), c.editingAfterResign);
        EXPECT_EQ(platform::Keyboard::current().isVisible(), c.editingAfterResign);
        // Puts the field back to unfocused for the next row. After "end refused" it is still
        // editing, and without permission restored this resign would be refused as well.
        delegate->allowEnd = true;
        field->resignFirstResponder();
        advance(1);
        log->clear();
    }
}

TEST_F(TextFieldEditing, TextSetFromCodeReportsNothing) {
    finger.tap(CGPointMake(120, 120));
    type("hi");
    // Drops the lines from focusing and typing, so whatever is left after setText was caused by
    // setText.
    log->clear();
    field->setText("from code");
    EXPECT_EQ(take(), std::vector<std::string>{});
    // The insertion point moved to the end: typing continues there.
    EXPECT_EQ(field->selectedTextRange(), NSMakeRange(9, 0));
    // Typing checks the insertion point in use, not just the reported one. Had it stayed at 2,
    // after the old "hi", the result would be "fr!om code".
    type("!");
    EXPECT_EQ(field->text(), "from code!");
}

// The ranges the delegate hears count UTF-16 units, and one backspace
// removes one character as a person sees it.
TEST_F(TextFieldEditing, RangesCountUTF16UnitsAndBackspaceRemovesWholeCharacters) {
    struct Case {
        const char* name;
        const char* text;
        uint64_t length;    // UTF-16 units of `text`
        NSRange backspace;  // what one backspace at the end removes
        const char* after;
    };
    // Lengths add up from code units. The family is three emoji of two units each plus two
    // one-unit joiners, 8, and with the leading a it is 9. A skin tone adds two units, and a flag
    // is two symbols of two units each.
    const Case cases[] = {
        {"ASCII", "abc", 3, {2, 1}, "ab"},
        {"CJK", "你好", 2, {1, 1}, "你"},
        {"emoji outside the BMP", "a😀", 3, {1, 2}, "a"},
        {"emoji with a skin tone", "a👍🏽", 5, {1, 4}, "a"},
        {"joined family emoji", "a👨‍👩‍👧", 9, {1, 8}, "a"},
        {"letter with a combining accent", "ae\u0301", 3, {1, 2}, "a"},
        {"flag", "a🇨🇳", 5, {1, 4}, "a"},
    };
    finger.tap(CGPointMake(120, 120));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        field->setText("");
        log->clear();
        type(c.text);
        EXPECT_EQ(field->selectedTextRange(), NSMakeRange(c.length, 0));
        type("z");
        ASSERT_FALSE(log->empty());
        // An accepted character logs three lines: the question, EditingChanged and the
        // notification. The third from the end is therefore the question asked for z, whose
        // location must equal the full UTF-16 length.
        EXPECT_EQ(log->at(log->size() - 3),
                  "shouldChange" + rangeText(NSMakeRange(c.length, 0)) + "'z' in '" + c.text + "'");
        // Takes the z off again, so that the next backspace, the one under test, meets the last
        // character of the case's text.
        backspace();  // the z
        log->clear();
        backspace();
        ASSERT_FALSE(log->empty());
        // The question is the first line an edit logs, so the front of the cleared list holds the
        // range that was to be deleted.
        EXPECT_EQ(log->front(), "shouldChange" + rangeText(c.backspace) + "'' in '" + c.text + "'");
        EXPECT_EQ(field->text(), c.after);
    }
}

TEST_F(TextFieldEditing, TypingReplacesTheSelectionAndBackspaceAtTheStartDoesNothing) {
    finger.tap(CGPointMake(120, 120));
    type("hello");
    field->setSelectedTextRange(NSMakeRange(1, 3));
    log->clear();
    type("EY");
    EXPECT_EQ(field->text(), "hEYo");
    EXPECT_EQ(log->front(), "shouldChange{1,3}'EY' in 'hello'");
    // The replaced range started at 1 and two units went in, so the caret ends at 1 + 2 = 3 with
    // nothing selected.
    EXPECT_EQ(field->selectedTextRange(), NSMakeRange(3, 0));
    field->setSelectedTextRange(NSMakeRange(0, 0));
    log->clear();
    backspace();
    // With an empty selection at 0 there is nothing to delete, and the delegate is not even asked.
    EXPECT_EQ(take(), std::vector<std::string>{});
    EXPECT_EQ(field->text(), "hEYo");
}

TEST_F(TextFieldEditing, FocusMovesBetweenFieldsKeepTheKeyboardUp) {
    // This field gets no delegate and no event target, so all it can add to the list is its begin
    // notification, without the "(field)" suffix.
    auto second = makeView<UITextField>(CGRectMake(20, 200, 200, 40));
    window->addSubview(second);
    finger.tap(CGPointMake(120, 120));
    // Lets the keyboard finish coming up before the list is cleared, so that nothing from the
    // first focus mixes with the move.
    advance(1);
    log->clear();
    finger.tap(CGPointMake(120, 220));
    // The first field ends editing; the keyboard neither hides nor shows.
    EXPECT_EQ(take(), std::vector<std::string>({"shouldEnd", "didEnd editing=no", "EditingDidEnd",
                                                "UITextFieldTextDidEndEditingNotification (field)",
                                                "UITextFieldTextDidBeginEditingNotification"}));
    EXPECT_TRUE(second->isEditing());
    EXPECT_FALSE(field->isEditing());
    EXPECT_TRUE(platform::Keyboard::current().isVisible());
}

// Typing and setting from another thread would race the main thread's
// drawing and delegate calls: each is dropped and reported.
TEST_F(TextFieldEditing, EditsOffTheMainThreadAreDropped) {
    auto view = makeView<UITextView>(CGRectMake(0, 0, 200, 100));
    field->setText("kept");
    view->setText("kept");
    finger.tap(CGPointMake(120, 120));
    log->clear();
    // Joined at once, so the main thread waits while the edits run and the checks below read
    // settled state. The calls are on the wrong thread without actually racing the test.
    std::thread([&] {
        field->insertText("x");
        field->deleteBackward();
        field->setText("lost");
        field->setReturnKeyType(UIReturnKeyType::Send);
        view->insertText("x");
        view->setText("lost");
        view->setReturnKeyType(UIReturnKeyType::Send);
        field->resignFirstResponder();
    }).join();
    EXPECT_EQ(field->text(), "kept");
    EXPECT_EQ(view->text(), "kept");
    EXPECT_EQ(field->returnKeyType(), UIReturnKeyType::Default);
    EXPECT_EQ(view->returnKeyType(), UIReturnKeyType::Default);
    // The resign in the thread was dropped too, so the focus from the tap is still there.
    EXPECT_TRUE(field->isFirstResponder());
    EXPECT_EQ(take(), std::vector<std::string>{}) << "the delegate heard nothing";
    EXPECT_FALSE(NSAssertionHandler::current().recordedFailures().empty());
    // The failures recorded here were provoked on purpose. Clearing them keeps them from being
    // read as the result of something later.
    NSAssertionHandler::current().clearRecorded();
}
