// What a button shows in each state: the per-state values with their
// fallbacks, the parts following the state at once, the system button's
// tint and fading, and the custom button's image adjustments.
#include <map>
#include <thread>

#include "ButtonTestSupport.h"
#include "Core/NSAssertionHandler.h"
#include "Testing/Harness.h"
#include "UIKit/Image/UIImageEffects.h"

using namespace buttontest;
using rendertest::kBlue;
using rendertest::kGreen;
using rendertest::kRed;

namespace {

// The states are bits, so a combined state is the sum of its parts: HS is 1 + 4 = 5 and DS is 2 +
// 4 = 6.
const auto HS = H | S;
const auto DS = D | S;

// Gives a state a short name by its bits, used both as the title stored for that state and in
// trace messages. Only the six listed states have names; at() throws for another combination, such
// as highlighted and disabled together (3).
std::string nameOf(UIControlState s) {
    static const std::map<uint64_t, std::string> names{{0, "N"}, {1, "H"},  {2, "D"},
                                                       {4, "S"}, {5, "HS"}, {6, "DS"}};
    return names.at(static_cast<uint64_t>(s));
}

// Gives each state a colour of its own by putting its bits in the red channel: N is 0, H is 1/8
// and HS is 5/8. Eighths are exact in binary floating point, so these colours can be compared with
// ==.
UIColor colourOf(UIControlState s) {
    return UIColor(static_cast<CGFloat>(static_cast<uint64_t>(s)) / 8, 0.5, 0.25, 1);
}

// One lookup: the states given a value, the state asked for, and the state whose value should come
// back.
struct Fallback {
    std::vector<UIControlState> set;
    UIControlState asked;
    // The state whose value answers; empty: none does.
    std::optional<UIControlState> answer;
};

// The rows pin down the order of the search: the exact state first, then for a combination its
// selected part, then normal. DS uses the disabled value only when there is no selected one.
// Normal itself borrows from nobody, and a plain state such as H never borrows from S.
const Fallback kFallbacks[] = {
    {{N}, N, N},
    {{N}, H, N},
    {{N, H}, H, H},
    {{N, S}, S, S},
    {{N, S}, HS, S},          // pressing a selected button keeps it looking selected
    {{N, H, S}, HS, S},       // … rather than merely pressed
    {{N, H, S, HS}, HS, HS},  // unless that combination has its own value
    {{N}, D, N},
    {{N, D}, D, D},
    {{N, D}, DS, D},
    {{N, S, D}, DS, S},
    {{N, S, D, DS}, DS, DS},
    {{H, S, D}, N, std::nullopt},
    {{}, H, std::nullopt},
    {{S}, H, std::nullopt},
};

// The fixture is built afresh for each test, so the harness lives exactly as long as one test
// body.
class ButtonState : public ::testing::Test {
  protected:
    platform::testing::Harness harness;
};

}  // namespace

// Runs the one table over titles, attributed titles, title colours, images and background images,
// so a kind of value whose lookup differs from the others fails on the row that shows it.
TEST_F(ButtonState, EveryKindOfValueFallsBackTheSameWay) {
    for (const Fallback& c : kFallbacks) {
        std::string name = "set";
        for (auto s : c.set) name += " " + nameOf(s);
        name += ", asked " + nameOf(c.asked);
        SCOPED_TRACE(name);

        // A new button for each row, since values left from an earlier row would answer in place
        // of a fallback.
        auto b = makeButton(UIButtonType::Custom, CGRectMake(0, 0, 100, 40));
        std::map<uint64_t, UIImageRef> images, backgrounds;
        for (auto s : c.set) {
            // The title is the name of the state it was set for, so the text that comes back tells
            // which state answered.
            b->setTitle(nameOf(s), s);
            b->setAttributedTitle(NSAttributedString("a" + nameOf(s)), s);
            b->setTitleColor(colourOf(s), s);
            // The images of all states look alike, so the map keeps each one by its state bits for
            // the checks to compare with the one returned.
            images[static_cast<uint64_t>(s)] = solid(2, 2, kRed);
            backgrounds[static_cast<uint64_t>(s)] = solid(2, 2, kBlue);
            b->setImage(images[static_cast<uint64_t>(s)], s);
            b->setBackgroundImage(backgrounds[static_cast<uint64_t>(s)], s);
        }
        // With no state to answer, the optional kinds give nullopt and the images null; only the
        // colour still has a default.
        if (!c.answer) {
            EXPECT_EQ(b->titleForState(c.asked), std::nullopt);
            EXPECT_EQ(b->attributedTitleForState(c.asked), std::nullopt);
            EXPECT_EQ(b->imageForState(c.asked), nullptr);
            EXPECT_EQ(b->backgroundImageForState(c.asked), nullptr);
            // A custom button's titles are white until coloured.
            EXPECT_EQ(b->titleColorForState(c.asked), UIColor(1, 1, 1, 1));
            continue;
        }
        const auto key = static_cast<uint64_t>(*c.answer);
        EXPECT_EQ(b->titleForState(c.asked), nameOf(*c.answer));
        // The optional must hold a value before the next line dereferences it. A failed ASSERT
        // leaves the whole test, so later rows do not run.
        ASSERT_TRUE(b->attributedTitleForState(c.asked));
        EXPECT_EQ(b->attributedTitleForState(c.asked)->string(), "a" + nameOf(*c.answer));
        EXPECT_EQ(b->titleColorForState(c.asked), colourOf(*c.answer));
        EXPECT_EQ(b->imageForState(c.asked), images[key]);
        EXPECT_EQ(b->backgroundImageForState(c.asked), backgrounds[key]);
    }
}

// Clearing a state's value brings the fallback back rather than leaving the state blank: the
// pressed title becomes "normal" again. The image has no normal value to fall back on, so it ends
// as null.
TEST_F(ButtonState, NilRemovesAStatesOwnValue) {
    auto b = makeButton(UIButtonType::Custom, CGRectMake(0, 0, 100, 40));
    b->setTitle("normal", N);
    b->setTitle("pressed", H);
    b->setImage(solid(2, 2, kRed), H);
    b->setTitle(std::nullopt, H);
    b->setImage(nullptr, H);
    EXPECT_EQ(b->titleForState(H), "normal");
    EXPECT_EQ(b->imageForState(H), nullptr);
}

// The parts show the present state's values as soon as the state changes,
// without a layout pass.
TEST_F(ButtonState, PartsFollowTheStateAtOnce) {
    auto b = makeButton(UIButtonType::Custom, CGRectMake(0, 0, 200, 40));
    std::map<uint64_t, UIImageRef> images;
    // Each of the six states gets its own title, colour and image, so no step below can pass by
    // way of a fallback. An image of its own also keeps the pressed and disabled looks from being
    // adjusted, which lets the image view be compared with the image given.
    for (auto s : {N, H, S, D, HS, DS}) {
        b->setTitle(nameOf(s), s);
        b->setTitleColor(colourOf(s), s);
        images[static_cast<uint64_t>(s)] = solid(4, 4, kGreen);
        b->setImage(images[static_cast<uint64_t>(s)], s);
    }
    struct Step {
        const char* name;
        std::function<void()> act;
        UIControlState expected;
    };
    // The steps build on each other, each changing one flag of the same button, so their order
    // matters. The state bits run 0, 1, 5, 4, 6, 2 and back to 0, which visits all six states.
    const Step steps[] = {
        {"fresh", [] {}, N},
        {"pressed", [&] { b->setHighlighted(true); }, H},
        {"selected while pressed", [&] { b->setSelected(true); }, HS},
        {"released", [&] { b->setHighlighted(false); }, S},
        {"disabled", [&] { b->setEnabled(false); }, DS},
        {"deselected", [&] { b->setSelected(false); }, D},
        {"enabled", [&] { b->setEnabled(true); }, N},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        EXPECT_EQ(b->state(), step.expected);
        EXPECT_EQ(b->currentTitle(), nameOf(step.expected));
        // Read straight after the setter, with no layout asked for in between; the label must
        // already hold the new text.
        EXPECT_EQ(b->titleLabel()->text(), nameOf(step.expected));
        EXPECT_EQ(b->titleLabel()->textColor(), colourOf(step.expected));
        EXPECT_EQ(b->currentTitleColor(), colourOf(step.expected));
        EXPECT_EQ(b->imageView()->image(), images[static_cast<uint64_t>(step.expected)]);
        EXPECT_EQ(b->currentImage(), images[static_cast<uint64_t>(step.expected)]);
        // The title keeps its place beside the image in every state.
        EXPECT_GT(b->titleLabel()->frame().size.width, 0);
        // The image is 4 pixels wide at scale 1, so its view is 4 points wide.
        EXPECT_EQ(b->imageView()->frame().size.width, 4);
    }
}

// The attributed title is set for selected only, so selecting the button switches the label from
// one kind to the other. The plain title is not replaced: currentTitle still falls back to the
// normal "plain" while the label shows "rich".
TEST_F(ButtonState, AttributedTitleWinsOverThePlainOne) {
    auto b = makeButton(UIButtonType::Custom, CGRectMake(0, 0, 200, 40));
    b->setTitle("plain", N);
    b->setAttributedTitle(NSAttributedString("rich"), S);
    EXPECT_EQ(b->titleLabel()->text(), "plain");
    b->setSelected(true);
    EXPECT_EQ(b->titleLabel()->text(), "rich");
    EXPECT_EQ(b->currentTitle(), "plain");
    ASSERT_TRUE(b->currentAttributedTitle());
    EXPECT_EQ(b->currentAttributedTitle()->string(), "rich");
}

// A system button's titles are its tint (inherited), a fifth as strong
// while pressed and grey while disabled, unless those states have colours
// of their own.
TEST_F(ButtonState, SystemButtonTitleColoursFollowTheTint) {
    const UIColor blue(0, 122.0 / 255.0, 1, 1);
    const UIColor grey(142.0 / 255.0, 142.0 / 255.0, 147.0 / 255.0, 1);
    const UIColor red = UIColor::redColor();
    const UIColor green = UIColor::greenColor();
    struct Case {
        const char* name;
        // Empty leaves the superview without a tint of its own, so the button ends up with the
        // system blue.
        std::optional<UIColor> superviewTint;
        // Title colours to set, keyed by state bits: 0 normal, 1 highlighted, 2 disabled, 4
        // selected.
        std::map<uint64_t, UIColor> colours;
        UIControlState state;
        UIColor expected;
    };
    // Fading applies to a colour the pressed state borrowed, not to one set for it. In the last
    // row state 5 has no colour of its own, so it takes green from selected (4) and shows it at
    // alpha 0.2, whereas green set for 1 shows in full. Disabled differs: without its own colour
    // it turns grey and ignores the normal one.
    const Case cases[] = {
        {"system blue by default", std::nullopt, {}, N, blue},
        {"pressed fades to a fifth", std::nullopt, {}, H, blue.colorWithAlphaComponent(0.2)},
        {"inherits the superview's tint", red, {}, N, red},
        {"pressed fades the inherited tint", red, {}, H, red.colorWithAlphaComponent(0.2)},
        {"disabled is grey", red, {}, D, grey},
        {"disabled is grey even with a normal colour", std::nullopt, {{0, green}}, D, grey},
        {"a disabled colour wins over grey", std::nullopt, {{2, green}}, D, green},
        {"a normal colour replaces the tint", red, {{0, green}}, N, green},
        {"and fades while pressed", red, {{0, green}}, H, green.colorWithAlphaComponent(0.2)},
        {"a pressed colour is used as it is", std::nullopt, {{1, green}}, H, green},
        {"selected and pressed fades the selected colour",
         std::nullopt,
         {{4, green}},
         HS,
         green.colorWithAlphaComponent(0.2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto parent = alloc<UIView>();
        parent->initWithFrame(CGRectMake(0, 0, 200, 100));
        auto b = makeButton(UIButtonType::System, CGRectMake(0, 0, 100, 40));
        b->setTitle("OK", N);
        parent->addSubview(b);
        // The tint is set after the button has joined the parent, so it has to reach the button by
        // inheritance.
        parent->setTintColor(c.superviewTint);
        for (const auto& [state, colour] : c.colours)
            b->setTitleColor(colour, static_cast<UIControlState>(state));
        const auto bits = static_cast<uint64_t>(c.state);
        // Bit 2 means disabled, so it is negated for setEnabled; the other two bits pass as they
        // are. State 5 gives enabled, selected and highlighted.
        b->setEnabled(!(bits & 2));
        b->setSelected(bits & 4);
        b->setHighlighted(bits & 1);
        // Confirms that the three setters produced the state the row names before its colours are
        // judged.
        ASSERT_EQ(b->state(), c.state);
        EXPECT_EQ(b->currentTitleColor(), c.expected);
        EXPECT_EQ(b->titleLabel()->textColor(), c.expected);
    }
}

// A tint set after the button is shown recolours its title at once.
TEST_F(ButtonState, SystemButtonHearsATintChange) {
    auto parent = alloc<UIView>();
    parent->initWithFrame(CGRectMake(0, 0, 200, 100));
    auto b = makeButton(UIButtonType::System, CGRectMake(0, 0, 100, 40));
    b->setTitle("OK", N);
    parent->addSubview(b);
    parent->setTintColor(UIColor::redColor());
    EXPECT_EQ(b->titleLabel()->textColor(), UIColor::redColor());
    parent->setTintColor(std::nullopt);
    EXPECT_EQ(b->titleLabel()->textColor(), UIColor(0, 122.0 / 255.0, 1, 1));
}

// Without an image of its own for the state, a custom button darkens its
// pressed image and fades its disabled one, unless told not to; a system
// button fades both. A system button's images take its tint unless they
// keep their own colours; that tint fades and greys the same way.
TEST_F(ButtonState, ImagesAreAdjustedForStatesWithoutTheirOwn) {
    struct Case {
        const char* name;
        UIButtonType type;
        UIImageRenderingMode mode;
        UIControlState state;
        // Whether the row's state gets a green image of its own beside the red normal one.
        bool ownImage;
        bool adjustsHighlighted, adjustsDisabled;
        RGBA expected;
    };
    const auto custom = UIButtonType::Custom, system = UIButtonType::System;
    const auto automatic = UIImageRenderingMode::Automatic;
    const auto original = UIImageRenderingMode::AlwaysOriginal;
    const auto tmpl = UIImageRenderingMode::AlwaysTemplate;
    const RGBA red = kRed;
    // Darkening keeps two thirds of each channel and leaves alpha alone: 255 becomes 170, and the
    // 122 in the blue below becomes 81.
    const RGBA darkRed{170, 0, 0, 255};
    // Fading changes alpha only: half of 255 rounds to 128, and a fifth is 51.
    const RGBA halfRed{255, 0, 0, 128};
    const RGBA fifthRed{255, 0, 0, 51};
    const RGBA blue{0, 122, 255, 255};
    const RGBA darkBlue{0, 81, 170, 255};
    const RGBA halfBlue{0, 122, 255, 128};
    const RGBA fifthBlue{0, 122, 255, 51};
    const RGBA grey{142, 142, 147, 255};
    // The adjustment works on the image after tinting, so a pressed custom template is blue first
    // and dark blue then. A disabled system image drawn in the tint is opaque grey with no half
    // fade on top; only one that keeps its original colours is half faded.
    const Case cases[] = {
        {"normal is as given", custom, automatic, N, false, true, true, red},
        {"pressed is darkened by a third", custom, automatic, H, false, true, true, darkRed},
        {"pressed with its own image", custom, automatic, H, true, true, true, kGreen},
        {"pressed, not adjusting", custom, automatic, H, false, false, true, red},
        {"disabled is half faded", custom, automatic, D, false, true, true, halfRed},
        {"disabled with its own image", custom, automatic, D, true, true, true, kGreen},
        {"disabled, not adjusting", custom, automatic, D, false, true, false, red},
        {"selected is as given", custom, automatic, S, false, true, true, red},
        {"a custom template is tinted", custom, tmpl, N, false, true, true, blue},
        {"and darkened when pressed", custom, tmpl, H, false, true, true, darkBlue},
        {"and faded when disabled", custom, tmpl, D, false, true, true, halfBlue},
        {"system images take the tint", system, automatic, N, false, true, true, blue},
        {"system pressed fades the tint", system, automatic, H, false, true, true, fifthBlue},
        {"system disabled is grey", system, automatic, D, false, true, true, grey},
        {"system original keeps its colours", system, original, N, false, true, true, red},
        {"system original pressed fades", system, original, H, false, true, true, fifthRed},
        {"system original disabled half fades", system, original, D, false, true, true, halfRed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto b = makeButton(c.type, CGRectMake(0, 0, 100, 40));
        // Only normal gets the red image, so the other states reach it by fallback, which is what
        // makes them subject to adjustment.
        b->setImage(solid(4, 4, kRed)->imageWithRenderingMode(c.mode), N);
        if (c.ownImage) b->setImage(solid(4, 4, kGreen), c.state);
        b->setAdjustsImageWhenHighlighted(c.adjustsHighlighted);
        b->setAdjustsImageWhenDisabled(c.adjustsDisabled);
        const auto bits = static_cast<uint64_t>(c.state);
        b->setEnabled(!(bits & 2));
        b->setSelected(bits & 4);
        b->setHighlighted(bits & 1);
        // What is drawn: the image view's layer contents.
        const CGImageRef& shown = b->imageView()->layer()->contents();
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->width(), 4u);
        // The stored pixels are premultiplied by alpha, so they are turned back to plain colour
        // before being compared with the table.
        const RGBA p = rendertest::unpremultiply(shown->argb32().at(0));
        // The tolerance covers rounding at low alpha: a green of 122 at alpha 51 is stored as 24,
        // which comes back as 120.
        EXPECT_TRUE(rendertest::near(p, c.expected, 2)) << p;
        // The image asked for is the one given, whatever is shown.
        EXPECT_EQ(b->currentImage(), b->imageForState(c.state));
    }
}

// Calls four setters from another thread, then checks that each left the button as it was and that
// a failure was recorded.
TEST_F(ButtonState, MutatorsOffTheMainThreadAreDropped) {
    auto b = makeButton(UIButtonType::Custom, CGRectMake(0, 0, 100, 40));
    b->setTitle("kept", N);
    std::thread([&] {
        b->setTitle("lost", N);
        b->setImage(solid(2, 2, kRed), N);
        b->setHighlighted(true);
        b->setContentEdgeInsets(UIEdgeInsets{1, 1, 1, 1});
    }).join();
    EXPECT_FALSE(NSAssertionHandler::current().recordedFailures().empty());
    // The recorded failures were provoked on purpose, so they are emptied here rather than left
    // behind by the test.
    NSAssertionHandler::current().clearRecorded();
    EXPECT_EQ(b->currentTitle(), "kept");
    EXPECT_EQ(b->currentImage(), nullptr);
    EXPECT_FALSE(b->isHighlighted());
    EXPECT_EQ(b->contentEdgeInsets(), UIEdgeInsetsZero);
}
