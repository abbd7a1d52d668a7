// The self-drawn alert: the card's height from its parts, equal button
// widths with their dividers, where it is shown, a button tapped through
// the automation finger, and a picture.
#include "ui/CustomAlert/RXCustomAlertView.h"

#include "Render/Renderer.h"
#include "UIKit/UIButton.h"
#include "UIKit/UILabel.h"
#include "UIKit/UITabBarController.h"
#include "ui/Present/PresentTestSupport.h"

namespace presentwidgets {
namespace {

// Shows the alert over a tab bar controller and checks its layout, its button callbacks and its
// picture. SetUp wraps the inherited screen in the tab bar controller and shows that. showAlert()
// wires a callback that logs title and index into heard, shows the alert and settles, so tests
// measure frames only afterwards. partsOf() then picks the card's pieces by type. Tests that show
// several alerts dismiss each before the next, since they share one host view.
class CustomAlertTest : public WidgetsTest {
  public:
    void SetUp() override {
        WidgetsTest::SetUp();
        tabs = alloc<UITabBarController>();
        tabs->init();
        tabs->setViewControllers({screen});
        show(tabs);
    }
    // nullopt and "" are passed on as distinct values. The callback captures the fixture, so it
    // must not run after the test has ended.
    Ref<RXCustomAlertView> showAlert(std::optional<std::string> title,
                                     std::optional<std::string> message,
                                     std::vector<std::string> actions) {
        auto alert = alloc<RXCustomAlertView>();
        alert->initWithTitle(std::move(title), std::move(message), std::move(actions));
        alert->setActionBlock([this](const std::string& t, uint64_t i) {
            heard.push_back(t + " " + std::to_string(i));
        });
        alert->show();
        settle();
        return alert;
    }
    // The card's direct subviews of class T, left to right / top to bottom.
    template <class T>
    static std::vector<Ref<T>> partsOf(const Ref<RXCustomAlertView>& alert) {
        std::vector<Ref<T>> out;
        // Only direct children are looked at, so a label nested inside a button is not counted.
        // Subclasses of T match too.
        for (const auto& v : alert->contentView()->subviews())
            if (auto t = std::dynamic_pointer_cast<T>(v)) out.push_back(t);
        return out;
    }

    Ref<UITabBarController> tabs;
    std::vector<std::string> heard;
};

TEST_F(CustomAlertTest, CardHeightAndButtonRow) {
    struct Row {
        std::string name;
        std::optional<std::string> title, message;
        std::vector<std::string> actions;
    };
    const std::vector<Row> rows = {
        {"title, message, one button", "提示", "确定要删除这条记录吗？", {"确定"}},
        {"title only, two buttons", "提示", std::nullopt, {"取消", "确定"}},
        {"title and a long message, three buttons",
         "转账确认",
         "您正在向对方转账，转账后资金将立即到达对方账户，无法撤回，请确认收款人信息无误后再继续。",
         {"取消", "稍后", "继续"}},
    };
    // One tenth of 375 on each side, read as a single-precision constant.
    const CGFloat margin = static_cast<double>(0.1f) * 375;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto alert = showAlert(row.title, row.message, row.actions);
        EXPECT_EQ(alert->frame(), window->bounds());
        EXPECT_EQ(alert->superview(), tabs->view());
        // Last among the subviews means drawn on top, above the tab bar as well.
        EXPECT_EQ(tabs->view()->subviews().back(), alert);

        const CGRect card = alert->contentView()->frame();
        // The margin is about 37.5000006, which leaves a card just under 300 wide.
        EXPECT_NEAR(card.origin.x, margin, 1e-5);
        EXPECT_NEAR(card.size.width, 375 - 2 * margin, 1e-5);
        EXPECT_NEAR(CGRectGetMidY(card), 667 / 2.0, 1e-5);

        const auto labels = partsOf<UILabel>(alert);
        // An assertion that stops the test, because labels[0] and labels[1] are indexed below.
        ASSERT_EQ(labels.size(), row.message ? 2u : 1u);
        // Top inset, title, gap, hairline and button row: 67 fixed points plus the title's height.
        // That height is read from the label because it depends on the font. A message adds its
        // own height and another 12.5 gap.
        CGFloat expected = 15 + labels[0]->frame().size.height + 12.5 + 0.5 + 39;
        if (row.message) {
            const CGRect message = labels[1]->frame();
            expected += message.size.height + 12.5;
            EXPECT_NEAR(message.origin.x, 15, 1e-5);
            EXPECT_NEAR(message.size.width, card.size.width - 30, 1e-5);
            EXPECT_NEAR(message.origin.y, CGRectGetMaxY(labels[0]->frame()) + 12.5, 1e-5);
        }
        EXPECT_NEAR(card.size.height, expected, 1e-5);

        const auto& buttons = alert->actionButtons();
        ASSERT_EQ(buttons.size(), row.actions.size());
        const size_t n = buttons.size();
        // Dividers of 0.5 come off first: three buttons on a 300 card get (300 - 1) / 3, about
        // 99.67 each, and the third starts near 200.33. Each row has at least one action, so the
        // unsigned n - 1 cannot wrap.
        const CGFloat width = (card.size.width - 0.5 * (n - 1)) / n;
        for (size_t i = 0; i < n; ++i) {
            const CGRect b = buttons[i]->frame();
            EXPECT_NEAR(b.size.width, width, 1e-5) << i;
            EXPECT_NEAR(b.size.height, 39, 1e-5) << i;
            EXPECT_NEAR(CGRectGetMaxY(b), card.size.height, 1e-5) << i;
            EXPECT_NEAR(b.origin.x, i * (width + 0.5), 1e-5) << i;
        }
        // Labels, separator, buttons and the dividers between them.
        EXPECT_EQ(alert->contentView()->subviews().size(), labels.size() + 1 + n + (n - 1));
        alert->dismissSelf();
    }
}

TEST_F(CustomAlertTest, TappingTheSecondOfThreeReportsItsTitleAndIndexAndStaysUp) {
    auto alert = showAlert("提示", "请选择", {"取消", "稍后", "继续"});
    tapText("稍后");
    // The index counts from zero, so the second button reports 1.
    EXPECT_EQ(heard, std::vector<std::string>{"稍后 1"});
    EXPECT_EQ(alert->superview(), tabs->view());
    // Replaces the logging callback, so the next tap dismisses instead of adding to heard.
    // Capturing alert by reference keeps the block from owning the alert that holds it.
    alert->setActionBlock([&](const std::string&, uint64_t) { alert->dismissSelf(); });
    tapText("继续");
    EXPECT_EQ(alert->superview(), nullptr);
}

TEST_F(CustomAlertTest, EmptyTextsShowOnlyTheDimAndOtherRootsShowNothing) {
    for (auto [title, message] :
         std::vector<std::pair<std::optional<std::string>, std::optional<std::string>>>{
             {std::nullopt, std::nullopt}, {"", ""}, {std::nullopt, ""}}) {
        // A button title is passed, yet no button is built: without any text the card stays empty,
        // and "" counts as no text.
        auto alert = showAlert(title, message, {"确定"});
        EXPECT_TRUE(alert->contentView()->subviews().empty());
        EXPECT_TRUE(alert->actionButtons().empty());
        EXPECT_EQ(alert->superview(), tabs->view());
        alert->dismissSelf();
    }
    // A message without a title starts where the title would.
    auto alert = showAlert(std::nullopt, "只有正文", {"好"});
    const auto labels = partsOf<UILabel>(alert);
    ASSERT_EQ(labels.size(), 1u);
    EXPECT_NEAR(labels[0]->frame().origin.y, 15, 1e-5);
    alert->dismissSelf();
    // Without buttons the card ends at the hairline.
    alert = showAlert("提示", std::nullopt, {});
    // The 39-point button row drops out, leaving 28 fixed points plus the title's height.
    EXPECT_NEAR(alert->contentView()->frame().size.height,
                15 + partsOf<UILabel>(alert)[0]->frame().size.height + 12.5 + 0.5, 1e-5);
    alert->dismissSelf();

    // With a plain controller in place of the tab bar controller, show() attaches the alert to
    // nothing.
    show(controller("plain"));
    alert = showAlert("提示", "内容", {"确定"});
    EXPECT_EQ(alert->superview(), nullptr);
}

TEST_F(CustomAlertTest, PictureAndGolden) {
    showAlert("删除好友", "删除后，将同时删除与该好友的聊天记录。", {"取消", "删除"});
    // Taken before the font check, so this picture is made even where the golden comparison is
    // skipped.
    EXPECT_TRUE(snapshot("custom-alert.png"));
    // GTEST_SKIP returns from the test here. Text drawn with other fonts would not match the
    // golden picture.
    if (!rendertest::pinnedFontsPresent()) GTEST_SKIP() << rendertest::kFontsMissing;
    RenderOptions options;
    // One pixel per point, so the golden's size does not depend on the screen's scale.
    options.scale = 1;
    auto surface = Renderer::renderWindow(window, options);
    PC_EXPECT_GOLDEN(surface.get(), "ui/custom-alert.png");
}

}  // namespace
}  // namespace presentwidgets
