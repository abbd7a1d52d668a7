// The slip and report cards and the "分享注单" popup over a real window at
// 375 × 667 against the local service host: what the cards and the popup
// show, following a slip, and the slips that must not be followed.
#include "Automation/Query.h"
#include "Render/Renderer.h"
#include "Testing/Golden/GoldenImage.h"
#include "Testing/Harness.h"
#include "UIKit/UIScreen.h"
#include "Vessa/Networking/Config/AppConfig.h"
#include "Vessa/Networking/Session/RXLogonSingleton.h"
#include "Vessa/Networking/Transport/RXTransportSettings.h"
#include "devhost/Server.h"
#include "modules/plans/Screens/Share/KBChatShareMessageView.h"
#include "modules/plans/Screens/Share/ZVShareModifyShowView.h"
#include "modules/plans/Screens/Share/ZVShareModifyView.h"
#include "platform/UIKit/Controllers/ControllersTestSupport.h"

namespace {

// A tolerant golden of the whole window at scale 1.
void expectPopupGolden(const Ref<UIWindow>& window, const char* name) {
    // The golden is tied to the pinned fonts. Without them this check is passed over, while the
    // snapshots that the tests write are still made.
    if (!rendertest::pinnedFontsPresent()) return;
    RenderOptions options;
    options.scale = 1;
    auto surface = Renderer::renderWindow(window, options);
    PC_EXPECT_GOLDEN(surface.get(), name);
}

// The sent amounts are 12.5 + 1.00 + 20.00 = 33.50, the first as a number and the others as texts,
// so both forms get read. The lottery name and the bet details stand on the first line alone. Bet
// type 2 makes the editor change multiples and units; type 1, used further down, makes it change
// the stake.
const char* kSlip = R"({"type": 1, "username": "Eve", "betType": 2, "data": [
  {"lotteryCode": "CQSSC", "playDetailCode": "0315", "bettingNumber": "1,3,5", "bettingCount": "3",
   "bettingAmount": 12.5, "bettingPoint": "-1", "bettingUnit": "1", "bettingIssue": "20261217058",
   "graduationCount": "2", "lotteryName": "重庆时时彩", "betDetail": ["定位胆 1,3,5", "大小 大", "组六 2,4"]},
  {"lotteryCode": "CQSSC", "playDetailCode": "0315", "bettingNumber": "大", "bettingCount": "5",
   "bettingAmount": "1.00", "bettingPoint": "-1", "bettingUnit": "0.1", "bettingIssue": "20261217058",
   "graduationCount": "1"},
  {"lotteryCode": "CQSSC", "playDetailCode": "0315", "bettingNumber": "2,4", "bettingCount": "1",
   "bettingAmount": "20.00", "bettingPoint": "-1", "bettingUnit": "1", "bettingIssue": "20261217058",
   "graduationCount": "10"}]})";

class SlipPopupTest : public vctest::ControllersTest {
  public:
    void SetUp() override {
        // The base fixture goes first, because the window and the controllers used below come from
        // it.
        vctest::ControllersTest::SetUp();
        ::setenv(RXTransportSettings::kRandomEnv, "a0123456789", 1);
        devhost::ServerOptions options;
        // The random header in the seed is the same text as the one just put in the environment,
        // so the client and the host agree on it. The seeded user is the one the session below is
        // created for.
        options.seed = devhost::Json::parse(R"({"version": 1,
          "settings": {"random_header": "a0123456789"},
          "users": [{"user_id": "10000001", "zv_id": "M000000001", "user_name": "Alice"}]})");
        options.controls = true;
        std::string error;
        server_ = devhost::Server::start(options, &error);
        // A host that did not start ends the set-up here, before its port is read.
        ASSERT_TRUE(server_) << error;
        ::setenv(AppConfig::kHostEnvironmentKey,
                 ("http://127.0.0.1:" + std::to_string(server_->port())).c_str(), 1);
        // The token is made inside the host's own state and then given to the client's shared
        // session, so requests go out as the seeded user without a logon.
        std::string token;
        server_->withState(
            [&](devhost::State& st) { token = st.createSession("10000001", std::nullopt).token; });
        RXLogonSingleton::shared()->setToken(token);
        show(controller("chat"));
        // Registers the card types 108 and 109, which slipCard and the report check ask for by
        // number. TearDown clears the same two.
        kb_plans::installShareViews();
    }
    void TearDown() override {
        // The registry is static, so entries left in it would be seen by later tests.
        KBChatReuseMessageView::registerMessageView(108, nullptr);
        KBChatReuseMessageView::registerMessageView(109, nullptr);
        // The server is null when it failed to start, and TearDown runs in that case too.
        if (server_) server_->stop();
        ::unsetenv(AppConfig::kHostEnvironmentKey);
        vctest::ControllersTest::TearDown();
    }

    // The card comes from the registry, so the installed type is tested along with it. The check
    // is an EXPECT because an ASSERT cannot be used in a function that returns a value; on failure
    // the caller gets null.
    Ref<KBChatShareMessageView> slipCard(const std::string& body) {
        auto v = std::dynamic_pointer_cast<KBChatShareMessageView>(
            KBChatReuseMessageView::messageViewWithMessageType(108));
        EXPECT_TRUE(v);
        if (v) v->fillWithBody(body);
        return v;
    }
    // Looks at the direct subviews of the application's windows and returns the first popup found,
    // or null when none is up. The tests use that null to tell that the popup has closed.
    static Ref<ZVShareModifyShowView> popup() {
        for (const auto& w : UIApplication::sharedApplication()->windows())
            for (const auto& v : w->subviews())
                if (auto p = std::dynamic_pointer_cast<ZVShareModifyShowView>(v)) return p;
        return nullptr;
    }
    static Ref<UIView> shown(const std::string& text) {
        automation::Query q;
        q.text = text;
        return automation::find(q);
    }
    // Counts the bets the host has stored. A followed slip is one bet however many lines it has,
    // so the three-line slip gives 1.
    size_t bets() {
        size_t n = 0;
        server_->withState([&](devhost::State& st) { n = st.plans.bets.size(); });
        return n;
    }
    // Counts the requests made to the betting address as the host logged them, whether or not a
    // bet came of them. A zero here shows that nothing was sent, which a zero from bets() would
    // not.
    size_t betCalls() {
        size_t n = 0;
        server_->withState([&](devhost::State& st) {
            for (const auto& e : st.requests) n += e.target == "/api/v1/betting/addBetting";
        });
        return n;
    }

    std::unique_ptr<devhost::Server> server_;
};

TEST_F(SlipPopupTest, CardsShowTheirFieldsAsSent) {
    auto slip = slipCard(kSlip);
    EXPECT_EQ(slip->gameName.lock()->text(), "重庆时时彩");
    // The number before 期 is the play detail code "0315", not the betting issue.
    EXPECT_EQ(slip->nperLabel.lock()->text(), "0315期");
    EXPECT_EQ(slip->regularLabel.lock()->text(), "1,3,5");
    EXPECT_EQ(slip->moneyLabel.lock()->text(), "12.5") << "the first line's amount, not the total";
    EXPECT_EQ(slip->contentSize().width, 216);
    EXPECT_EQ(slip->contentSize().height, 85);
    // An unreadable body leaves the fields empty, but the fixed 期 is still appended.
    auto broken = slipCard("not json");
    EXPECT_EQ(broken->gameName.lock()->text(), "");
    EXPECT_EQ(broken->nperLabel.lock()->text(), "期");

    auto report = std::dynamic_pointer_cast<KBChatReuseRecordView>(
        KBChatReuseMessageView::messageViewWithMessageType(109));
    ASSERT_TRUE(report);
    report->fillWithBody(
        R"({"type": 2, "data": [{"betAmount": "100", "returnAmount": "0", "profit": "-100"}]})");
    EXPECT_EQ(report->TZMoneyLabel.lock()->text(), "100");
    EXPECT_EQ(report->ZJMoneyLabel.lock()->text(), "0");
    EXPECT_EQ(report->YKMoneyLabel.lock()->text(), "-100");
    EXPECT_EQ(report->contentSize().height, 107);
}

TEST_F(SlipPopupTest, ButtonOpensThePopupAndFollowingReachesTheHost) {
    auto slip = slipCard(kSlip);
    slip->setFrame(CGRectMake(40, 120, 216, 85));
    window->addSubview(slip);
    settle(0.1);
    // A tap just outside the button's edge still opens the popup.
    auto button = slip->castBtn.lock();
    // The button's bounds are converted to window coordinates because the finger taps in those.
    // The tap lands 6 points to the right of the edge, at mid-height.
    const CGRect b = button->convertRectToView(button->bounds(), window);
    finger.tap(CGPointMake(b.origin.x + b.size.width + 6, b.origin.y + b.size.height / 2));
    settle(0.3);
    auto p = popup();
    ASSERT_TRUE(p);
    // The name is masked to its first two characters, three stars and its last one: "Eve" becomes
    // "Ev***e".
    EXPECT_TRUE(shown("分享会员: Ev***e"));
    // The issue is shown without its first four characters, so 20261217058 reads 1217058.
    EXPECT_TRUE(shown("重庆时时彩: 1217058"));
    EXPECT_EQ(p->amountRow()->attributedText()->string(), "投注金额: 33.50元");
    EXPECT_TRUE(shown("定位胆 1,3,5\n大小 大\n组六 2,4"));
    ASSERT_TRUE(p->editLink());
    EXPECT_EQ(p->editLink()->text(), "  修改");
    window->layoutIfNeeded();
    EXPECT_TRUE(window->snapshotPNG(rendertest::outputPath("plans_slip_popup.png")));
    expectPopupGolden(window, "plans/slip-popup.png");

    finger.tap(centerOf(shown("我要跟投")));
    EXPECT_FALSE(popup()) << "the popup is gone before the request leaves";
    // The answer arrives asynchronously, so the toast is waited for. The host's counts are read
    // after it, when the request must have been handled.
    ASSERT_TRUE(platform::testing::waitFor([&] { return shown("跟投成功") != nullptr; }, 10));
    EXPECT_EQ(bets(), 1u);
    EXPECT_EQ(betCalls(), 1u);
    settle(0.4);
    EXPECT_TRUE(window->snapshotPNG(rendertest::outputPath("plans_follow_toast.png")));
}

TEST_F(SlipPopupTest, SlipsThatWouldBetOtherLinesAreNotFollowed) {
    auto body = JsonValue::parse(kSlip);
    // An object where a text is expected spoils one line of three. The whole slip must then be
    // refused, since following the other two would place a different bet from the one shown.
    body["data"][1]["bettingNumber"] = JsonValue::object();  // an unreadable line
    ZVShareModifyShowView::initWithWebShareBox(KBShareZDModel::cofigJson(body.dump()), "Eve");
    settle(0.1);
    finger.tap(centerOf(shown("我要跟投")));
    settle(0.2);
    EXPECT_TRUE(shown("数据有误~"));
    EXPECT_TRUE(popup()) << "the popup stays";
    // Leaves time for a late request to reach the host, so that the zero count means something.
    settle(2.5);
    EXPECT_EQ(betCalls(), 0u);
    finger.tap(centerOf(shown("关闭")));
    settle(0.2);
    EXPECT_FALSE(popup());

    // No bet type: no edit link; an unreadable body: following does nothing.
    body = JsonValue::parse(kSlip);
    body.erase("betType");
    body["data"][0].erase("betType");
    auto plain =
        ZVShareModifyShowView::initWithWebShareBox(KBShareZDModel::cofigJson(body.dump()), "");
    // The edit link depends on the bet type, because without one there is no telling which value
    // the editor should change.
    EXPECT_FALSE(plain->editLink());
    EXPECT_TRUE(shown("分享会员: ***"));
    plain->leftActionss();
    // A missing model is what the popup gets for a body that could not be read. It still opens,
    // with a total of 0.00, and following it must neither send a request nor close it.
    auto none = ZVShareModifyShowView::initWithWebShareBox(std::nullopt, "AB");
    EXPECT_EQ(none->amountRow()->attributedText()->string(), "投注金额: 0.00元");
    none->rightActionShare();
    settle(0.2);
    EXPECT_TRUE(popup());
    EXPECT_EQ(betCalls(), 0u);
}

// The qualified call picks the table's own lookup even if the editor declares the same name. It
// gives null for a row that is not on screen or has another cell class. The returned pointer is
// borrowed, so it is good for as long as the table holds the cell.
ZVShareModifyViewCell* rowOf(const Ref<ZVShareModifyView>& editor, int64_t row) {
    return dynamic_cast<ZVShareModifyViewCell*>(
        editor->UITableView::cellForRowAtIndexPath(NSIndexPath::indexPathForRow(row, 0)).get());
}

TEST_F(SlipPopupTest, EditedStakesAreWhatIsFollowed) {
    auto p = ZVShareModifyShowView::initWithWebShareBox(KBShareZDModel::cofigJson(kSlip), "Eve");
    settle(0.1);
    finger.tap(centerOf(p->editLink()));
    settle(0.2);
    auto editor = p->listView();
    ASSERT_TRUE(editor);
    EXPECT_TRUE(p->card()->isHidden());
    // 85 points for the fixed parts and 55 for a row: 85 + 165 = 250.
    EXPECT_EQ(editor->frame().size.height, 85 + 3 * 55);
    // Before an edit the total is the sum of the sent amounts. Worked out from the first line's
    // fields it would be 2 × 2 × 1 × 3 = 12 and not 12.5, and the total 33.00, so this also shows
    // that opening the editor recalculates nothing.
    EXPECT_EQ(editor->footLa()->attributedText()->string(), "确认:  (33.50元)");
    window->layoutIfNeeded();
    EXPECT_TRUE(window->snapshotPNG(rendertest::outputPath("plans_editor_multiple.png")));
    expectPopupGolden(window, "plans/stake-editor.png");

    // "+" on the first row (multiple 2 → 3), 角 on the second.
    auto* first = rowOf(editor, 0);
    ASSERT_TRUE(first);
    finger.tap(centerOf(first->addLa));
    settle(0.2);
    EXPECT_EQ(first->valueLa->text(), "3");
    auto* second = rowOf(editor, 1);
    ASSERT_TRUE(second);
    // Index 1 is the 角 label, unit 0.1. The line was sent with that unit, so its amount stays
    // 1.00.
    finger.tap(centerOf(second->laArray[1]));
    settle(0.2);
    // 2 × 3 × 1 × 3 + 2 × 1 × 0.1 × 5 + 2 × 10 × 1 × 1 = 18 + 1 + 20.
    EXPECT_EQ(editor->footLa()->attributedText()->string(), "确认:  (39.00元)");
    // The footer is also the confirm button: a tap on it closes the editor, brings the card back
    // and hands over the edited lines.
    finger.tap(centerOf(editor->footLa()));
    settle(0.2);
    EXPECT_FALSE(editor->superview());
    EXPECT_FALSE(p->card()->isHidden());
    EXPECT_EQ(p->amountRow()->attributedText()->string(), "投注金额: 39.00元");

    finger.tap(centerOf(shown("我要跟投")));
    ASSERT_TRUE(platform::testing::waitFor([&] { return shown("跟投成功") != nullptr; }, 10));
    devhost::Json lines;
    // The lines are copied out inside the callback, so the checks below work on a copy and not on
    // the host's live state.
    server_->withState([&](devhost::State& st) { lines = st.plans.bets.at(0).lines; });
    EXPECT_EQ(lines[0]["graduationCount"], "3");
    // The edited amount replaces the sent 12.5 and is written with two decimals: 2 × 3 × 1 × 3 =
    // 18.00. The third line was not touched, and its point must arrive as it was sent.
    EXPECT_EQ(lines[0]["bettingAmount"], "18.00");
    EXPECT_EQ(lines[1]["bettingUnit"], "0.1");
    EXPECT_EQ(lines[1]["bettingAmount"], "1.00");
    EXPECT_EQ(lines[2]["bettingPoint"], "-1");
}

TEST_F(SlipPopupTest, StakeModeAndDismissingTheEditor) {
    const char* stake = R"({"type": 1, "username": "Eve", "betType": 1, "data": [
      {"bettingCount": "2", "bettingAmount": "10", "bettingUnit": "1", "graduationCount": "1",
       "bettingIssue": "20261217033", "lotteryName": "北京赛车", "betDetail": ["冠军 01,05", "大"]},
      {"bettingCount": "3", "bettingAmount": "6", "bettingUnit": "1", "graduationCount": "1"}]})";
    auto p = ZVShareModifyShowView::initWithWebShareBox(KBShareZDModel::cofigJson(stake), "Eve");
    EXPECT_EQ(p->amountRow()->attributedText()->string(), "投注金额: 16.00元");
    p->tapActionSh();
    settle(0.2);
    auto editor = p->listView();
    ASSERT_TRUE(editor);
    auto* first = rowOf(editor, 0);
    // In stake mode the row shows the stake for one bet, the amount divided by the count: 10 / 2 =
    // 5. One "+" makes it 6, so the line becomes 6 × 2 = 12 and the total 12 + 6 = 18.00.
    EXPECT_EQ(first->valueLa->text(), "5");
    EXPECT_EQ(first->beiLa->text(), "元");
    finger.tap(centerOf(first->addLa));
    settle(0.2);
    EXPECT_EQ(editor->footLa()->attributedText()->string(), "确认:  (18.00元)");
    // A tap on the editor's own rows never closes it; one outside drops the copy.
    finger.tap(centerOf(first->titelLabel));
    settle(0.2);
    EXPECT_TRUE(editor->superview());
    finger.tap(CGPointMake(5, 5));
    settle(0.2);
    EXPECT_FALSE(editor->superview());
    EXPECT_FALSE(p->card()->isHidden());
    EXPECT_EQ(p->amountRow()->attributedText()->string(), "投注金额: 16.00元");
    // The model keeps the sent text "10", which shows that the "+" above changed the editor's copy
    // alone.
    EXPECT_EQ(p->mo()->itemDatas[0].bettingAmount, "10");
    p->leftActionss();
}

TEST_F(SlipPopupTest, TallEditorIsCappedAndScrollsToItsConfirmLine) {
    auto body = JsonValue::parse(kSlip);
    JsonValue lines = JsonValue::array(), detail = JsonValue::array();
    // Twelve rows would need 85 + 12 × 55 = 745 points, more than the 667 - 40 = 627 the editor
    // may take, so the cap comes into play.
    for (int i = 0; i < 12; ++i) {
        lines.push_back(body["data"][1]);
        detail.push_back("第" + std::to_string(i + 1) + "注");
    }
    // The details go on the first line, where the popup reads them in the base slip; the line
    // copied here has none.
    lines[0]["betDetail"] = detail;
    body["data"] = lines;
    auto p =
        ZVShareModifyShowView::initWithWebShareBox(KBShareZDModel::cofigJson(body.dump()), "Eve");
    p->tapActionSh();
    settle(0.2);
    auto editor = p->listView();
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->frame().size.height, window->bounds().size.height - 40);
    EXPECT_EQ(editor->center().y, window->bounds().size.height / 2);
    EXPECT_GT(editor->contentSize().height, editor->frame().size.height);
    // Scrolls to the very end without animation, so the footer is in place within the window
    // before it is tapped.
    editor->setContentOffset(
        CGPointMake(0, editor->contentSize().height - editor->frame().size.height), false);
    settle(0.2);
    window->layoutIfNeeded();
    EXPECT_TRUE(window->snapshotPNG(rendertest::outputPath("plans_editor_capped.png")));
    finger.tap(centerOf(editor->footLa()));
    settle(0.2);
    EXPECT_FALSE(editor->superview());
    p->leftActionss();
}

}  // namespace

// On the 414 × 896 screen every size scales by 414 / 375 but the 1-point
// lines and the card's first height: the popup and the editor with its
// three rows, each held against a tolerant golden.
TEST_F(SlipPopupTest, PopupAndEditorScaleOnTheWideScreen) {
    // The screen is changed and the window resized before the popup is made, so its sizes are
    // worked out for the new width.
    platform::testing::setScreen(platform::Screen414x896);
    window->setFrame(UIScreen::mainScreen()->bounds());
    settle(0.1);
    const CGFloat s = 414.0 / 375.0;
    auto p = ZVShareModifyShowView::initWithWebShareBox(KBShareZDModel::cofigJson(kSlip), "Eve");
    settle(0.1);
    ASSERT_EQ(p->frame().size.width, 414);
    EXPECT_DOUBLE_EQ(p->card()->frame().size.width, 270 * s);
    EXPECT_DOUBLE_EQ(p->card()->center().x, 207);
    EXPECT_DOUBLE_EQ(p->card()->center().y, 448);
    // The amount row sits below a 58-point top part and two 24-point rows: (58 + 48) × 1.104 =
    // 117.024.
    EXPECT_DOUBLE_EQ(p->amountRow()->frame().origin.y, 58 * s + 24 * s * 2);
    EXPECT_DOUBLE_EQ(p->amountRow()->frame().size.width, 230 * s);
    ASSERT_TRUE(p->editLink());
    EXPECT_GT(p->editLink()->frame().origin.x, 25 * s);
    auto follow = shown("我要跟投");
    ASSERT_TRUE(follow);
    EXPECT_DOUBLE_EQ(follow->frame().origin.x, 135 * s);
    // The button fills the right half of the 270-point card, and the 1-point line taken off is not
    // scaled: 135 × 1.104 - 1 = 148.04.
    EXPECT_DOUBLE_EQ(follow->frame().size.width, 135 * s - 1);
    window->layoutIfNeeded();
    EXPECT_TRUE(window->snapshotPNG(rendertest::outputPath("plans_slip_popup_414.png")));
    expectPopupGolden(window, "plans/slip-popup-414.png");

    finger.tap(centerOf(p->editLink()));
    settle(0.2);
    auto editor = p->listView();
    ASSERT_TRUE(editor);
    // The cap of window height less 40 does not interfere here: 250 × 1.104 = 276, far below 856.
    EXPECT_DOUBLE_EQ(editor->frame().size.height, (85 + 3 * 55) * s);
    EXPECT_DOUBLE_EQ(editor->frame().size.width, 414);
    EXPECT_DOUBLE_EQ(editor->center().y, 448);
    auto* first = rowOf(editor, 0);
    ASSERT_TRUE(first);
    EXPECT_DOUBLE_EQ(first->addLa->frame().origin.x, 104 * s);
    EXPECT_DOUBLE_EQ(first->frame().size.height, 55 * s);
    window->layoutIfNeeded();
    EXPECT_TRUE(window->snapshotPNG(rendertest::outputPath("plans_editor_multiple_414.png")));
    expectPopupGolden(window, "plans/stake-editor-414.png");
    p->leftActionss();
}

// A slip of many lines: the card stays within the window, so its rows,
// "  修改", "关闭" and "我要跟投" can all be reached, and the contents
// scroll in their own box.
TEST_F(SlipPopupTest, ManyLinedSlipKeepsThePopupWithinTheWindow) {
    auto body = JsonValue::parse(kSlip);
    JsonValue lines = JsonValue::array(), detail = JsonValue::array();
    for (int i = 0; i < 200; ++i) {
        lines.push_back(body["data"][1]);
        detail.push_back("第" + std::to_string(i + 1) + "注");
    }
    lines[0]["betDetail"] = detail;
    body["data"] = lines;
    auto p =
        ZVShareModifyShowView::initWithWebShareBox(KBShareZDModel::cofigJson(body.dump()), "Eve");
    settle(0.1);
    const CGRect card = p->card()->frame();
    // The limit is 667 - 40 = 627, and a centred card of that height starts at (667 - 627) / 2 =
    // 20, the smallest origin allowed below.
    EXPECT_LE(card.size.height, window->bounds().size.height - 40);
    EXPECT_GE(card.origin.y, 20);
    ASSERT_TRUE(p->contentsBox());
    // Content taller than its box is what makes the box scroll. Were they equal, the box would
    // have grown with the text and pushed the buttons out.
    EXPECT_GT(p->contentsBox()->contentSize().height, p->contentsBox()->frame().size.height);
    for (const char* text : {"分享会员: Ev***e", "  修改", "关闭", "我要跟投"}) {
        auto v = shown(text);
        ASSERT_TRUE(v) << text;
        // The views sit at different depths, so their bounds are brought to window coordinates
        // before being compared with the window.
        const CGRect r = v->convertRectToView(v->bounds(), window);
        EXPECT_TRUE(CGRectContainsRect(window->bounds(), r)) << text;
    }
    // 200 lines of 1.00 each: the total covers the lines that are scrolled out of sight as well.
    EXPECT_EQ(p->amountRow()->attributedText()->string(), "投注金额: 200.00元");
    // The close button still closes it.
    finger.tap(centerOf(shown("关闭")));
    settle(0.2);
    EXPECT_FALSE(popup());
}
