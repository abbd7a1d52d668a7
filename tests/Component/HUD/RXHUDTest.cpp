// The HUD over a real window on the virtual clock: one overlay per view,
// durations and their corrections, the warnings naming the page, loading
// overlays reusing what is there, hiding the front-most only, the key
// window forms, and calls from a background thread landing on the main one.
#include "Component/HUD/RXHUD.h"

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "Kits/Logging/LogCapture.h"
#include "Kits/Overlay/Toast.h"
#include "UIKit/UIButton.h"
#include "platform/UIKit/Controllers/ControllersTestSupport.h"

namespace {

// Target for the button's touch events; the count tells whether a tap got past an overlay.
class TapCounter : public NSObject {
    PF_CLASS(TapCounter, NSObject)
  public:
    int taps = 0;
    void tapped() { ++taps; }
};

class RXHUDTest : public vctest::ControllersTest {
  public:
    // The base class comes first because it provides what controller() and show() work with. The
    // log is cleared last, so each test sees only the lines it causes itself.
    void SetUp() override {
        vctest::ControllersTest::SetUp();
        screen = controller("会话");
        show(screen);
        button = alloc<UIButton>();
        // Placed on the screen's own view, under any overlay that is added later.
        button->initWithFrame(CGRectMake(20, 500, 100, 60));
        button->addTarget(counter, &TapCounter::tapped, UIControlEvents::TouchUpInside);
        screen->view()->addSubview(button);
        logs.clear();
    }
    Ref<UIView> view() { return screen->view(); }
    // Without an argument it looks at the screen's view, not at the key window; tests for the
    // window pass `window`.
    std::vector<Ref<ProgressOverlay>> huds(const Ref<UIView>& v = nullptr) {
        return RXHUD::allHUDsForView(v ? v : view());
    }
    std::vector<std::string> warnings() { return logs.texts(kits::LogFlag::Warning); }
    std::vector<std::string> errors() { return logs.texts(kits::LogFlag::Error); }
    // Runs `fn` on a thread of its own and waits for it.
    static void offMain(const std::function<void()>& fn) { std::thread(fn).join(); }

    Ref<vctest::LoggingController> screen;
    Ref<UIButton> button;
    Ref<TapCounter> counter = alloc<TapCounter>();
    kits::testing::LogCapture logs;
};

TEST_F(RXHUDTest, TextMessageLifetimes) {
    struct Row {
        std::string name;
        std::optional<std::string> text;
        double duration;
        double shownFor;  // seconds the overlay stays before its fade starts; < 0: never shown
        // The exact lines expected, so an unexpected warning fails a row as well.
        std::vector<std::string> warnings, errors;
    };
    const std::vector<Row> rows = {
        {"plain", "已发送", 1.5, 1.5, {}, {}},
        {"empty text is shown", "", 2.5, 2.5, {}, {}},
        {"negative becomes 2.5", "稍后重试", -1, 2.5, {RXHUD::kNegativeDurationWarning}, {}},
        {"zero hides at once", "好", 0, 0, {}, {}},
        {"nil text", std::nullopt, 2, -1, {}, {RXHUD::kNilTextError}},
    };
    for (const Row& row : rows) {
        logs.clear();
        RXHUD::showMessage(row.text, row.duration, view());
        EXPECT_EQ(warnings(), row.warnings) << row.name;
        EXPECT_EQ(errors(), row.errors) << row.name;
        // A missing text logs an error and adds no overlay, so there is nothing to time. An empty
        // string is different: it is shown like any other.
        if (row.shownFor < 0) {
            EXPECT_TRUE(huds().empty()) << row.name;
            continue;
        }
        // On screen as soon as the call returns (it was made on main).
        ASSERT_EQ(huds().size(), 1u) << row.name;
        auto hud = huds()[0];
        EXPECT_EQ(hud->mode(), ProgressOverlayMode::Text) << row.name;
        EXPECT_EQ(hud->detailsLabel()->text(), *row.text) << row.name;
        if (row.shownFor > 0) {
            // Stops just short of the end: for 1.5 seconds the clock goes to 1.45 and the overlay
            // must still be there. A row with zero skips this, since its fade starts at once.
            platform::testing::advance(row.shownFor - 0.05);
            EXPECT_EQ(huds().size(), 1u) << row.name;
        }
        // Covers the remaining 0.05, the fade and a small margin, after which the overlay must
        // have left the view.
        platform::testing::advance(0.05 + ProgressOverlay::kFadeDuration + 0.01);
        EXPECT_TRUE(huds().empty()) << row.name;
    }
}

TEST_F(RXHUDTest, TheTextBoxLooksAndLetsTouchesThroughUnlessBlocking) {
    RXHUD::showMessage("已复制", 2, view());
    auto hud = huds().at(0);
    EXPECT_TRUE(hud->removeFromSuperViewOnHide());
    EXPECT_EQ(hud->offset(), CGPointMake(0, -40));
    EXPECT_EQ(hud->bezelView()->style(), OverlayBackgroundStyle::SolidColor);
    EXPECT_EQ(hud->bezelView()->color(), UIColor::blackColor().colorWithAlphaComponent(0.7));
    EXPECT_EQ(hud->bezelView()->layer()->cornerRadius(), 7);
    const NSAttributes a = hud->detailsLabel()->attributedText()->attributesAtIndex(0);
    EXPECT_EQ(std::any_cast<UIColor>(a.at(NSForegroundColorAttributeName)),
              UIColor::colorWithWhite(1, 1));
    const auto para = std::any_cast<NSParagraphStyle>(a.at(NSParagraphStyleAttributeName));
    EXPECT_EQ(para.alignment, NSTextAlignment::Center);
    EXPECT_EQ(para.lineBreakMode, NSLineBreakMode::ByCharWrapping);
    EXPECT_EQ(para.lineSpacing, 6);
    // The overlay is still up here, so a count of one shows that the tap went through it.
    finger.tap(centerOf(button));
    EXPECT_EQ(counter->taps, 1);

    // The third argument makes the overlay block touches; the count then stays at one although the
    // same spot is tapped.
    RXHUD::showMessage("请稍候", 2, true, view());
    settle(ProgressOverlay::kFadeDuration);  // faded in: now it can be hit
    finger.tap(centerOf(button));
    EXPECT_EQ(counter->taps, 1);
}

TEST_F(RXHUDTest, ASecondOverlayReplacesTheFirstAtOnceAndNamesThePage) {
    struct Row {
        std::string name;
        // Run inside the loop, not when the table is built: the second row clears the title of the
        // very screen the first row needs titled.
        std::function<Ref<UIView>(RXHUDTest&)> target;
        std::function<std::string(const Ref<UIView>&)> page;
    };
    const std::vector<Row> rows = {
        {"titled screen", [](RXHUDTest& t) { return t.view(); },
         [](const Ref<UIView>&) { return std::string("会话"); }},
        {"untitled screen",
         [](RXHUDTest& t) {
             t.screen->setTitle("");
             return t.view();
         },
         [](const Ref<UIView>&) { return std::string("LoggingController"); }},
        {"no controller",
         [](RXHUDTest&) {
             auto v = alloc<UIView>();
             v->initWithFrame(CGRectMake(0, 0, 100, 100));
             return v;
         },
         [](const Ref<UIView>& v) { return v->description(); }},
    };
    for (const Row& row : rows) {
        auto target = row.target(*this);
        RXHUD::showMessage("一", 5, target);
        // Held by the test so that its superview can still be asked after it has been replaced.
        // The clock is not moved, so any fade would leave it attached.
        auto first = huds(target).at(0);
        // Drops whatever the first call logged, so the comparison below sees the second call
        // alone.
        logs.clear();
        RXHUD::showMessage("二", 5, target);
        EXPECT_EQ(first->superview(), nullptr) << row.name;  // gone without a fade
        EXPECT_EQ(huds(target).size(), 1u) << row.name;
        // The page is named by the controller's title, by its class when the title is empty, and
        // by the view's own description when it has no controller.
        EXPECT_EQ(warnings(), std::vector<std::string>{"当前页面" + row.page(target) +
                                                       "已经有1个HUD正在显示，请自行检查逻辑，"
                                                       "同一个view不要同时显示多个HUD"})
            << row.name;
        // The first two rows share one view; an overlay left behind would change the next row's
        // start.
        RXHUD::hideAllHUDsForView(target, false);
    }
}

TEST_F(RXHUDTest, LoadingReusesTheFrontOverlayAndATextMessageEndsIt) {
    auto spinner = RXHUD::showLoadingHUDOn(view());
    ASSERT_TRUE(spinner);
    EXPECT_EQ(spinner->mode(), ProgressOverlayMode::Indeterminate);
    EXPECT_EQ(spinner->minSize(), CGSizeMake(70, 70));
    EXPECT_EQ(spinner->bezelView()->color(), UIColor::blackColor().colorWithAlphaComponent(0.5));
    EXPECT_EQ(spinner->backgroundView()->color(), UIColor::clearColor());
    EXPECT_FALSE(spinner->clipsToBounds());
    // A second request hands back the overlay already there instead of stacking another.
    EXPECT_EQ(RXHUD::showLoadingHUDOn(view()), spinner);
    EXPECT_EQ(huds().size(), 1u);
    // A loading overlay has no time limit.
    settle(60);
    // Still the same overlay after a minute on the virtual clock.
    EXPECT_EQ(huds(), std::vector<Ref<ProgressOverlay>>{spinner});

    // A text message does replace a loading overlay, and at once: no time passes before the check.
    RXHUD::showMessage("失败", 2, view());
    EXPECT_EQ(spinner->superview(), nullptr);

    // Loading over a text message keeps its text mode and its hide.
    auto text = huds().at(0);
    // The other way round, the text overlay is reused: it takes the loading box's minimum size and
    // paler background but stays a text.
    EXPECT_EQ(RXHUD::showLoadingHUDOn(view()), text);
    EXPECT_EQ(text->mode(), ProgressOverlayMode::Text);
    EXPECT_EQ(text->minSize(), CGSizeMake(70, 70));
    EXPECT_EQ(text->bezelView()->color(), UIColor::blackColor().colorWithAlphaComponent(0.5));
    // Past the message's two seconds and its fade, which shows that its timer was not cancelled by
    // the loading call.
    settle(2.5);
    EXPECT_TRUE(huds().empty());
}

TEST_F(RXHUDTest, HidingTakesTheFrontMostOnly) {
    // Added directly, because going through RXHUD::showMessage would replace the first overlay and
    // leave only one to test with.
    auto back = ProgressOverlay::showAddedTo(view(), false);
    auto front = ProgressOverlay::showAddedTo(view(), false);
    RXHUD::hideHUDForView(view(), false);
    EXPECT_EQ(huds(), std::vector<Ref<ProgressOverlay>>{back});
    RXHUD::hideHUDForView(view(), false);
    RXHUD::hideHUDForView(view(), false);  // none left: nothing happens
    EXPECT_TRUE(huds().empty());
    EXPECT_TRUE(errors().empty());

    RXHUD::hideHUDForView(nullptr, true);
    EXPECT_EQ(errors(), std::vector<std::string>{RXHUD::kNilViewError});

    ProgressOverlay::showAddedTo(view(), false);
    ProgressOverlay::showAddedTo(view(), false);
    // Returns how many overlays it hid.
    EXPECT_EQ(RXHUD::hideAllHUDsForView(view(), false), 2u);
    EXPECT_TRUE(huds().empty());
}

TEST_F(RXHUDTest, KeyWindowFormsLeaveTheScreensOwnOverlaysAlone) {
    auto spinner = RXHUD::showLoadingHUDOn(view());
    RXHUD::showMessage("网络错误");
    // Replaces the message before it on the key window, hence one overlay there, while the
    // screen's spinner stays.
    RXHUD::showMessage("网络错误", 1.0);
    EXPECT_EQ(huds(), std::vector<Ref<ProgressOverlay>>{spinner});
    EXPECT_EQ(huds(window).size(), 1u);

    // A nil view also means the key window, with a warning.
    logs.clear();
    RXHUD::showMessage("x", 1.0, Ref<UIView>());
    // Only the first warning is compared, since the window already shows an overlay and replacing
    // it can log another.
    EXPECT_EQ(warnings().at(0), RXHUD::kNilViewWarning);
    EXPECT_EQ(huds(window).size(), 1u);
}

TEST_F(RXHUDTest, TheBottomToastStandsBesideTheOverlay) {
    auto spinner = RXHUD::showLoadingHUDOn(view());
    RXHUD::showMessageBttom("已保存到相册", view());
    // The toast is a different kind of view, so it is neither listed by huds() nor a reason to
    // replace the spinner.
    auto toast = Toast::toastForView(view());
    ASSERT_TRUE(toast);
    EXPECT_EQ(toast->label()->text(), "已保存到相册");
    EXPECT_EQ(huds(), std::vector<Ref<ProgressOverlay>>{spinner});
    settle(1.1);
    EXPECT_EQ(Toast::toastForView(view()), nullptr);
    EXPECT_EQ(huds(), std::vector<Ref<ProgressOverlay>>{spinner});
}

TEST_F(RXHUDTest, CallsFromABackgroundThreadRunOnTheMainThread) {
    // Starts as a real object, so the null found later must have come from the call itself.
    Ref<ProgressOverlay> returned = alloc<ProgressOverlay>();
    // offMain joins its thread, so both calls have returned before the checks; their work is still
    // waiting for the main queue, which has not run yet.
    offMain([&] {
        returned = RXHUD::showLoadingHUDOn(view());
        RXHUD::showMessage("后台", 1, window);
    });
    // Nothing touched the views from the other thread.
    EXPECT_EQ(returned, nullptr);
    EXPECT_TRUE(huds().empty());
    EXPECT_TRUE(huds(window).empty());
    // One warning for each call made off the main thread.
    EXPECT_EQ(warnings(),
              (std::vector<std::string>{RXHUD::kOffMainWarning, RXHUD::kOffMainWarning}));

    // Runs the queued work, and only now do the overlays appear.
    platform::testing::runUntilIdle();
    EXPECT_EQ(huds().size(), 1u);
    EXPECT_EQ(huds(window).size(), 1u);

    // Hiding is deferred in the same way: the overlay stays until the main queue runs.
    offMain([&] { RXHUD::hideHUDForView(view(), false); });
    EXPECT_EQ(huds().size(), 1u);
    platform::testing::runUntilIdle();
    EXPECT_TRUE(huds().empty());

    offMain([&] { RXHUD::showLoadingOn(view()); });
    platform::testing::runUntilIdle();
    EXPECT_EQ(huds().size(), 1u);
}

TEST_F(RXHUDTest, LoadingWithoutAViewShowsNothing) {
    // Unlike showMessage, the loading forms do not fall back to the key window for a null view, so
    // both places are checked.
    EXPECT_EQ(RXHUD::showLoadingHUDOn(nullptr), nullptr);
    RXHUD::showLoadingOn(nullptr);
    EXPECT_TRUE(huds(window).empty());
    EXPECT_TRUE(huds().empty());
}

}  // namespace
