// The simulated keyboard: what it announces, when, and with which frames,
// as the first responder comes and goes and swaps its input views.
#include "TextInputTestSupport.h"
#include "UIKit/UIScreen.h"

using namespace textinputtest;

namespace {

using Timeline = std::vector<std::string>;

// Each entry is a notification and the seconds at which it came, relative to the recorder and not
// to the start of the test: further down, recorders made after a full second still see their first
// entry at 0.
const Timeline kShow = {"WillChangeFrame@0", "WillShow@0", "DidChangeFrame@0.25", "DidShow@0.25"};
const Timeline kHide = {"WillChangeFrame@0", "WillHide@0", "DidChangeFrame@0.25", "DidHide@0.25"};

}  // namespace

class KeyboardNotifications : public TextInputTest {};

TEST_F(KeyboardNotifications, ShowSlidesUpFromBelowTheScreenAtThePresetHeight) {
    struct Case {
        const platform::ScreenPreset* screen;
        CGFloat height;
    };
    const Case cases[] = {
        {&platform::Screen375x667, 260},
        {&platform::Screen375x812, 336},
        {&platform::Screen414x736, 271},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.screen->name));
        // The screen is set before the responder takes focus, because the slide about to start
        // takes its width and height from it.
        platform::testing::setScreen(*c.screen);
        auto input = alloc<TypingResponder>();
        // The recorder has to exist before the focus call, since the first two notifications are
        // sent inside it.
        KeyboardRecorder rec;
        ASSERT_TRUE(input->becomeFirstResponder());
        // The Will… pair arrives during becomeFirstResponder, the Did… pair
        // only when the slide ends.
        EXPECT_EQ(rec.timeline(), Timeline({"WillChangeFrame@0", "WillShow@0"}));
        advance(0.2);
        EXPECT_EQ(rec.notes().size(), 2u) << "nothing more before the slide ends";
        // 0.2 + 0.05 reaches the slide's 0.25 exactly, so the second pair is due now and not
        // earlier.
        advance(0.05);
        EXPECT_EQ(rec.timeline(), kShow);

        // The keyboard starts with its top on the screen's bottom edge and rises by its own
        // height: on 375x667 it goes from y = 667 to 667 - 260 = 407.
        const CGFloat w = c.screen->width, h = c.screen->height;
        for (const KeyboardNote& n : rec.notes()) {
            SCOPED_TRACE(n.name);
            EXPECT_TRUE(sameRect(n.begin, CGRectMake(0, h, w, c.height))) << describe(n.begin);
            EXPECT_TRUE(sameRect(n.end, CGRectMake(0, h - c.height, w, c.height)))
                << describe(n.end);
            EXPECT_EQ(n.duration, 0.25);
            EXPECT_EQ(n.curve, 7);
        }
        auto& kb = platform::Keyboard::current();
        EXPECT_TRUE(kb.isVisible());
        EXPECT_TRUE(sameRect(kb.frame(), CGRectMake(0, h - c.height, w, c.height)));
        // Lets the hide run to its end, so the next screen starts with no keyboard up and its
        // begin frame lies below the screen.
        ASSERT_TRUE(input->resignFirstResponder());
        advance(0.25);
    }
}

TEST_F(KeyboardNotifications, ResignSlidesDownBelowTheScreen) {
    auto input = alloc<TypingResponder>();
    ASSERT_TRUE(input->becomeFirstResponder());
    // Longer than the 0.25 slide, so the show's closing pair is delivered before the recorder
    // starts and cannot mix with the hide's entries.
    advance(1);
    KeyboardRecorder rec;
    ASSERT_TRUE(input->resignFirstResponder());
    advance(0.25);
    EXPECT_EQ(rec.timeline(), kHide);
    for (const KeyboardNote& n : rec.notes()) {
        EXPECT_TRUE(sameRect(n.begin, CGRectMake(0, 407, 375, 260))) << describe(n.begin);
        // The end frame lies wholly below the screen.
        EXPECT_TRUE(sameRect(n.end, CGRectMake(0, 667, 375, 260))) << describe(n.end);
    }
    auto& kb = platform::Keyboard::current();
    EXPECT_FALSE(kb.isVisible());
    EXPECT_GE(kb.frame().origin.y, 667);
    EXPECT_TRUE(kb.window()->isHidden());
}

// Focus passing between responders: the keyboard stays up and says
// something only when its height changes; a responder without typing
// takes it down.
TEST_F(KeyboardNotifications, FocusMovesKeepTheKeyboardUpAndAnnounceOnlyNewHeights) {
    // One move of focus away from a standard keyboard of height 260. `endHeight` is the height
    // reported afterwards, which stays 260 even when the move hides the keyboard.
    struct Case {
        const char* name;
        CGFloat nextInputHeight;      // 0: standard keys
        CGFloat nextAccessoryHeight;  // 0: none
        bool plain;                   // the next responder takes no typing
        Timeline expected;
        CGFloat endHeight;
    };
    // An input view replaces the standard 260, while an accessory is added on top: 260 + 44 = 304.
    const Case cases[] = {
        {"to another text input", 0, 0, false, {}, 260},
        {"to an input with its own view", 249, 0, false, kShow, 249},
        {"to an input with an accessory bar", 0, 44, false, kShow, 304},
        {"to a responder without typing", 0, 0, true, kHide, 260},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto first = alloc<TypingResponder>();
        ASSERT_TRUE(first->becomeFirstResponder());
        advance(1);
        KeyboardRecorder rec;
        Ref<UIResponder> next;
        if (c.plain) {
            next = alloc<PlainResponder>();
        } else {
            auto typing = alloc<TypingResponder>();
            // Both views are set before focus moves, so the first announcement already carries the
            // new height.
            if (c.nextInputHeight > 0) typing->customInput = viewOfHeight(c.nextInputHeight);
            if (c.nextAccessoryHeight > 0) typing->accessory = viewOfHeight(c.nextAccessoryHeight);
            next = typing;
        }
        // Focus is taken straight from `first`, which is not asked to resign. That is what lets
        // the keyboard stay up instead of hiding and showing again.
        ASSERT_TRUE(next->becomeFirstResponder());
        advance(0.25);
        EXPECT_EQ(rec.timeline(), c.expected);
        // A move that keeps the height leaves no notes, so index 0 would be out of range; a move
        // to the plain responder slides off the screen and does not fit the frames checked here.
        if (!c.plain && !rec.notes().empty()) {
            EXPECT_TRUE(sameRect(rec.notes()[0].begin, CGRectMake(0, 407, 375, 260)))
                << "a resize starts from where the keyboard was: "
                << describe(rec.notes()[0].begin);
            EXPECT_TRUE(
                sameRect(rec.notes()[0].end, CGRectMake(0, 667 - c.endHeight, 375, c.endHeight)))
                << describe(rec.notes()[0].end);
        }
        EXPECT_EQ(platform::Keyboard::current().isVisible(), !c.plain);
        EXPECT_EQ(platform::Keyboard::current().frame().size.height, c.endHeight);
        // Returns to a hidden keyboard, so the next case again starts from the standard height and
        // records nothing of this one.
        ASSERT_TRUE(next->resignFirstResponder());
        advance(1);
    }
}

TEST_F(KeyboardNotifications, HeightIsTheInputViewsOrThePresetPlusTheAccessory) {
    struct Case {
        const char* name;
        CGFloat inputHeight;      // 0: standard keys
        CGFloat accessoryHeight;  // 0: none
        std::optional<CGFloat> preset;
        CGFloat expected;
    };
    // The preset counts only when there is no input view, and the accessory is added in both
    // cases: 216 + 50 = 266 and 215 + 40 = 255, but an input view of 200 stays 200. With `nullopt`
    // the screen's own 260 applies.
    const Case cases[] = {
        {"standard keys", 0, 0, std::nullopt, 260},
        {"standard keys with a bar", 0, 44, std::nullopt, 304},
        {"own view of a panel and the home strip", 215 + 34, 0, std::nullopt, 249},
        {"own view with a bar", 215, 40, std::nullopt, 255},
        {"configured preset", 0, 0, 216, 216},
        {"configured preset with a bar", 0, 50, 216, 266},
        {"own view ignores the preset", 200, 0, 216, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::Keyboard::current().setPresetHeight(c.preset);
        auto input = alloc<TypingResponder>();
        if (c.inputHeight > 0) input->customInput = viewOfHeight(c.inputHeight);
        if (c.accessoryHeight > 0) input->accessory = viewOfHeight(c.accessoryHeight);
        KeyboardRecorder rec;
        ASSERT_TRUE(input->becomeFirstResponder());
        // Guards the `back()` calls below, which need at least one note.
        ASSERT_FALSE(rec.notes().empty());
        EXPECT_TRUE(
            sameRect(rec.notes().back().end, CGRectMake(0, 667 - c.expected, 375, c.expected)))
            << describe(rec.notes().back().end);
        auto& kb = platform::Keyboard::current();
        // In rows without an input view this compares null with null: standard keys report no
        // input view.
        EXPECT_EQ(kb.inputView(), input->customInput);
        // The views are live in the keyboard's window: the bar on top, the
        // input view below it across the screen's width.
        if (input->customInput) {
            EXPECT_EQ(input->customInput->window(), kb.window());
            // The input view starts where the bar ends: with a bar of 40 and a view of 215 it runs
            // from y = 40 to 255, the full expected height.
            EXPECT_TRUE(sameRect(input->customInput->frame(),
                                 CGRectMake(0, c.accessoryHeight, 375, c.inputHeight)))
                << describe(input->customInput->frame());
        }
        if (input->accessory) {
            EXPECT_EQ(input->accessory->window(), kb.window());
        }
        ASSERT_TRUE(input->resignFirstResponder());
        // The views are checked after the hide slide has had time to finish, since they are on
        // screen until then.
        advance(1);
        // Hidden again, the keyboard hands the views back.
        if (input->customInput) {
            EXPECT_EQ(input->customInput->superview(), nullptr);
        }
        if (input->accessory) {
            EXPECT_EQ(input->accessory->superview(), nullptr);
        }
        EXPECT_EQ(kb.inputView(), nullptr);
    }
}

// The chat bar swaps its emoji panel in and out and reloads.
TEST_F(KeyboardNotifications, ReloadInputViewsAnnouncesTheSwappedView) {
    // All steps share this one responder, so each starts from the keyboard the previous step left.
    auto input = alloc<TypingResponder>();
    ASSERT_TRUE(input->becomeFirstResponder());
    advance(1);
    struct Step {
        const char* name;
        CGFloat inputHeight;  // 0: standard keys
        CGFloat endHeight;
    };
    const Step steps[] = {
        {"standard keys to a panel", 249, 249},
        {"a panel of the same height again", 249, 249},
        {"back to the standard keys", 0, 260},
    };
    CGFloat before = 260;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        // Builds a new view at each step, so the second one swaps in a different view of the same
        // 249. A reload announces that as well, unlike a move of focus between inputs of equal
        // height.
        input->customInput = s.inputHeight > 0 ? viewOfHeight(s.inputHeight) : nullptr;
        KeyboardRecorder rec;
        input->reloadInputViews();
        advance(0.25);
        EXPECT_EQ(rec.timeline(), kShow);
        ASSERT_FALSE(rec.notes().empty());
        // The begin frame still has the old height, which `before` carries from step to step: 260,
        // 249, 249.
        EXPECT_EQ(rec.notes()[0].begin.size.height, before);
        EXPECT_TRUE(
            sameRect(rec.notes()[0].end, CGRectMake(0, 667 - s.endHeight, 375, s.endHeight)));
        EXPECT_EQ(platform::Keyboard::current().inputView(), input->customInput);
        before = s.endHeight;
    }
    // Only the first responder's reload reaches the keyboard.
    auto other = alloc<TypingResponder>();
    // `other` does not become first responder, so even a view of a clearly different height must
    // leave the recorder empty.
    other->customInput = viewOfHeight(100);
    KeyboardRecorder rec;
    other->reloadInputViews();
    advance(1);
    EXPECT_TRUE(rec.notes().empty());
}

TEST_F(KeyboardNotifications, ResponderWithoutTypingOrInputViewShowsNothing) {
    struct Case {
        const char* name;
        bool typing;
        bool shows;
    };
    const Case cases[] = {
        {"plain responder", false, false},
        {"responder taking typing", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ref<UIResponder> r;
        if (c.typing)
            r = alloc<TypingResponder>();
        else
            r = alloc<PlainResponder>();
        KeyboardRecorder rec;
        ASSERT_TRUE(r->becomeFirstResponder());
        advance(1);
        EXPECT_EQ(platform::Keyboard::current().isVisible(), c.shows);
        // Notes and visibility have to agree: a responder without typing sends no notification at
        // all, not even a hide.
        EXPECT_EQ(rec.notes().empty(), !c.shows);
        ASSERT_TRUE(r->resignFirstResponder());
        advance(1);
    }
}

// A hide that starts before the show ended supersedes it: observers never
// hear that a keyboard which is going away has finished showing.
TEST_F(KeyboardNotifications, HideDuringTheSlideDropsTheShowsEnd) {
    auto input = alloc<TypingResponder>();
    KeyboardRecorder rec;
    ASSERT_TRUE(input->becomeFirstResponder());
    advance(0.1);
    ASSERT_TRUE(input->resignFirstResponder());
    // Runs past 0.25, when the dropped show would have ended, so a leftover closing pair would
    // turn up in the timeline.
    advance(1);
    // The hide starts at 0.1 and takes its full 0.25, ending at 0.35, although the show had run
    // for only part of its slide.
    EXPECT_EQ(rec.timeline(), Timeline({"WillChangeFrame@0", "WillShow@0", "WillChangeFrame@0.1",
                                        "WillHide@0.1", "DidChangeFrame@0.35", "DidHide@0.35"}));
}
