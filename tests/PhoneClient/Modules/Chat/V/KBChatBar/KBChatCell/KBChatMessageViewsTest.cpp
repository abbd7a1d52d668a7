// The content views: which view each type gets, the size each asks for
// (hostile picture sizes included), and what each shows.
#include "PhoneClient/Modules/Chat/V/KBChatBar/KBChatCell/KBChatMessageViews.h"

#include <limits>

#include "ChatCellTestSupport.h"
#include "PhoneClient/Modules/Chat/M/Contacts/ZVFriendListModel.h"
#include "PhoneClient/Modules/Chat/M/Contacts/ZVGroupListModel.h"
#include "PhoneClient/Modules/Chat/M/Members/KBChatGroupManager.h"
#include "PhoneClient/Modules/Chat/M/Members/ZVGroupItemsDatModel.h"
#include "ui/Category/UIColorHex.h"
#include "UIKit/UIActivityIndicatorView.h"
#include "UIKit/UIButton.h"
#include "ImageIO/ImageEncoder.h"
#include "app/Tools/JTWebImageManager.h"
#include "UIKit/UITabBarController.h"
#include "app/Base/ZVOpeners.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "Kits/RichText/RichTextLabel.h"
#include <cmath>

namespace celltest {
namespace {

// Shared ground for the tests of view choice, sizes and shown texts: each builds a message, lets
// the message's own type pick the view, and reads the view's public parts back.
class KBChatMessageViewsTest : public CellTest {
  protected:
    // A null view is returned unfilled, so the caller's own ASSERT_TRUE reports it instead of the
    // helper crashing on it.
    Ref<KBChatReuseMessageView> filled(const Ref<KBChatBaseMessage>& m) {
        auto view = KBChatReuseMessageView::messageViewWithMessageType(m->type);
        if (view) view->setupViewWithMessage(m);
        return view;
    }
};

// These names are a separate mapping from the views made at run time, and the two disagree on
// purpose here: 101 is named KBChatUnknownMessageView although a KBChatVideoMessageView is made
// for it, while 108 and 109 have names of their own although the unknown view is made for them.
// Neither table can be derived from the other.
TEST_F(KBChatMessageViewsTest, LayoutFileNamesByType) {
    const std::pair<uint64_t, const char*> cases[] = {
        {100, "KBChatTextMessageView"},     {101, "KBChatUnknownMessageView"},
        {102, "KBChatImageMessageView"},    {103, "KBChatVoiceMessageView"},
        {104, "KBChatMoneyMessageView"},    {105, "KBChatMoneyMessageView"},
        {106, "KBChatNameCardMessageView"}, {107, "KBChatUnknownMessageView"},
        {108, "KBChatShareMessageView"},    {109, "KBChatReuseRecordView"},
        {110, "KBChatUnknownMessageView"},  {1, "KBChatUnknownMessageView"},
        {0, "KBChatUnknownMessageView"},    {999, "KBChatUnknownMessageView"},
    };
    for (const auto& [type, name] : cases) {
        SCOPED_TRACE(type);
        EXPECT_EQ(KBChatReuseMessageView::messageViewIdentifierForMessageType(type), name);
    }
}

TEST_F(KBChatMessageViewsTest, ViewClassesByTypeAndTheUnknownLineForTheRest) {
    struct Case {
        uint64_t type;
        const ClassInfo* view;
    };
    const Case cases[] = {
        {100, &KBChatTextMessageView::classInfo()},
        {101, &KBChatVideoMessageView::classInfo()},
        {102, &KBChatImageMessageView::classInfo()},
        {103, &KBChatVoiceMessageView::classInfo()},
        {104, &KBChatMoneyMessageView::classInfo()},
        {105, &KBChatMoneyMessageView::classInfo()},
        {106, &KBChatNameCardMessageView::classInfo()},
        // Not this library's: unknown until their owner registers them.
        {107, &KBChatUnknownMessageView::classInfo()},
        {108, &KBChatUnknownMessageView::classInfo()},
        {109, &KBChatUnknownMessageView::classInfo()},
        {110, &KBChatUnknownMessageView::classInfo()},
        {1, &KBChatUnknownMessageView::classInfo()},
        {4242, &KBChatUnknownMessageView::classInfo()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        auto view = KBChatReuseMessageView::messageViewWithMessageType(c.type);
        ASSERT_TRUE(view);
        // The addresses of the class records are compared, so the match is exact: a subclass of
        // the expected view would fail here, which a dynamic cast would let through.
        EXPECT_EQ(&view->objcClass(), c.view);
    }
    auto unknown = std::dynamic_pointer_cast<KBChatUnknownMessageView>(
        filled(message(4242, KBChatMessageOwnerOther)));
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->textLabel->text(), "[暂不支持的消息类型]");
    // Bounds this large put no limit on the label, so the result is the text's natural one-line
    // size. The expected width is built from it instead of a fixed number, which keeps the test
    // independent of font metrics.
    const CGSize text = unknown->textLabel->sizeThatFits(CGSizeMake(1e6, 1e6));
    EXPECT_GT(text.width, 0);
    // The text width is rounded up before the 32 is added: a text 130.4 wide would ask for 131 +
    // 32 = 163.
    EXPECT_EQ(unknown->contentSize().width, std::ceil(text.width) + 32);
    EXPECT_EQ(unknown->contentSize().height, 40);
}

// A plan view stand-in, as the plan library would register it.
class PlanStandInView : public KBChatReuseMessageView {
    PF_CLASS(PlanStandInView, KBChatReuseMessageView)
};

// Walks one registry through its three outcomes: a working maker replaces the unknown view, a
// maker that returns null still yields a usable view, and registering nullptr takes a type back to
// unknown. Callers of messageViewWithMessageType therefore get a view in each of these cases.
TEST_F(KBChatMessageViewsTest, LaterLibrariesRegisterTheirTypesForTheRuntime) {
    KBChatReuseMessageView::registerMessageView(110, []() -> Ref<KBChatReuseMessageView> {
        auto view = alloc<PlanStandInView>();
        view->init();
        return view;
    });
    EXPECT_EQ(&KBChatReuseMessageView::messageViewWithMessageType(110)->objcClass(),
              &PlanStandInView::classInfo());
    // A maker that makes nothing falls back to the unknown view.
    KBChatReuseMessageView::registerMessageView(109, [] { return Ref<KBChatReuseMessageView>(); });
    EXPECT_EQ(&KBChatReuseMessageView::messageViewWithMessageType(109)->objcClass(),
              &KBChatUnknownMessageView::classInfo());
    // This undoes the first registration of the test, so 110 ends as the class table above expects
    // it. Type 109 keeps its empty maker, which gives the same unknown view as having none.
    KBChatReuseMessageView::registerMessageView(110, nullptr);
    EXPECT_EQ(&KBChatReuseMessageView::messageViewWithMessageType(110)->objcClass(),
              &KBChatUnknownMessageView::classInfo());
}

// Both picture types must follow one size rule. Width and height are checked together: if either
// is missing, zero, negative or NaN, the pair is dropped for the default 200 by 112.5, so one good
// side is not used alone.
TEST_F(KBChatMessageViewsTest, PictureSizesOfImagesAndVideosHostileOnesIncluded) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        std::optional<double> w, h;
        CGSize size;
    };
    // A width above 212.5 is brought down to 170 and the height follows by the same factor: 1000
    // by 500 gives 500 * 170 / 1000 = 85. The limit itself still counts as small, so 212.5 stays.
    // The last row is cut instead of scaled: the height stops at 667 while the width remains 100.
    // In the negative row the bad height wins over the huge width, so nothing is scaled.
    const Case cases[] = {
        {"small: as is", 100, 50, {100, 50}},
        {"wide: scaled", 1000, 500, {170, 85}},
        {"at the limit", 212.5, 100, {212.5, 100}},
        {"no width", 0, 100, {200, 112.5}},
        {"no height", 100, 0, {200, 112.5}},
        {"missing", std::nullopt, std::nullopt, {200, 112.5}},
        {"NaN", nan, 100, {200, 112.5}},
        {"negative", 1e9, -5, {200, 112.5}},
        {"1e9 high: one screen", 100, 1e9, {100, 667}},
    };
    for (uint64_t type : {KBChatMessageTypeImage, KBChatMessageTypeVideo}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::to_string(type) + " " + c.what);
            auto m = message(type, KBChatMessageOwnerOther);
            // The sides are optional, so an absent value and a zero are different inputs; both
            // have a row in the table and both must end at the default size.
            m->width = c.w;
            m->height = c.h;
            auto view = filled(m);
            ASSERT_TRUE(view);
            // Scaled sizes come out of a division, hence the small tolerance. A NaN that slipped
            // through would also fail here, because comparisons with NaN are false.
            EXPECT_NEAR(view->contentSize().width, c.size.width, 1e-9);
            EXPECT_NEAR(view->contentSize().height, c.size.height, 1e-9);
            // Layout may ask for either size, so the two must be identical, not merely close.
            EXPECT_TRUE(CGSizeEqualToSize(view->intrinsicContentSize(), view->contentSize()));
        }
    }
}

// These sizes do not depend on what the message holds: a voice message of 1 second and one of 60
// seconds both ask for 100 by 50, so the bubble does not grow with the length.
TEST_F(KBChatMessageViewsTest, FixedSizesOfVoiceCardAndMoney) {
    struct Case {
        const char* what;
        uint64_t type;
        int64_t voiceLength;
        CGSize size;
    };
    const Case cases[] = {
        {"voice 1 s", 103, 1, {100, 50}}, {"voice 60 s", 103, 60, {100, 50}},
        {"card", 106, 0, {216, 83}},      {"red packet", 104, 0, {215, 72}},
        {"transfer", 105, 0, {215, 72}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto m = message(c.type, KBChatMessageOwnerSelf);
        m->voiceLength = c.voiceLength;
        // Matters to the card row only, where 14 selects the person card; it is set for the other
        // types as well to keep the loop plain.
        m->sendType = 14;
        auto view = filled(m);
        ASSERT_TRUE(view);
        EXPECT_TRUE(CGSizeEqualToSize(view->contentSize(), c.size));
    }
}

// Runs one view per owner through loading, playing and stopped. The picture set and the text side
// depend on the owner, while the reaction to the substates must be the same for both.
TEST_F(KBChatMessageViewsTest, VoiceShowsSecondsAndFollowsPlayback) {
    for (uint64_t owner : {KBChatMessageOwnerSelf, KBChatMessageOwnerOther}) {
        SCOPED_TRACE(owner);
        auto m = message(103, owner);
        m->voiceLength = 7;
        auto view = std::dynamic_pointer_cast<KBChatVoiceMessageView>(filled(m));
        ASSERT_TRUE(view);
        EXPECT_EQ(view->timeLabel->text(), "7'");
        const bool own = owner == KBChatMessageOwnerSelf;
        EXPECT_EQ(view->timeLabel->textAlignment(),
                  own ? NSTextAlignment::Right : NSTextAlignment::Left);
        EXPECT_EQ(view->voiceImageView->image()->name(),
                  own ? "message_voice_sender_normal" : "message_voice_receiver_normal");
        // The playing frames belong to the highlighted state, so the wave moves only while the
        // image view is highlighted. Three frames over 1.5 seconds give half a second each.
        ASSERT_EQ(view->voiceImageView->highlightedAnimationImages().size(), 3u);
        EXPECT_EQ(view->voiceImageView->highlightedAnimationImages()[2]->name(),
                  own ? "message_voice_sender_playing_3" : "message_voice_receiver_playing_3");
        EXPECT_EQ(view->voiceImageView->animationDuration(), 1.5);

        struct Step {
            uint64_t substate;
            bool waveShown, highlighted, animating, spinning;
        };
        // The order matters because the same view is reused: 44 must stop the spinner that 41
        // started, and 47 must stop the animation that 44 started. At 41 the wave is hidden so
        // that it and the spinner are not shown together.
        const Step steps[] = {
            {41, false, false, false, true},
            {44, true, true, true, false},
            {47, true, false, false, false},
        };
        for (const auto& s : steps) {
            SCOPED_TRACE(s.substate);
            m->setSubstate(s.substate);
            // Setting the substate changes only the message; the test then hands the message to
            // the view, which reads the new substate from it.
            view->updateUIWithMessage(m);
            EXPECT_EQ(!view->voiceImageView->isHidden(), s.waveShown);
            EXPECT_EQ(view->voiceImageView->isHighlighted(), s.highlighted);
            EXPECT_EQ(view->voiceImageView->isAnimating(), s.animating);
            EXPECT_EQ(view->indicatorView->isAnimating(), s.spinning);
            EXPECT_EQ(!view->indicatorView->isHidden(), s.spinning);
        }
    }
}

// Covers the two small texts on a video bubble and the state without a local copy. The duration
// comes from vtime, or from the ready-made vTimeStr when vtime is 0.
TEST_F(KBChatMessageViewsTest, VideoDurationAndSizeTexts) {
    struct Case {
        double vtime;
        const char* vTimeStr;
        int64_t bytes;
        const char* duration;
        const char* size;
    };
    // Seconds are cut, not rounded: 75.9 becomes 75, shown as 01:15. Sizes switch units at exactly
    // 1048576 bytes, and the switch is decided on the bytes and not on the rounded text: 1048575 /
    // 1024 is 1023.999, which shows as 1024K, while one byte more shows as 1.00M. 512 bytes are
    // half a K and show as 1K, not 0K.
    const Case cases[] = {
        {75.9, "", 1048575, "01:15", "1024K"},
        {0, "00:09", 1048576, "00:09", "1.00M"},
        {3, "", 512, "00:03", "1K"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.duration);
        auto m = message(101, KBChatMessageOwnerOther);
        m->vtime = c.vtime;
        m->vTimeStr = c.vTimeStr;
        // For a video this field carries the file size in bytes, although its name speaks of a
        // voice length.
        m->voiceLength = c.bytes;
        auto view = std::dynamic_pointer_cast<KBChatVideoMessageView>(filled(m));
        ASSERT_TRUE(view);
        EXPECT_EQ(view->durationLabel->text(), c.duration);
        EXPECT_EQ(view->sizeLabel->text(), c.size);
        // No local copy: no thumbnail, the play mark ignores touches.
        EXPECT_EQ(view->thumbnailImageView->image(), nullptr);
        EXPECT_FALSE(view->imageBtn->isUserInteractionEnabled());
    }
    // Each pair of hex digits is one channel over 255, so 0x33 is 51 / 255 = 0.2, 0x66 is 0.4 and
    // 0x99 is 0.6. The alpha is passed separately and is not part of the hex number.
    const UIColor half = KBChatVideoMessageView::colorWithHex(0x336699, 0.5);
    EXPECT_EQ(half, UIColor(0x33 / 255.0, 0x66 / 255.0, 0x99 / 255.0, 0.5));
}

// The sendType decides how the JSON body is read: 14 takes the user_ fields and builds a friend
// record, 15 takes the group_ fields and builds a group record. The card shows the texts and keeps
// the record in model.
TEST_F(KBChatMessageViewsTest, PersonAndGroupCards) {
    auto person = message(106, KBChatMessageOwnerOther);
    person->sendType = 14;
    person->msg = R"({"user_name":"Carol Chen","zv_id":"M000000003","user_id":"10000003"})";
    auto card = std::dynamic_pointer_cast<KBChatNameCardMessageView>(filled(person));
    ASSERT_TRUE(card);
    EXPECT_EQ(card->sLabel->text(), "个人名片");
    EXPECT_EQ(card->zvLabel->text(), "M000000003");
    EXPECT_EQ(card->nameLabel->text(), "Carol Chen");
    // The picture text is the first two characters of the name. The count is in characters, not
    // bytes: the group name further down has two characters of three UTF-8 bytes each and must
    // come out whole.
    EXPECT_EQ(card->nameImageLabel->text(), "Ca");
    // The model is held by a common base type, so the cast is what proves which kind of record was
    // built.
    auto friendRecord = std::dynamic_pointer_cast<ZVFriendListModel>(card->model);
    ASSERT_TRUE(friendRecord);
    EXPECT_EQ(friendRecord->user_id, "10000003");

    auto group = message(106, KBChatMessageOwnerOther);
    group->sendType = 15;
    group->msg = R"({"group_name":"开发","group_no":"600001","group_id":"2000000001"})";
    card = std::dynamic_pointer_cast<KBChatNameCardMessageView>(filled(group));
    ASSERT_TRUE(card);
    EXPECT_EQ(card->sLabel->text(), "群名片");
    EXPECT_EQ(card->zvLabel->text(), "600001");
    EXPECT_EQ(card->nameImageLabel->text(), "开发");
    auto groupRecord = std::dynamic_pointer_cast<ZVGroupListModel>(card->model);
    ASSERT_TRUE(groupRecord);
    EXPECT_EQ(groupRecord->group_id, "2000000001");

    // A body that is not JSON shows an empty card, not a crash.
    auto broken = message(106, KBChatMessageOwnerOther);
    broken->sendType = 14;
    broken->msg = "{not json";
    card = std::dynamic_pointer_cast<KBChatNameCardMessageView>(filled(broken));
    ASSERT_TRUE(card);
    EXPECT_EQ(card->nameLabel->text(), "");
}

// Follows the title and subtitle through type, owner, chat mode and the body's state. A red packet
// shows its remark, or a default greeting when the remark is empty; a transfer shows its amount
// with two decimals.
TEST_F(KBChatMessageViewsTest, MoneyTitlesAndSubtitles) {
    struct Case {
        const char* what;
        uint64_t type, owner;
        int64_t mode;
        const char* body;
        const char* title;
        const char* subtitle;
    };
    // Owner 2 is the user and 3 the other side; mode 1 is a private chat and 2 a group. Only state
    // 1 looks at the owner and the mode, to say who gets the money. State 2 reads as received, and
    // state 3 and an absent state both read as returned. An amount that is not a number, such as
    // "x", shows as 0.00.
    const Case cases[] = {
        {"red packet, no remark", 104, 3, 1, R"({"remark":""})", "恭喜发财，钧翼发发发",
         "查看红包"},
        {"red packet, remark", 104, 2, 2, R"({"remark":"新年好"})", "新年好", "查看红包"},
        {"own transfer, private", 105, 2, 1, R"({"amount":"12.5","state":1})", "¥ 12.50",
         "转账给Bob"},
        {"received transfer", 105, 3, 1, R"({"amount":"3","state":1})", "¥ 3.00", "转账给你"},
        {"own group transfer, member in the store", 105, 2, 2,
         R"({"amount":"1","state":1,"muidTarget":"10000002"})", "¥ 1.00", "转账给小鲍"},
        {"own group transfer, receiver unknown: the id", 105, 2, 2,
         R"({"amount":"1","state":1,"muidTarget":"10000009"})", "¥ 1.00", "转账给10000009"},
        {"received money", 105, 3, 1, R"({"amount":"1","state":2})", "¥ 1.00", "已收钱"},
        {"returned", 105, 2, 1, R"({"amount":"1","state":3})", "¥ 1.00", "已退还"},
        {"no state", 105, 2, 1, R"({"amount":"x"})", "¥ 0.00", "已退还"},
    };
    // The member has both a name and an alias, and the expected text uses the alias, so the alias
    // wins. The id 10000009 is deliberately not stored, which makes the view fall back to showing
    // the id.
    auto member = alloc<ZVGroupItemsDatModel>();
    member->user_id = std::string("10000002");
    member->user_name = std::string("Bob");
    member->user_alias = std::string("小鲍");
    // Added before any view is filled, since the name is looked up in this shared list when the
    // subtitle is built.
    KBChatGroupManager::sharedManager()->allItems().push_back(member);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Has to come before the view is filled: the same outgoing transfer names the chat partner
        // in mode 1 but the member given by muidTarget in mode 2.
        KBChatUtManage::shared()->setChatMode(c.mode);
        auto m = message(c.type, c.owner);
        m->msg = c.body;
        auto view = std::dynamic_pointer_cast<KBChatMoneyMessageView>(filled(m));
        ASSERT_TRUE(view);
        EXPECT_EQ(view->titleLabel->text(), c.title);
        EXPECT_EQ(view->subTitle->text(), c.subtitle);
    }
}

// The body keeps state 1 throughout, so any change of look can only come from the message's
// substate. The same view is updated step by step, as a visible row would be.
TEST_F(KBChatMessageViewsTest, MoneyLooksOpenedOnlyBySubstate) {
    auto m = message(105, KBChatMessageOwnerOther);
    m->msg = R"({"amount":"1","state":1})";
    auto view = std::dynamic_pointer_cast<KBChatMoneyMessageView>(filled(m));
    ASSERT_TRUE(view);
    const UIColor fresh = *view->backgroundColor();
    EXPECT_EQ(fresh, ColorWithHexString("#FA9D3B"));
    struct Step {
        uint64_t substate;
        bool highlighted;
        const char* background;
    };
    // Colour and picture change separately: 40 pales the background but leaves the picture closed,
    // while 47 and 32 change both. Substate 0 must look the same as a freshly filled view.
    const Step steps[] = {{0, false, "#FA9D3B"},
                          {40, false, "#F7C897"},
                          {47, true, "#F7C897"},
                          {32, true, "#F7C897"}};
    for (const auto& s : steps) {
        SCOPED_TRACE(s.substate);
        m->setSubstate(s.substate);
        view->updateUIWithMessage(m);
        EXPECT_EQ(view->bImage->isHighlighted(), s.highlighted);
        EXPECT_EQ(*view->backgroundColor(), ColorWithHexString(s.background));
    }
}

}  // namespace
}  // namespace celltest

namespace celltest {
namespace {

class KBChatTextMessageViewTest : public CellTest {};

// The expected size is worked out from the view's own text layout, so the test checks the
// arithmetic around the text and does not depend on exact glyph widths.
TEST_F(KBChatTextMessageViewTest, SizesFromTheLaidOutText) {
    const std::string longText(400, 'w');
    struct Case {
        const char* what;
        std::string text;
        bool fullWidth;
        size_t minRows, maxRows;
    };
    // Row counts are ranges where the font decides: the link may or may not fit on one row. The
    // long text has no spaces, so it has to break inside the word. An empty text has no rows and
    // therefore a height of 0, and three short lines give 3 * 26 = 78.
    const Case cases[] = {
        {"one short line", "hi", false, 1, 1},
        {"empty", "", false, 0, 0},
        {"long: wraps at 226.5", longText, true, 2, 1000},
        {"a link", "see https://example.com/a", false, 1, 2},
        {"lines", "a\nb\nc", false, 3, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto m = message(100, KBChatMessageOwnerOther);
        m->content = c.text;
        auto view = std::dynamic_pointer_cast<KBChatTextMessageView>(
            KBChatReuseMessageView::messageViewWithMessageType(100));
        ASSERT_TRUE(view);
        view->setupViewWithMessage(m);
        auto layout = view->textLabel->textLayout();
        ASSERT_TRUE(layout);
        const size_t rows = layout->rowCount();
        EXPECT_GE(rows, c.minRows);
        EXPECT_LE(rows, c.maxRows);
        // Height: rows of 26; width: the text's + 36, at most 0.7 of 375.
        EXPECT_EQ(view->contentSize().height, 26.0 * rows);
        // 226.5 is what remains for the text when the 36 of padding is taken from the widest
        // bubble, 262.5. The tiny addition absorbs floating-point error.
        EXPECT_LE(layout->textBoundingSize().width, 226.5 + 1e-9);
        EXPECT_EQ(view->contentSize().width,
                  std::min(layout->textBoundingSize().width + 36, 262.5));
        // A wrapped text fills its column up to a glyph's width.
        if (c.fullWidth) {
            // The row breaks when the next glyph no longer fits, so the space left over is less
            // than one glyph; 16 is the allowance for it.
            EXPECT_GT(view->contentSize().width, 262.5 - 16);
        }
    }
}

// 8192 characters without a break point must still give one bubble inside the normal column,
// growing only in height. More than 26 * 20 = 520 rules out a text cut to a few rows, and a
// remainder of 0 shows that the height is a whole number of rows.
TEST_F(KBChatTextMessageViewTest, AHugeTextStaysOneLayoutInsideItsColumn) {
    auto m = message(100, KBChatMessageOwnerOther);
    m->content = std::string(8 * 1024, 'x');
    auto view = KBChatReuseMessageView::messageViewWithMessageType(100);
    ASSERT_TRUE(view);
    view->setupViewWithMessage(m);
    EXPECT_GT(view->contentSize().width, 262.5 - 16);
    EXPECT_LE(view->contentSize().width, 262.5);
    EXPECT_GT(view->contentSize().height, 26 * 20);
    EXPECT_EQ(std::fmod(view->contentSize().height, 26.0), 0);
}

}  // namespace
}  // namespace celltest

namespace celltest {
namespace {

class KBChatNameCardScanTest : public CellTest {};

// Replaces the opener of the group QR screen with a recorder, then taps the real button. The card
// holds no reference given by the test to any controller, so it must find the one to open from
// through the selected tab.
TEST_F(KBChatNameCardScanTest, TheScanButtonOpensTheCardsQrScreenFromTheCurrentTab) {
    auto root = alloc<UIViewController>();
    root->init();
    auto tabs = alloc<UITabBarController>();
    tabs->init();
    // The expected controller is root, the innermost one, and not the tab bar or navigation
    // controller around it.
    tabs->setViewControllers({navigation(root)});
    show(tabs);
    std::vector<std::pair<Ref<UIViewController>, Ref<RXJSONModel>>> opened;
    ZVOpeners::shared().ZVGroupQrViewVc.pushFromVC.set(
        [&](const Ref<UIViewController>& from, const Ref<RXJSONModel>& record) {
            opened.emplace_back(from, record);
        });

    auto group = message(106, KBChatMessageOwnerOther);
    group->sendType = 15;
    group->msg = R"({"group_name":"开发","group_no":"600001","group_id":"2000000001"})";
    auto card = std::dynamic_pointer_cast<KBChatNameCardMessageView>(
        KBChatReuseMessageView::messageViewWithMessageType(106));
    ASSERT_TRUE(card);
    card->setupViewWithMessage(group);
    // No list lays this card out, so it gets its normal size by hand at a place inside the screen;
    // it needs both a frame and a shown superview before it can be tapped.
    card->setFrame(CGRectMake(40, 300, 216, 83));
    root->view()->addSubview(card);
    settle(0.2);
    ASSERT_TRUE(automation::tap(card->selectBtn));
    settle(0.2);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].first, root);
    auto record = std::dynamic_pointer_cast<ZVGroupListModel>(opened[0].second);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->group_no, "600001");
}

}  // namespace
}  // namespace celltest

namespace celltest {
namespace {

class KBChatImageLoadTest : public CellTest {
  protected:
    // Makes a small valid picture in memory, so the test needs no image file. An encoder failure
    // gives an empty list.
    std::vector<uint8_t> png() {
        ImageFrame frame;
        frame.width = 8;
        frame.height = 4;
        // The count has to match the frame: 8 * 4 = 32 pixels.
        frame.pixels.assign(32, 0xFF336699u);
        auto data = ImageEncoder::encodePNG(frame);
        return data ? std::vector<uint8_t>(data->bytes(), data->bytes() + data->length())
                    : std::vector<uint8_t>{};
    }
};

// Filling the view shows the placeholder at once and starts the download; the result arrives
// later. Success must replace the placeholder and store the picture under the message's fileKey,
// and failure must leave both the view and the store as they were.
TEST_F(KBChatImageLoadTest, ARemotePictureIsKeptUnderItsFileKeyAndAFailureKeepsThePlaceholder) {
    const auto bytes = png();
    platform::testing::HttpReply ok;
    ok.status = 200;
    ok.headers = {{"Content-Type", "image/png"}};
    ok.body.assign(bytes.begin(), bytes.end());
    server.route("/pic.png", ok);
    struct Case {
        const char* path;
        const char* key;
        bool stored;
    };
    // Only the first path has a route on the test server, so the second request is the failing
    // one. Different keys keep the first result from answering for the second.
    const Case cases[] = {{"/pic.png", "fk-remote", true}, {"/missing.png", "fk-missing", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        auto m = message(102, KBChatMessageOwnerOther);
        m->fileKey = std::string(c.key);
        m->acurl = server.url(c.path);
        auto view = std::dynamic_pointer_cast<KBChatImageMessageView>(
            KBChatReuseMessageView::messageViewWithMessageType(102));
        ASSERT_TRUE(view);
        view->setupViewWithMessage(m);
        EXPECT_EQ(view->imageView->image()->name(), "picture") << "the placeholder first";
        // Waits for the request itself, and for the stored case also for the placeholder to go.
        // The failing case has no visible change to wait for, so there the request alone ends the
        // wait.
        EXPECT_TRUE(platform::testing::advanceUntil(
            [&] {
                bool asked = false;
                for (const auto& r : server.requests()) asked = asked || r.path() == c.path;
                return asked && view->imageView->image() &&
                       (!c.stored || view->imageView->image()->name() != "picture");
            },
            5));
        // The failing request may have been seen before its reply was handled; this gives a wrong
        // late change time to show up before the checks.
        settle(0.5);
        // The lookup uses the file key and not the address, so a picture stays findable if its
        // address changes.
        EXPECT_EQ(JTWebImageManager::sharedManager()->getImageForKey(c.key) != nullptr, c.stored);
        if (!c.stored) {
            EXPECT_EQ(view->imageView->image()->name(), "picture");
        }
        // The next showing finds it without the network.
        if (c.stored) {
            EXPECT_NE(m->image(), nullptr);
        }
    }
}

}  // namespace
}  // namespace celltest
