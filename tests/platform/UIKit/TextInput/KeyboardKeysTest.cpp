// The keys of the simulated keyboard pressed with a finger in the keyboard's
// window: letters, shift, the digit and symbol sets, space, backspace and
// return reach the focused field, a new field starts on small letters, and
// what the keys look like.
#include "Render/Snapshot.h"
#include "Testing/Golden/GoldenImage.h"
#include "TextInputTestSupport.h"
#include "UIKit/UIKeyboardPanelView.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UITextField.h"

using namespace textinputtest;

namespace {

// Target for the field's end-on-exit event; the count shows both that return fired it and that it
// fired only once.
class KeyReturns : public NSObject {
    PF_CLASS(KeyReturns, NSObject)
  public:
    int count = 0;
    void didReturn() { ++count; }
};

}  // namespace

// Brings the keyboard up for a focused field and taps its keys through a second automation bound
// to the keyboard's own window, so a key press travels by touch to the panel and from there into
// the field's text.
class KeyboardKeys : public TextInputTest {
  protected:
    void SetUp() override {
        window->setBackgroundColor(UIColor(1, 1, 1, 1));
        field = makeView<UITextField>(CGRectMake(20, 100, 300, 40));
        field->setBorderStyle(UITextBorderStyle::RoundedRect);
        field->addTarget(returns, &KeyReturns::didReturn, UIControlEvents::EditingDidEndOnExit);
        window->addSubview(field);
        ASSERT_TRUE(field->becomeFirstResponder());
        // The show slide lasts 0.25 seconds, so the panel is at rest before any key position is
        // read from it.
        advance(0.25);
        keyboard = platform::Keyboard::current().window();
        ASSERT_TRUE(keyboard);
        // The panel is picked out of the window's subviews by type; the assertion after the loop
        // stops the test if none matched.
        for (const auto& v : keyboard->subviews())
            if (auto p = std::dynamic_pointer_cast<UIKeyboardPanelView>(v)) panel = p;
        ASSERT_TRUE(panel);
        // The automation gets simulated time through this callback, so gestures move the same
        // clock as `advance`.
        keyFinger = std::make_unique<platform::Automation>(
            keyboard, [](double s) { platform::testing::advance(s); });
    }

    // Taps each key named, in order, at its centre in the keyboard window.
    void press(std::initializer_list<const char*> names) {
        // Each key is looked up just before its tap, because an earlier tap in the same list may
        // have changed the key set. A failed assertion leaves only this helper, and the calling
        // test carries on.
        for (const char* name : names) {
            SCOPED_TRACE(name);
            auto key = panel->keyNamed(name);
            ASSERT_TRUE(key) << "no key " << name;
            // Key frames are in the panel's coordinates, while the finger taps in those of the
            // keyboard window.
            const CGRect f = panel->convertRectToView(key->frame, keyboard);
            keyFinger->tap(CGPointMake(CGRectGetMidX(f), CGRectGetMidY(f)));
            advance(0.1);
        }
    }

    Ref<UITextField> field;
    // Created with the fixture, because `SetUp` already passes it to `addTarget`.
    Ref<KeyReturns> returns = alloc<KeyReturns>();
    Ref<UIWindow> keyboard;
    Ref<UIKeyboardPanelView> panel;
    std::unique_ptr<platform::Automation> keyFinger;
};

TEST_F(KeyboardKeys, LettersShiftDigitsSpaceAndBackspaceTypeIntoTheFocusedField) {
    // Shift capitalises the next letter only.
    press({"shift", "H", "i", "space"});
    EXPECT_EQ(field->text(), "Hi ");
    EXPECT_FALSE(panel->isShifted());

    // The digit set, its symbols, and back to letters.
    press({"123", "4", "2", "#+=", "%", "123", "!", "ABC", "x"});
    // "4" and "2" come from the digits, "%" from the symbols, "!" from the digits again and "x"
    // from the letters; the keys that switch sets add no text themselves.
    EXPECT_EQ(field->text(), "Hi 42%!x");
    EXPECT_EQ(panel->keySet(), UIKeyboardPanelView::KeySet::Letters);

    press({"delete", "delete"});
    EXPECT_EQ(field->text(), "Hi 42%");

    // Return ends editing the way the field's return key does.
    press({"return"});
    // One event and an unchanged text: return is not inserted as a character.
    EXPECT_EQ(returns->count, 1);
    EXPECT_EQ(field->text(), "Hi 42%");
}

TEST_F(KeyboardKeys, ATouchBetweenKeysTypesTheNearestAndASlideTypesWhereItLifts) {
    auto q = panel->keyNamed("q").value();
    auto w = panel->keyNamed("w").value();
    // In the gap between q and w, nearer to w.
    const CGFloat gap = (CGRectGetMaxX(q.frame) + CGRectGetMinX(w.frame)) / 2 + 1;
    const CGRect shown = panel->convertRectToView(q.frame, keyboard);
    // `gap` is in panel coordinates, so it is shifted by the offset the conversion gave q. If q
    // ended at 35 and w began at 41, the midpoint 38 plus 1 gives 39, which is 4 from q and 2 from
    // w.
    keyFinger->tap(CGPointMake(gap + shown.origin.x - q.frame.origin.x, CGRectGetMidY(shown)));
    advance(0.1);
    EXPECT_EQ(field->text(), "w");

    // Down on "a", lifted on "s": only "s" types.
    const CGRect a = panel->convertRectToView(panel->keyNamed("a")->frame, keyboard);
    const CGRect s = panel->convertRectToView(panel->keyNamed("s")->frame, keyboard);
    keyFinger->drag({CGPointMake(CGRectGetMidX(a), CGRectGetMidY(a)),
                     CGPointMake(CGRectGetMidX(s), CGRectGetMidY(s))},
                    0.05);
    advance(0.1);
    // The "w" is left from the tap above; the slide added one letter, not two.
    EXPECT_EQ(field->text(), "ws");
}

TEST_F(KeyboardKeys, AKeyboardThatComesUpAgainStartsOnSmallLetters) {
    press({"123"});
    EXPECT_EQ(panel->keySet(), UIKeyboardPanelView::KeySet::Numbers);
    // Resigns with the digits still showing, so the letters seen after the next focus come from a
    // reset and not from the state left behind.
    ASSERT_TRUE(field->resignFirstResponder());
    advance(0.25);
    ASSERT_TRUE(field->becomeFirstResponder());
    advance(0.25);
    EXPECT_EQ(panel->keySet(), UIKeyboardPanelView::KeySet::Letters);
    press({"k"});
    EXPECT_EQ(field->text(), "k");
}

TEST_F(KeyboardKeys, EveryKeyLiesInsideThePanelWithoutOverlapOnEveryScreen) {
    for (const auto* screen :
         {&platform::Screen375x667, &platform::Screen375x812, &platform::Screen414x896}) {
        SCOPED_TRACE(std::string(screen->name));
        // A panel of its own, apart from the fixture's, sized from the preset so that the layout
        // is tried at each width and keyboard height.
        auto p =
            makeView<UIKeyboardPanelView>(CGRectMake(0, 0, screen->width, screen->keyboardHeight));
        for (auto set : {"ABC", "123", "#+="}) {
            SCOPED_TRACE(set);
            // The order of the list matters, since "#+=" is reached from the digits. A set whose
            // key is not on the panel is left as it is, which suits the first round, where the
            // letters already show.
            if (auto k = p->keyNamed(set)) p->press(*k);
            const auto keys = p->keys();
            EXPECT_GE(keys.size(), 30u);
            for (size_t i = 0; i < keys.size(); ++i) {
                EXPECT_TRUE(CGRectContainsRect(p->bounds(), keys[i].frame)) << keys[i].name;
                EXPECT_EQ(p->keyAt(CGPointMake(CGRectGetMidX(keys[i].frame),
                                               CGRectGetMidY(keys[i].frame)))
                              ->name,
                          keys[i].name);
                // Starting at i + 1 tests each pair of keys once and no key against itself.
                for (size_t j = i + 1; j < keys.size(); ++j)
                    EXPECT_FALSE(CGRectIntersectsRect(keys[i].frame, keys[j].frame))
                        << keys[i].name << " and " << keys[j].name;
            }
        }
    }
}

TEST_F(KeyboardKeys, PictureShowsLabelledKeys) {
    if (!pinnedFontsPresent()) GTEST_SKIP() << kFontsMissing;
    RenderOptions options;
    options.scale = 2;
    // Drawn before "123" is pressed, so the golden comparison at the end still sees the letters.
    // The digits picture is only written out, not compared.
    auto letters = Renderer::renderView(panel, options);
    EXPECT_TRUE(platform::render::writePNG(letters.get(), outputPath("keyboard-letters.png")));
    press({"123"});
    auto digits = Renderer::renderView(panel, options);
    EXPECT_TRUE(platform::render::writePNG(digits.get(), outputPath("keyboard-digits.png")));
    PC_EXPECT_GOLDEN(letters.get(), "uikit/keyboard-letters.png");
}
