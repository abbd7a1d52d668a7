// Typing into the first responder one grapheme at a time, the return key,
// backspace and paste.
#include "Automation/Typing.h"

#include "DrivingTestSupport.h"
#include "UIKit/UIPasteboard.h"

using namespace drivingtest;
using Keys = std::vector<std::string>;

namespace {

// The fixture's field logs each call it gets in keys and keeps the resulting string in text, so
// tests can check both the steps and the outcome.
class TypingTest : public DrivingTest {
  protected:
    // Runs while the fixture is constructed, after the DrivingTest base, whose window it needs.
    Ref<KeyInputView> field = [this] {
        auto f = add<KeyInputView>(window, CGRectMake(10, 10, 200, 40), "field");
        EXPECT_TRUE(f->becomeFirstResponder());
        return f;
    }();
};

TEST_F(TypingTest, EachGraphemeArrivesWhole) {
    const std::string eAcute = "e\xCC\x81";  // e + combining acute accent
    struct Case {
        const char* name;
        std::string typed;
        Keys keys;
    };
    // Each entry of keys is one insert call. Text split inside a grapheme would still join up to
    // the right string, so only the keys can show the split. Typing nothing succeeds with no
    // calls.
    const Case cases[] = {
        {"ascii", "a", {"insert:a"}},
        {"CJK", "中", {"insert:中"}},
        {"emoji with skin tone", "👍🏽", {"insert:👍🏽"}},
        {"combining accent", eAcute, {"insert:" + eAcute}},
        {"family (ZWJ sequence)", "👨‍👩‍👧", {"insert:👨‍👩‍👧"}},
        {"mixed",
         "a中👍🏽" + eAcute + "b",
         {"insert:a", "insert:中", "insert:👍🏽", "insert:" + eAcute, "insert:b"}},
        {"nothing", "", {}},
    };
    // The cases share one field, so its log and text start empty each time.
    for (const auto& c : cases) {
        field->keys.clear();
        field->text.clear();
        EXPECT_TRUE(automation::typeText(c.typed)) << c.name;
        EXPECT_EQ(field->keys, c.keys) << c.name;
        EXPECT_EQ(field->text, c.typed) << c.name;
    }
}

// The text goes "ab", "ab" plus a newline, then "a" after two deletes, as the newline counts as
// one. The paste arrives as a single insert, not by grapheme, and stays on the pasteboard.
TEST_F(TypingTest, ReturnBackspaceAndPaste) {
    EXPECT_TRUE(automation::typeText("ab"));
    EXPECT_TRUE(automation::pressReturn());
    EXPECT_TRUE(automation::deleteBackward(2));
    EXPECT_TRUE(automation::paste("粘贴 text"));
    EXPECT_EQ(field->keys,
              (Keys{"insert:a", "insert:b", "insert:\n", "delete", "delete", "insert:粘贴 text"}));
    EXPECT_EQ(field->text, "a粘贴 text");
    EXPECT_EQ(UIPasteboard::generalPasteboard()->string(), "粘贴 text");
}

// The field is still on screen but has given up focus, and each call reports false instead of
// choosing a field itself.
TEST_F(TypingTest, NothingTypesWithoutAResponderThatTakesText) {
    EXPECT_TRUE(field->resignFirstResponder());
    EXPECT_FALSE(automation::typeText("x"));
    EXPECT_FALSE(automation::pressReturn());
    EXPECT_FALSE(automation::deleteBackward());
    EXPECT_FALSE(automation::paste("x"));
    EXPECT_TRUE(field->keys.empty());
}

}  // namespace
