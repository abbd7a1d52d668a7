// Alerts and action sheets shown over a screen: their place (a centred card
// 270 wide, or a sheet at the bottom) over a dimmed backdrop, a tap on an
// action running its handler only after the alert has gone, disabled
// actions, text fields typed into, and a picture for people to look at.
#include "Automation/Query.h"
#include "Automation/Typing.h"
#include "PresentationTestSupport.h"
#include "UIKit/UIAlertController.h"
#include "UIKit/UIButton.h"
#include "UIKit/UILabel.h"
#include "UIKit/UITextField.h"

namespace presenttest {
namespace {

// Fixture that builds alerts whose actions write to the shared log, and taps their buttons by
// position. The tests mostly follow one path: add the actions, present from the presenter,
// settle() so the alert is at rest, clear the log, tap, settle() again and compare the log with
// the exact list expected.
class AlertTest : public PresentationTest {
  public:
    // Returns the alert without actions and not yet presented; title and message are fixed, so a
    // test varies only the style and the actions it adds.
    Ref<UIAlertController> alert(UIAlertControllerStyle style = UIAlertControllerStyle::Alert) {
        return UIAlertController::alertControllerWithTitle("删除聊天记录", "删除后将无法恢复",
                                                           style);
    }
    // Logs "handler(<title>)" together with whether the alert was still
    // presented when the handler ran.
    Ref<UIAlertAction> action(const std::string& title,
                              UIAlertActionStyle style = UIAlertActionStyle::Default) {
        // The handler shares the log but holds the presenter weakly: an action lives on in its
        // alert, and a strong capture would let it keep the presenter alive as well.
        return UIAlertAction::actionWithTitle(
            title, style,
            [log = log, presenter = Weak<UIViewController>(presenter),
             title](const Ref<UIAlertAction>&) {
                // A handler run too early logs "handler(确定) while presented", which no expected
                // list contains, so the plain equality checks also test the timing. A presenter
                // that is already gone adds no suffix.
                auto p = presenter.lock();
                log->push_back("handler(" + title + ")" +
                               (p && p->presentedViewController() ? " while presented" : ""));
            });
    }
    // The centre is worked out at the moment of the call, so the alert has to be presented and
    // settled first.
    void tapButton(const Ref<UIButton>& button) { finger.tap(centerOf(button)); }
};

TEST_F(AlertTest, ATappedActionRunsItsHandlerAfterTheAlertIsGone) {
    // Declared outside the block: once the test's own references end with it, expired() shows
    // whether anything else still holds the alert.
    Weak<UIViewController> weakAlert;
    {
        auto a = alert();
        weakAlert = a;
        auto ok = action("确定");
        a->addAction(action("取消", UIAlertActionStyle::Cancel));
        a->addAction(ok);
        presenter->presentViewController(a, true, logCompletion("presented"));
        settle();
        EXPECT_EQ(events(), Events{"presented"});
        // Drops "presented", so that the list can be compared with an empty one right after the
        // tap.
        log->clear();

        // No settle() before the next two checks: it would let the dismissal finish, and the state
        // in between could not be seen.
        tapButton(a->buttonForAction(ok));
        // The alert is on its way out; the handler waits for the end.
        EXPECT_TRUE(a->isBeingDismissed());
        EXPECT_EQ(events(), Events{});
        settle();
        EXPECT_EQ(events(), Events{"handler(确定)"});
        EXPECT_EQ(presenter->presentedViewController(), nullptr);
    }
    EXPECT_TRUE(weakAlert.expired());
    // The presenter never left the screen and the dim went with the alert.
    EXPECT_EQ(windowSubviews(), std::vector<Ref<UIView>>{presenter->view()});
}

TEST_F(AlertTest, TapsThatDoNothing) {
    struct Row {
        std::string name;
        // The rows are built before any alert exists, so each step is handed the fixture, the
        // alert and the action instead of capturing them.
        std::function<void(AlertTest&, const Ref<UIAlertController>&, const Ref<UIAlertAction>&)>
            act;
    };
    const std::vector<Row> rows = {
        {"a disabled action",
         [](AlertTest& t, const Ref<UIAlertController>& a, const Ref<UIAlertAction>& go) {
             // Switched off while the alert is already on screen, so the change has to take effect
             // on a button that is showing.
             go->setEnabled(false);
             t.tapButton(a->buttonForAction(go));
         }},
        {"a tap on the dimmed backdrop",
         [](AlertTest& t, const Ref<UIAlertController>&, const Ref<UIAlertAction>&) {
             // A centred card 270 wide leaves this point free on any window wider than 310: at 320
             // its left edge is at (320 - 270) / 2 = 25, right of x = 20.
             t.finger.tap(CGPointMake(20, 20));
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto a = alert();
        auto go = action("继续");
        a->addAction(go);
        presenter->presentViewController(a, false, nullptr);
        settle();
        log->clear();
        row.act(*this, a, go);
        settle();
        EXPECT_EQ(events(), Events{});
        // The empty log is not enough by itself: an alert that closed without running its handler
        // would leave it empty too.
        EXPECT_EQ(presenter->presentedViewController(), a);
        // The next row needs a presenter that shows nothing; otherwise its alert would be stacked
        // on this one and presentedViewController() would still give the old alert.
        presenter->dismissViewControllerAnimated(false, nullptr);
    }
}

TEST_F(AlertTest, ASecondTapWhileTheAlertLeavesRunsNoSecondHandler) {
    auto a = alert();
    auto ok = action("确定");
    auto other = action("其他");
    a->addAction(ok);
    a->addAction(other);
    presenter->presentViewController(a, false, nullptr);
    settle();
    log->clear();
    // Both points are taken while the alert is at rest, so the second tap lands where the other
    // button stood, whatever the first tap has set moving.
    const CGPoint okPoint = centerOf(a->buttonForAction(ok));
    const CGPoint otherPoint = centerOf(a->buttonForAction(other));
    finger.tap(okPoint);
    // Sent without a settle() after the first tap, so that tap's dismissal has not been waited
    // for.
    finger.tap(otherPoint);
    settle();
    // One exact entry rules out both the other action's handler and a second run of the first.
    EXPECT_EQ(events(), Events{"handler(确定)"});
}

TEST_F(AlertTest, CardAndSheetSitOverADimmedScreen) {
    struct Row {
        std::string name;
        UIAlertControllerStyle style;
        std::vector<std::string> titles;
        CGFloat width;
        // False drops only the vertical centring check; the horizontal one is made for sheets as
        // well.
        bool centred;
    };
    const CGRect screen = window->bounds();
    // The sheet's width follows the window. Being 16 narrower and centred, it keeps 8 free on each
    // side: a window 375 wide gives 359.
    const std::vector<Row> rows = {
        {"alert with two actions side by side",
         UIAlertControllerStyle::Alert,
         {"取消", "确定"},
         270,
         true},
        {"alert with three actions in a column",
         UIAlertControllerStyle::Alert,
         {"拍照", "从相册选择", "取消"},
         270,
         true},
        {"action sheet",
         UIAlertControllerStyle::ActionSheet,
         {"拍照", "从相册选择", "取消"},
         screen.size.width - 16,
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto a = alert(row.style);
        for (const auto& title : row.titles)
            a->addAction(action(
                title, title == "取消" ? UIAlertActionStyle::Cancel : UIAlertActionStyle::Default));
        presenter->presentViewController(a, true, nullptr);
        settle();
        // Converting to a null view gives window coordinates, so the card can be compared with the
        // window's bounds and with the buttons' frames below.
        const CGRect card = a->view()->convertRectToView(a->view()->bounds(), nullptr);
        EXPECT_EQ(card.size.width, row.width);
        if (row.centred) {
            EXPECT_NEAR(CGRectGetMidX(card), CGRectGetMidX(screen), 0.5);
            EXPECT_NEAR(CGRectGetMidY(card), CGRectGetMidY(screen), 0.5);
        } else {
            EXPECT_NEAR(CGRectGetMidX(card), CGRectGetMidX(screen), 0.5);
            // The sheet's lower edge must clear the safe area yet stay within 60 of the bottom.
            // With a height of 812 and a bottom inset of 34 it has to be above 752 and at most
            // 778.
            EXPECT_LE(CGRectGetMaxY(card), screen.size.height - window->safeAreaInsets().bottom);
            EXPECT_GT(CGRectGetMaxY(card), screen.size.height - 60);
        }
        // Every action's button lies inside the card, and they do not
        // overlap.
        std::vector<CGRect> frames;
        // Each button is compared with those before it, so three buttons give 0 + 1 + 2 = 3 pairs.
        // Buttons that only share an edge pass, because their intersection has no area.
        for (const auto& act : a->actions()) {
            const auto button = a->buttonForAction(act);
            ASSERT_NE(button, nullptr);
            const CGRect f = button->convertRectToView(button->bounds(), nullptr);
            EXPECT_TRUE(CGRectContainsRect(card, f)) << act->title();
            for (const CGRect& other : frames)
                EXPECT_TRUE(CGRectIsEmpty(CGRectIntersection(f, other))) << act->title();
            frames.push_back(f);
        }
        // The backdrop is dimmed: a translucent black view covers the
        // screen behind the card.
        auto pc =
            std::dynamic_pointer_cast<UIAlertPresentationController>(a->presentationController());
        // The cast gives null for any other kind of presentation controller; stopping here keeps
        // the lines below from dereferencing it.
        ASSERT_NE(pc, nullptr);
        ASSERT_NE(pc->dimmingView(), nullptr);
        EXPECT_EQ(pc->dimmingView()->convertRectToView(pc->dimmingView()->bounds(), nullptr),
                  screen);
        // The fade-in must have reached its full value, so the see-through look of the dim does
        // not come from the view's alpha.
        EXPECT_EQ(pc->dimmingView()->alpha(), 1);
        // Found by their texts, as automation finds them.
        automation::Query q;
        q.text = row.titles.front();
        // This also fixes the order of actions(): the first title added stays in front, even when
        // it is the cancel action.
        EXPECT_EQ(automation::find(q), a->buttonForAction(a->actions().front()));
        presenter->dismissViewControllerAnimated(false, nullptr);
    }
}

TEST_F(AlertTest, TextFieldsAreTypedIntoAndReadByTheHandler) {
    auto a =
        UIAlertController::alertControllerWithTitle("修改备注", "", UIAlertControllerStyle::Alert);
    a->addTextFieldWithConfigurationHandler(
        [](const Ref<UITextField>& f) { f->setPlaceholder("备注名"); });
    a->addTextFieldWithConfigurationHandler(
        [](const Ref<UITextField>& f) { f->setPlaceholder("电话"); });
    // Filled by reference from the handler, so it has to outlive the alert; the settle() after the
    // tap runs the handler while this is still in scope.
    std::vector<std::string> read;
    // A strong capture would make a ring of alert, action and handler, and the alert would never
    // be released.
    Weak<UIAlertController> weakAlert = a;
    a->addAction(UIAlertAction::actionWithTitle("保存", UIAlertActionStyle::Default,
                                                [&read, weakAlert](const Ref<UIAlertAction>&) {
                                                    // The alert is still alive for its handler,
                                                    // fields and all.
                                                    auto alert = weakAlert.lock();
                                                    // Inside the lambda a failed assertion leaves only
                                                    // the lambda; the list then stays empty and the
                                                    // comparison at the end fails too.
                                                    ASSERT_NE(alert, nullptr);
                                                    for (const auto& f : alert->textFields())
                                                        read.push_back(f->text());
                                                }));
    presenter->presentViewController(a, true, nullptr);
    settle();
    ASSERT_EQ(a->textFields().size(), 2u);

    // typeText() is given no target, so the tap before it is what chooses the field that receives
    // the text.
    finger.tap(centerOf(a->textFields()[0]));
    ASSERT_TRUE(automation::typeText("老王"));
    finger.tap(centerOf(a->textFields()[1]));
    ASSERT_TRUE(automation::typeText("123"));
    EXPECT_EQ(a->textFields()[0]->text(), "老王");
    EXPECT_EQ(a->textFields()[1]->text(), "123");

    tapButton(a->buttonForAction(a->actions().front()));
    // Gives up the test's own reference while the alert is leaving, so that the handler finds it
    // alive only if the presentation still holds it.
    a.reset();
    settle();
    EXPECT_EQ(read, (std::vector<std::string>{"老王", "123"}));
    EXPECT_TRUE(weakAlert.expired());
}

TEST_F(AlertTest, PictureOfAnAlertOverAScreen) {
    // The dimmed pixel checked below follows from this colour: 40 % black leaves 60 %, so 0.93 *
    // 255 * 0.6 = 142, and likewise 145 and 150.
    presenter->view()->setBackgroundColor(UIColor(0.93, 0.95, 0.98, 1));
    auto label = alloc<UILabel>();
    label->initWithFrame(CGRectMake(20, 100, 335, 30));
    label->setText("聊天设置");
    presenter->view()->addSubview(label);
    auto a = alert();
    a->addAction(action("取消", UIAlertActionStyle::Cancel));
    a->addAction(action("删除", UIAlertActionStyle::Destructive));
    presenter->presentViewController(a, true, nullptr);
    settle();
    ASSERT_TRUE(window->snapshotPNG(rendertest::outputPath("alert-over-screen.png")));
    window->layoutIfNeeded();
    RenderOptions options;
    // At scale 1 a pixel is a point, so view coordinates can be used as pixel positions unchanged.
    options.scale = 1;
    auto surface = Renderer::renderWindow(window, options);
    // The screen behind is dimmed by 40 % black; the card stays light.
    EXPECT_TRUE(rendertest::near(rendertest::pixel(surface.get(), 10, 600),
                                 rendertest::RGBA{142, 145, 150, 255}, 3));
    // The sample lies 100 right of the card's middle and 10 below its top. Half of 270 is 135, so
    // it is still 35 inside the right edge.
    const CGRect card = a->view()->convertRectToView(a->view()->bounds(), nullptr);
    EXPECT_TRUE(rendertest::near(
        rendertest::pixel(surface.get(), int(CGRectGetMidX(card)) + 100, int(card.origin.y) + 10),
        rendertest::RGBA{247, 247, 247, 255}, 3));
}

}  // namespace
}  // namespace presenttest
