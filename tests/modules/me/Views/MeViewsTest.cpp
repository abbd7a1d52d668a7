// The shared views of the Me tab in a real window: the profile header's
// layouts, copy and zoom, the settings row's version text, the switch row's
// reports and the information row's detail placement.
#include "UIKit/Image/UIImage.h"
#include "UIKit/UIPasteboard.h"
#include "UIKit/UITableView.h"
#include "app/Base/ZVScreenScale.h"
#include "modules/me/Views/ZVInformationCell.h"
#include "modules/me/Views/ZVInformationHeadView.h"
#include "modules/me/Views/ZVMeRootHeadView.h"
#include "modules/me/Views/ZVMeSettingCell.h"
#include "modules/me/Views/ZVPrivateSettingCell.h"
#include "tests/modules/me/MeFixture.h"

namespace metest {
namespace {

// Unlike a fixture with its own SetUp, this one leaves the start to the tests: first the loopback
// server, then a window, which some tests open again for each screen size. The helpers rely on
// both being there.
class MeViewsTest : public MeTest {
  protected:
    // A header in the home screen's view below the navigation bar.
    Ref<ZVMeRootHeadView> header() {
        auto h = alloc<ZVMeRootHeadView>();
        // Built at the origin and then moved down by 40. The size stays the same in both calls,
        // and the height of 125 design points is scaled to the screen.
        h->initWithFrame(CGRectMake(0, 0, zv::screenWidth(), zv::s(125)));
        h->setFrame(CGRectMake(0, 40, zv::screenWidth(), zv::s(125)));
        home->view()->addSubview(h);
        // Lets the layout run before a test reads frames or taps.
        settle(0.1);
        return h;
    }
    // Serves a picture as Dave's avatar; any other owner has none.
    void serveDavesAvatar() {
        // Encodes a bundled picture as PNG and answers by the owner named in the request. It
        // returns void because ASSERT_TRUE may be used just in functions that do.
        auto png = UIImagePNGRepresentation(UIImage::imageNamed("icon_Me_MoreSetting"));
        ASSERT_TRUE(png);
        // The handler captures this text by value, as it is called long after this function has
        // returned.
        const std::string body = png->toString();
        loopback_->route(
            "/api/file/v2/get", [body](const platform::testing::HttpRecordedRequest& r) {
                if (r.target.find("owner=10000004") == std::string::npos)
                    return platform::testing::HttpReply{.status = 404, .body = "none"};
                return platform::testing::HttpReply{
                    .status = 200, .headers = {{"Content-Type", "image/png"}}, .body = body};
            });
    }
    // Relative to the view's own parent, so the header's offset of 40 does not enter the numbers.
    static CGFloat y(const Ref<UIView>& v) { return v->frame().origin.y; }
};

// A remark switches the header to three lines. Null and empty remarks must both give the two-line
// form, at both widths.
TEST_F(MeViewsTest, HeaderLayoutsFollowTheRemarkAtEveryWidth) {
    struct Row {
        const char* name;
        const platform::ScreenPreset* screen;
        std::optional<std::string> remark;
        bool threeLines;
    };
    const Row rows[] = {
        {"no remark", &platform::Screen375x667, std::nullopt, false},
        {"empty remark", &platform::Screen375x667, std::string(), false},
        {"remark", &platform::Screen375x667, std::string("老戴"), true},
        {"remark, wide", &platform::Screen414x896, std::string("老戴"), true},
        {"no remark, wide", &platform::Screen414x896, std::nullopt, false},
    };
    startLoopback();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        startWindow(*row.screen);
        // Expected positions are design points times this factor: 1 at 375 points and 1.104 at
        // 414, where a y of 12 becomes about 13.25.
        const CGFloat S = zv::screenWidth() / 375;
        auto h = header();
        h->userName(std::string("Dave"), std::string(kDaveId), std::string(kDaveNumber),
                    row.remark);
        // Shows the number and not the id, although both are passed in.
        EXPECT_EQ(h->detailsLabel()->text(), "佐维号: M000000004");
        if (row.threeLines) {
            // The remark takes the name's place, and the name moves to the third line behind its
            // prefix.
            EXPECT_EQ(h->nameLabel()->text(), "老戴");
            EXPECT_FALSE(h->markLa()->isHidden());
            EXPECT_EQ(h->markLa()->text(), "昵称: Dave");
            EXPECT_NEAR(y(h->nameLabel()), 12 * S, 0.01);
            // Each line starts where the one above ends plus a gap: 12, then 12 + 18 + 6 = 36,
            // then 36 + 13 + 6 = 55.
            EXPECT_NEAR(y(h->detailsLabel()), (12 + 18 + 6) * S, 0.01);
            EXPECT_NEAR(y(h->markLa()), (12 + 18 + 6 + 13 + 6) * S, 0.01);
        } else {
            EXPECT_EQ(h->nameLabel()->text(), "Dave");
            EXPECT_TRUE(h->markLa()->isHidden());
            EXPECT_NEAR(y(h->nameLabel()), 22 * S, 0.01);
            // Two lines sit lower and further apart: 22, then 22 + 18 + 9 = 49.
            EXPECT_NEAR(y(h->detailsLabel()), (22 + 18 + 9) * S, 0.01);
        }
        EXPECT_NEAR(h->headLabel()->frame().size.width, 66 * S, 0.01);
        EXPECT_NEAR(h->im()->frame().origin.x, zv::screenWidth() - 27 * S, 0.01);
        if (row.threeLines && row.screen == &platform::Screen375x667)
            screenshot("me-header-remark.png");
    }
}

TEST_F(MeViewsTest, AbsentValuesFillAsEmptyTextNeverNull) {
    startLoopback();
    startWindow();
    auto h = header();
    // The remark is given so that the third line is in use; its name is null and must leave the
    // bare prefix.
    h->userName(std::nullopt, std::nullopt, std::nullopt, std::string("备注"));
    EXPECT_EQ(h->detailsLabel()->text(), "佐维号: ");
    EXPECT_EQ(h->markLa()->text(), "昵称: ");
}

TEST_F(MeViewsTest, CopyTakesTheBareNumberAndNothingFromALineWithoutOne) {
    struct Row {
        const char* line;
        std::optional<std::string> copied;
    };
    // The prefix is cut with or without a space after it, and spaces around a bare number are
    // trimmed. A line that holds nothing else gives no value, which is not the same as an empty
    // string.
    const Row rows[] = {
        {"佐维号: M000000004", std::string("M000000004")},
        {"佐维号: 600001", std::string("600001")},
        {"佐维号: 1", std::string("1")},
        {"佐维号:M5", std::string("M5")},
        {"佐维号:", std::nullopt},
        {"佐维号: ", std::nullopt},
        {"  M000000009 ", std::string("M000000009")},
        {"", std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        EXPECT_EQ(ZVMeRootHeadView::copiedNumber(row.line), row.copied);
    }
}

TEST_F(MeViewsTest, TappingTheNumberCopiesItAndSaysSoOnlyWhenThereIsOne) {
    startLoopback();
    startWindow();
    auto h = header();
    // A known text on the pasteboard makes a wrong copy visible: it would no longer read "before".
    UIPasteboard::generalPasteboard()->setString(std::string("before"));
    // The initial line holds no number: nothing copied, no box.
    tap(h->detailsLabel());
    EXPECT_EQ(UIPasteboard::generalPasteboard()->string(), "before");
    EXPECT_FALSE(shows("已经复制"));

    h->userName(std::string("Dave"), std::string(kDaveId), std::string(kDaveNumber), std::nullopt);
    int cardTaps = 0;
    h->setBlock([&](const std::string& text) {
        // The card's callback carries no data; its empty text is part of what is checked.
        EXPECT_EQ(text, "");
        ++cardTaps;
    });
    tap(h->detailsLabel());
    EXPECT_EQ(UIPasteboard::generalPasteboard()->string(), kDaveNumber);
    EXPECT_TRUE(shows("已经复制"));
    // The number line takes its own tap: the card does not hear it.
    EXPECT_EQ(cardTaps, 0);
    screenshot("me-header-copied.png");
    // The box has to be closed before the next taps, which are meant for the header.
    ASSERT_TRUE(tapText("确定"));
    EXPECT_FALSE(shows("已经复制"));

    // The name has no tap of its own, so the card hears it.
    tap(h->nameLabel());
    EXPECT_EQ(cardTaps, 1);
    // Clearing the callback must leave a tap harmless; the count stays at 1.
    h->setBlock(nullptr);
    tap(h->nameLabel());
    EXPECT_EQ(cardTaps, 1);
}

// Closing the zoom hands a picture to the header if one was loaded. If none came, the header must
// keep the one it had and not turn blank.
TEST_F(MeViewsTest, ClosingTheZoomKeepsTheHeadersPictureUnlessANewOneCame) {
    startLoopback();
    serveDavesAvatar();
    startWindow();
    // Serves as a marker: the checks at the end compare against this very image object.
    auto own = UIImage::imageNamed("icon_Me_close");
    struct Row {
        const char* name;
        const char* id;
        bool arrives;
    };
    const Row rows[] = {{"an avatar that loads", kDaveId, true},
                        {"no avatar on the server", "10000009", false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto h = header();
        h->userName(std::string("Dave"), std::string(row.id), std::string(kDaveNumber),
                    std::nullopt);
        // Set after userName, so that this is the picture the header holds when the zoom opens.
        h->headLabel()->headImage()->setImage(own);
        tap(h->headLabel());
        ASSERT_TRUE(h->maxImage());
        // The zoom hangs in the window and not in the header, and so covers the whole screen.
        EXPECT_EQ(h->maxImage()->superview(), window);
        EXPECT_EQ(h->maxImage()->frame(), window->bounds());
        if (row.arrives) {
            ASSERT_TRUE(waitUntil([&] {
                settle(0.05);
                return h->maxImage()->image() != nullptr;
            }));
            screenshot("me-header-zoom.png");
        } else {
            // The condition is never true, so this simply keeps the loop running for half a
            // second, long enough for a wrong picture to show up. The result is ignored on
            // purpose.
            waitUntil(
                [&] {
                    settle(0.05);
                    return false;
                },
                0.5);
            EXPECT_FALSE(h->maxImage()->image());
        }
        // The close image sits 20 + 20 in from the window's right edge.
        finger->tap(CGPointMake(zv::screenWidth() - 70 + 30, 20 + 25));
        settle(0.5);
        // The header still holds the zoom view after closing; being out of the window is what
        // counts as closed.
        EXPECT_FALSE(h->maxImage()->superview());
        auto shown = h->headLabel()->headImage()->image();
        ASSERT_TRUE(shown);
        if (row.arrives)
            EXPECT_NE(shown, own);
        else
            EXPECT_EQ(shown, own);
        // Takes this round's header away so that it does not lie under the next one at the same
        // place.
        h->removeFromSuperview();
    }
}

TEST_F(MeViewsTest, SettingsRowShowsTheShortVersionOnlyWhenAsked) {
    startLoopback();
    startWindow();
    auto cell = alloc<ZVMeSettingCell>();
    cell->initWithStyle(UITableViewCellStyle::Default, ZVMeSettingCell::kIdentifier);
    // The label starts hidden although its text is already filled, so a list just has to unhide it
    // on the row that wants it.
    EXPECT_TRUE(cell->dlLabel()->isHidden());
    EXPECT_EQ(ZVMeSettingCell::getsVersion(), "1.0.0");
    EXPECT_EQ(cell->dlLabel()->text(), "版本 1.0.0");
    // 41.5, which is 1.5 points above the end of a row 43 points high.
    EXPECT_NEAR(cell->lineview()->frame().origin.y, 43 - 1.5, 0.01);
    EXPECT_NEAR(cell->dlLabel()->frame().origin.x, 375 - 31 - 105, 0.01);
}

TEST_F(MeViewsTest, SwitchRowReportsEachTurnAndItsIconWaitsToBeShown) {
    startLoopback();
    startWindow();
    auto cell = alloc<ZVPrivateSettingCell>();
    cell->initWithStyle(UITableViewCellStyle::Default, ZVPrivateSettingCell::kIdentifier);
    cell->setFrame(CGRectMake(0, 40, 375, 43));
    home->view()->addSubview(cell);
    std::vector<std::string> heard;
    cell->setBlock([&](const std::string& value) { heard.push_back(value); });
    settle(0.1);
    tap(cell->mySwitch());
    tap(cell->mySwitch());
    // The switch starts off, so the first tap reports "1" and the second "0".
    EXPECT_EQ(heard, (std::vector<std::string>{"1", "0"}));
    // Setting the value from code reports nothing.
    cell->mySwitch()->setOn(true, false);
    // Still two entries. Otherwise filling a row from a record would look like a change made by
    // the user.
    EXPECT_EQ(heard.size(), 2u);
    // The title does not turn the switch.
    tap(cell->titelLabel());
    EXPECT_EQ(heard.size(), 2u);
    ASSERT_TRUE(cell->im());
    // The picture is already loaded while the view is hidden, so a page has no more to do than
    // show it.
    EXPECT_TRUE(cell->im()->isHidden());
    EXPECT_TRUE(cell->im()->image());
}

TEST_F(MeViewsTest, InformationRowMovesItsDetailWhenTheArrowIsHidden) {
    struct Row {
        const platform::ScreenPreset* screen;
        bool hidden;
        CGFloat rightGap;  // design points from the right edge
    };
    // Hiding the arrow moves the detail to the right: its edge goes from 375 - 37 = 338 to 375 -
    // 25 = 350. At 414 points wide the gap grows to 27.6, which puts the edge at 386.4.
    const Row rows[] = {{&platform::Screen375x667, false, 37},
                        {&platform::Screen375x667, true, 25},
                        {&platform::Screen414x896, true, 25}};
    startLoopback();
    for (const Row& row : rows) {
        startWindow(*row.screen);
        const CGFloat W = zv::screenWidth(), S = W / 375;
        auto cell = alloc<ZVInformationCell>();
        cell->initWithStyle(UITableViewCellStyle::Default, ZVInformationCell::kIdentifier);
        cell->withTitleString(std::string("佐维号"), std::string(kDaveNumber), row.hidden);
        EXPECT_EQ(cell->im()->isHidden(), row.hidden);
        // Measures the right edge, so the result does not depend on the width of the label.
        EXPECT_NEAR(CGRectGetMaxX(cell->detelLabel()->frame()), W - row.rightGap * S, 0.01);
        EXPECT_EQ(cell->detelLabel()->text(), kDaveNumber);
    }
}

TEST_F(MeViewsTest, AvatarRowTapsAnywhereOnTheWhiteRow) {
    startLoopback();
    startWindow();
    auto row = alloc<ZVInformationHeadView>();
    row->initWithFrame(CGRectMake(0, 6, 375, 107));
    home->view()->addSubview(row);
    row->relaodDataWithNanme(std::string("Dave Li"), std::string(kDaveId));
    int taps = 0;
    row->setBlock([&](const std::string&) { ++taps; });
    settle(0.1);
    // The name's first two characters stand in the avatar label.
    EXPECT_EQ(row->titelLabel()->text(), "Da");
    // The point is in window coordinates: 64 to the home view, 6 to the row, 23 past the grey
    // strip and 40 into the white part, 133 in all. The later tap at 80 is 10 points into the row
    // and so still on the strip.
    finger->tap(CGPointMake(30, 64 + 6 + 23 + 40));
    settle(0.3);
    EXPECT_EQ(taps, 1);
    // Above the white row: the grey strip does nothing.
    finger->tap(CGPointMake(30, 64 + 6 + 10));
    settle(0.3);
    EXPECT_EQ(taps, 1);
}

}  // namespace
}  // namespace metest
