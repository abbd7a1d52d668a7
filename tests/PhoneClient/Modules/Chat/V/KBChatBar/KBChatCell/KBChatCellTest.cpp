// The message cells: the content view's pinning and the bubble by type, the
// nickname rule, the nickname line, following only the shown message, the
// resend tap, selection, and a picture of a stretched bubble.
#include "PhoneClient/Modules/Chat/V/KBChatBar/KBChatCell/KBChatCell.h"

#include "ChatCellTestSupport.h"
#include "Foundation/NSAttributedString.h"
#include "PhoneClient/Modules/Chat/V/KBChatBar/KBChatCell/KBChatReuseMessageView.h"
#include "UIKit/NSLayoutConstraint.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "ui/Category/UIColorHex.h"

namespace celltest {
namespace {

using rendertest::RGBA;

// Loads message cells from their nibs, configures them with made-up messages, and checks what the
// message's type, owner and state turn into on screen. Configuring a cell places a content view in
// its content area, sets the constraints around it, shows or hides the bubble and starts following
// the message's state. The reuse identifier is set before the message, as it decides whether there
// is a nickname line. Tests that need frames or taps put the cell in the window; the others read
// constraints and flags from a cell that was never laid out. Several reuse one cell on purpose, to
// catch leftovers.
class KBChatCellTest : public CellTest {};

// Insets read back from the four pinning constraints (right, left, top,
// bottom).
struct Insets {
    CGFloat left, right, top, bottom;
    // Lets the checks compare all four sides at once, and exactly.
    bool operator==(const Insets&) const = default;
};
Insets insetsOf(const KBChatCell& cell) {
    const auto& cs = cell.messageViewConstraints();
    // No expected row contains -1, so a cell with another number of constraints fails the
    // comparison instead of being read past its end.
    if (cs.size() != 4) return {-1, -1, -1, -1};
    // The right and bottom constants are negative when the content is inset, so they are negated:
    // -12 on the right reads as 12.
    return {cs[1]->constant(), -cs[0]->constant(), cs[2]->constant(), -cs[3]->constant()};
}

TEST_F(KBChatCellTest, PinningAndBubbleByType) {
    struct Case {
        uint64_t type;
        bool bubble;
        Insets own, other;
    };
    // Type 1234 stands for an unknown type: it gets a bubble and the same insets as 103. The types
    // without a bubble have their content flush on all sides.
    const Case cases[] = {
        {100, true, {16, 12, 6, 16}, {16, 16, 6, 16}}, {103, true, {16, 12, 0, 0}, {16, 16, 0, 0}},
        {1234, true, {16, 12, 0, 0}, {16, 16, 0, 0}},  {101, false, {0, 0, 0, 0}, {0, 0, 0, 0}},
        {102, false, {0, 0, 0, 0}, {0, 0, 0, 0}},      {104, false, {0, 0, 0, 0}, {0, 0, 0, 0}},
        {105, false, {0, 0, 0, 0}, {0, 0, 0, 0}},      {106, false, {0, 0, 0, 0}, {0, 0, 0, 0}},
        {108, false, {0, 0, 0, 0}, {0, 0, 0, 0}},      {109, false, {0, 0, 0, 0}, {0, 0, 0, 0}},
        {110, false, {0, 0, 0, 0}, {0, 0, 0, 0}},
    };
    // The same two cells go through all the rows, so a bubble or inset left over from the previous
    // type would show up, as when 101 follows 1234.
    auto own = fromNib<KBChatOwnCell>("KBChatOwnCell");
    auto other = fromNib<KBChatOtherCell>("KBChatOtherCell");
    ASSERT_TRUE(own && other);
    own->setReuseIdentifier(kQELChatOwnSingleCellIdentifier);
    other->setReuseIdentifier(kQELChatOtherGroupCellIdentifier);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        // Both cells get this one message, owned by self, so the differing right insets, 12 and
        // 16, come from the kind of cell and not from the owner.
        auto m = message(c.type, KBChatMessageOwnerSelf);
        m->content = "hi";
        own->configCellWithMessage(m);
        EXPECT_EQ(!own->backgroundImageView->isHidden(), c.bubble);
        EXPECT_EQ(insetsOf(*own), c.own);
        other->configCellWithMessage(m);
        EXPECT_EQ(!other->backgroundImageView->isHidden(), c.bubble);
        EXPECT_EQ(insetsOf(*other), c.other);
        // The content area carries the content view's size.
        const CGSize size = other->messageView->contentSize();
        EXPECT_EQ(other->messageContentViewWConstraint->constant(), size.width);
        EXPECT_EQ(other->messageContentViewHConstraint->constant(), size.height);
        // The old content view is gone; one is shown.
        EXPECT_EQ(other->messageContentView->subviews().size(), 1u);
    }
}

TEST_F(KBChatCellTest, ContentViewFlushWithTheAreaAndBubbleEnclosingIt) {
    auto image = message(102, KBChatMessageOwnerOther);
    // The picture's size, 100 x 50, is taken over unchanged, and without insets the content view
    // has to fill the area exactly.
    image->width = 100;
    image->height = 50;
    auto cell =
        shownCell<KBChatOtherCell>("KBChatOtherCell", kQELChatOtherSingleCellIdentifier, image);
    ASSERT_TRUE(cell);
    EXPECT_TRUE(CGRectEqualToRect(cell->messageContentView->bounds(), CGRectMake(0, 0, 100, 50)));
    EXPECT_TRUE(CGRectEqualToRect(cell->messageView->frame(), CGRectMake(0, 0, 100, 50)));

    auto voice = message(103, KBChatMessageOwnerSelf);
    voice->voiceLength = 4;
    auto own = shownCell<KBChatOwnCell>("KBChatOwnCell", kQELChatOwnSingleCellIdentifier, voice);
    ASSERT_TRUE(own);
    EXPECT_TRUE(CGRectEqualToRect(own->messageContentView->bounds(), CGRectMake(0, 0, 100, 50)));
    // The area is 100 wide, and the own voice insets take 16 on the left and 12 on the right,
    // which leaves 72 starting at 16. Top and bottom are 0, so the full height stays.
    EXPECT_TRUE(CGRectEqualToRect(own->messageView->frame(), CGRectMake(16, 0, 72, 50)));
    EXPECT_TRUE(
        CGRectEqualToRect(own->backgroundImageView->frame(), own->messageContentView->frame()));
    // Own rows sit at the right edge, others' at the left.
    EXPECT_GT(own->messageContentView->frame().origin.x, 375 / 2.0);
    EXPECT_LT(cell->messageContentView->frame().origin.x, 375 / 2.0);
}

TEST_F(KBChatCellTest, NicknameLineOnlyForOthersInGroups) {
    struct Case {
        const char* nib;
        const char* identifier;
        bool shown;
    };
    const Case cases[] = {
        {"KBChatOtherCell", kQELChatOtherGroupCellIdentifier, true},
        {"KBChatOtherCell", kQELChatOtherSingleCellIdentifier, false},
        {"KBChatOwnCell", kQELChatOwnSingleCellIdentifier, false},
        // The own cell never shows one, whatever its identifier says.
        {"KBChatOwnCell", "GROUP-own", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.identifier);
        auto cell = fromNib<KBChatCell>(c.nib);
        ASSERT_TRUE(cell);
        // No message is configured here: setting the identifier alone has to decide about the
        // line.
        cell->setReuseIdentifier(c.identifier);
        EXPECT_EQ(!cell->nickNameLabel->isHidden(), c.shown);
        // Hiding the label would still leave its room, so the height constraint must drop to 0 as
        // well.
        EXPECT_EQ(cell->nicknameHConstraint->constant(), c.shown ? 20 : 0);
    }
}

TEST_F(KBChatCellTest, NicknameLineAndInitials) {
    struct Case {
        const char* role;
        const char* nickname;
        const char* line;
        const char* initials;
    };
    // Initials are the first two characters, not bytes: a four-character Chinese name gives two
    // whole characters, and a name of one letter gives just that letter. The role's prefix never
    // enters them.
    const Case cases[] = {
        {"1", "Alice", "群主 Alice", "Al"},
        {"2", "鲍勃", "管理员 鲍勃", "鲍勃"},
        {"3", "Carol", "Carol", "Ca"},
        {"", "D", "D", "D"},
        {"", "", "", ""},
        {"3", "四个字符", "四个字符", "四个"},
    };
    // One cell serves all the rows, so "Carol" after an administrator also shows that the earlier
    // prefix is gone.
    auto cell = fromNib<KBChatOtherCell>("KBChatOtherCell");
    ASSERT_TRUE(cell);
    cell->setReuseIdentifier(kQELChatOtherGroupCellIdentifier);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        auto m = message(100, KBChatMessageOwnerOther);
        m->role = c.role;
        m->nickname = c.nickname;
        cell->configCellWithMessage(m);
        auto line = cell->nickNameLabel->attributedText();
        // The label may have no attributed text at all, which counts as an empty line here.
        EXPECT_EQ(line ? line->string() : std::string(), c.line);
        EXPECT_EQ(cell->nameImageLabel->text(), c.initials);
    }
    // The badge's look.
    const auto badge = KBChatOtherCell::cofigmanager();
    // The cast throws if there is no colour at index 0, so a missing badge background fails the
    // test too.
    EXPECT_EQ(std::any_cast<UIColor>(badge.attributeAtIndex(NSBackgroundColorAttributeName, 0)),
              ColorWithHexString("#FC7F85"));
    const auto admin = KBChatOtherCell::cofigadministrator();
    EXPECT_EQ(std::any_cast<UIColor>(admin.attributeAtIndex(NSBackgroundColorAttributeName, 0)),
              ColorWithHexString("#7DA7FD"));
}

TEST_F(KBChatCellTest, FollowsOnlyTheShownMessage) {
    auto cell = fromNib<KBChatOwnCell>("KBChatOwnCell");
    ASSERT_TRUE(cell);
    cell->setReuseIdentifier(kQELChatOwnSingleCellIdentifier);
    auto first = message(100, KBChatMessageOwnerSelf, KBChatMessageStateSending);
    cell->configCellWithMessage(first);
    // Gives the state time to reach the view before it is read. Sending shows as 10, failed as 21,
    // done as 20.
    settle(0.1);
    EXPECT_EQ(cell->messageStateView->messageState(), 10u);
    first->setState(KBChatMessageStateFailed);
    settle(0.1);
    EXPECT_EQ(cell->messageStateView->messageState(), 21u);

    // Reused for another message while the first is still on its way.
    auto second = message(100, KBChatMessageOwnerSelf, KBChatMessageStateDone);
    // Put back to sending so that the step to failed, after the cell has been reused, is a real
    // change that a leftover observer would pass on.
    first->setState(KBChatMessageStateSending);
    cell->configCellWithMessage(second);
    first->setState(KBChatMessageStateFailed);
    settle(0.1);
    // Had the cell still followed the first message, this would be 21.
    EXPECT_EQ(cell->messageStateView->messageState(), 20u);
    EXPECT_TRUE(cell->messageStateView->isHidden());
    // The other half of the rule: letting go of the old message must not stop the cell from
    // following the new one.
    second->setState(KBChatMessageStateSending);
    settle(0.1);
    EXPECT_EQ(cell->messageStateView->messageState(), 10u);
}

TEST_F(KBChatCellTest, TheFailedMarkAsksTheDelegateToResend) {
    auto m = message(100, KBChatMessageOwnerSelf, KBChatMessageStateFailed);
    m->content = "lost";
    auto cell = shownCell<KBChatOwnCell>("KBChatOwnCell", kQELChatOwnSingleCellIdentifier, m);
    ASSERT_TRUE(cell);
    // The mark has to be visible, or the taps below could not reach it.
    ASSERT_FALSE(cell->messageStateView->isHidden());
    // Without a delegate nothing happens.
    EXPECT_TRUE(automation::tap(cell->messageStateView));
    settle(0.5);
    auto delegate = alloc<RecordingCellDelegate>();
    // The cell holds its delegate weakly, so the local reference has to live until the taps are
    // done.
    cell->delegate = Weak<KBChatCellDelegate>(delegate);
    EXPECT_TRUE(automation::tap(cell->messageStateView));
    settle(0.5);
    // Exactly one: the tap made before there was a delegate must not be delivered late.
    ASSERT_EQ(delegate->resends.size(), 1u);
    EXPECT_EQ(delegate->resends[0], cell);
}

TEST_F(KBChatCellTest, SelectionHighlightsTheBubbleOnly) {
    auto cell = fromNib<KBChatOtherCell>("KBChatOtherCell");
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->backgroundImageView->highlightedImage()->name(),
              "message_receiver_background_highlight");
    // Not animated, so the highlight can be read at once without letting time pass.
    cell->setSelected(true, false);
    EXPECT_TRUE(cell->backgroundImageView->isHighlighted());
    // With no selection style the table draws no background of its own, and the bubble alone shows
    // the selection.
    EXPECT_EQ(cell->selectionStyle(), UITableViewCellSelectionStyle::None);
    cell->setSelected(false, false);
    EXPECT_FALSE(cell->backgroundImageView->isHighlighted());
}

TEST_F(KBChatCellTest, BubblesStretchWithTheirCapInsets) {
    struct Case {
        const char* nib;
        UIEdgeInsets caps;
    };
    // The order is top, left, bottom, right. For the own bubble's 52 x 48 picture this leaves a
    // middle of 52 - 16 - 30 = 6 by 48 - 30 - 16 = 2 points to stretch.
    const Case cases[] = {{"KBChatOwnCell", UIEdgeInsetsMake(30, 16, 16, 30)},
                          {"KBChatOtherCell", UIEdgeInsetsMake(30, 16, 16, 24)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nib);
        auto cell = fromNib<KBChatCell>(c.nib);
        ASSERT_TRUE(cell);
        auto image = cell->backgroundImageView->image();
        ASSERT_TRUE(image);
        EXPECT_TRUE(UIEdgeInsetsEqualToEdgeInsets(image->capInsets(), c.caps));
        EXPECT_EQ(image->resizingMode(), UIImageResizingMode::Stretch);
        // The width before any message is configured, 0.7 of the 375-point screen.
        EXPECT_EQ(cell->messageContentViewWConstraint->constant(), 262.5);
    }
}

// A voice bubble 100 x 50 drawn from a 52 x 48 picture: the corners keep
// their shape (the clear corner outside the rounding), the middle is the
// bubble's colour, and the tail side stays on the row's side.
TEST_F(KBChatCellTest, StretchedBubblePixels) {
    // The second bubble's width depends on how its text is measured, so without the expected fonts
    // the pixel positions would mean nothing.
    if (!rendertest::pinnedFontsPresent()) GTEST_SKIP() << rendertest::kFontsMissing;
    window->setBackgroundColor(UIColor::whiteColor());
    auto voice = message(103, KBChatMessageOwnerSelf);
    voice->voiceLength = 12;
    auto cell = shownCell<KBChatOwnCell>("KBChatOwnCell", kQELChatOwnSingleCellIdentifier, voice);
    ASSERT_TRUE(cell);
    cell->layoutIfNeeded();
    const std::string path = rendertest::outputPath("chat-bubble-own-voice.png");
    ASSERT_TRUE(cell->backgroundImageView->snapshotPNG(path));
    // Renders the bubble's layer alone: with the window behind it, the clear corners would come
    // out white instead of transparent.
    auto rendered = rendertest::render(cell->backgroundImageView->layer());
    ASSERT_TRUE(rendered);
    const RGBA middle = rendertest::pixel(rendered.get(), 40, 25);
    // A tolerance of 8 per channel leaves room for small differences in blending and scaling.
    EXPECT_TRUE(rendertest::near(middle, RGBA{0xA0, 0xE7, 0x5A, 255}, 8)) << middle;
    EXPECT_EQ(rendertest::pixel(rendered.get(), 0, 0).a, 0) << "rounded corner";
    // One pixel per point, so the coordinates in these checks can be read as points.
    EXPECT_EQ(cairo_image_surface_get_width(rendered.get()), 100);
    EXPECT_EQ(cairo_image_surface_get_height(rendered.get()), 50);

    // A wide receiver bubble: its tail stays 6 points wide at the left, and
    // the body starts right after it, not stretched with the bubble.
    auto text = message(100, KBChatMessageOwnerOther);
    text->content = "a text long enough to stretch the bubble well past its picture";
    auto other =
        shownCell<KBChatOtherCell>("KBChatOtherCell", kQELChatOtherSingleCellIdentifier, text);
    ASSERT_TRUE(other);
    other->layoutIfNeeded();
    // The bubble must really be much wider than its picture, or the checks below would pass
    // without any stretching.
    ASSERT_GT(other->backgroundImageView->bounds().size.width, 200);
    auto wide = rendertest::render(other->backgroundImageView->layer());
    ASSERT_TRUE(wide);
    EXPECT_EQ(rendertest::pixel(wide.get(), 2, 4).a, 0) << "beside the tail, above it";
    // If the 6-point tail were stretched fourfold it would reach to 24, and this pixel would fall
    // inside it instead of in the body.
    EXPECT_EQ(rendertest::pixel(wide.get(), 12, 30), (RGBA{255, 255, 255, 255})) << "the body";
    EXPECT_EQ(rendertest::pixel(wide.get(), 4, 40).a, 0) << "below the tail";
}

// A bubble taller than a backing store may be (20000 points is 40000 pixels
// here, a very long text) is still drawn stretched, coarser, over its whole
// size: the body reaches both sides in the middle and the corners stay
// rounded, rather than the unstretched picture smeared down a column.
TEST_F(KBChatCellTest, AVeryTallBubbleIsStillStretchedWhole) {
    // Loaded just for its bubble picture, which brings the cap insets along.
    auto cell = fromNib<KBChatCell>("KBChatOtherCell");
    ASSERT_TRUE(cell);
    auto bubble = alloc<KBChatBubbleImageView>();
    bubble->initWithFrame(CGRectMake(0, 0, 200, 20000));
    bubble->setImage(cell->backgroundImageView->image());
    // The view is in no window and gets no layout pass, so the drawing is asked for directly.
    bubble->redrawStretched();
    const auto& contents = bubble->layer()->contents();
    ASSERT_TRUE(contents);
    // 32767 is the longest side a cairo image surface can have; 40000 pixels would exceed it.
    EXPECT_LE(contents->height(), 32767u);
    // Both sides must shrink together. Cutting just the height would give 400 / 32767, about
    // 0.0122 instead of 0.01, which is outside the tolerance.
    EXPECT_NEAR(double(contents->width()) / double(contents->height()), 200.0 / 20000.0, 0.001);
    auto rendered = rendertest::render(bubble->layer());
    ASSERT_TRUE(rendered);
    // Halfway down and well apart, up to 10 points from the right edge, so a picture left at its
    // own width could not cover them all.
    for (int x : {40, 100, 190}) {
        SCOPED_TRACE(x);
        EXPECT_EQ(rendertest::pixel(rendered.get(), x, 10000), (RGBA{255, 255, 255, 255}));
    }
    // The last pixel at the bottom right; it is clear if the corner kept its rounding at the
    // coarser scale.
    EXPECT_EQ(rendertest::pixel(rendered.get(), 199, 19999).a, 0) << "rounded corner";
}

// Both sides show the avatar as a circle: a square picture's corners (a light
// square behind the own avatar) never show.
TEST_F(KBChatCellTest, AvatarsAreRoundOnBothSides) {
    auto own = fromNib<KBChatOwnCell>("KBChatOwnCell");
    auto other = fromNib<KBChatOtherCell>("KBChatOtherCell");
    ASSERT_TRUE(own && other);
    for (const auto& avatar : {own->avatarImageView, other->avatarImageView}) {
        ASSERT_TRUE(avatar);
        // A radius of 20 makes a full circle of a view 40 points wide and high; another avatar
        // size needs another radius.
        EXPECT_EQ(avatar->layer()->cornerRadius(), 20);
        // The radius alone does not cut the picture; clipping is what removes its square corners.
        EXPECT_TRUE(avatar->clipsToBounds());
    }
}

}  // namespace
}  // namespace celltest
