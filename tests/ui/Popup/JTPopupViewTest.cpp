// The bottom action sheet on the virtual clock: its frames on each screen
// preset, the index reported before the sheet slides down, the close 0.3 s
// later, and taps on the dim.
#include "ui/Popup/JTPopupView.h"

#include "PopupTestSupport.h"
#include "UIKit/UIScreen.h"
#include "ui/Popup/JTPopViewManager.h"

namespace popuptest {
namespace {

Ref<JTPopupView> makeSheet(std::vector<std::string> titles) {
    auto sheet = alloc<JTPopupView>();
    sheet->initWithTitle("title", std::move(titles));
    return sheet;
}

std::vector<Ref<UIButton>> buttonsOf(const Ref<JTPopupView>& sheet) {
    std::vector<Ref<UIButton>> buttons;
    for (const auto& sub : sheet->subviews())
        if (auto b = std::dynamic_pointer_cast<UIButton>(sub)) buttons.push_back(b);
    return buttons;
}

TEST(JTPopupViewGeometryTest, FramesOnEachScreen) {
    struct Row {
        const platform::ScreenPreset& screen;
        std::vector<std::string> titles;
        CGFloat sheetHeight;  // 49 n − 1, plus the bottom inset on a notched screen
        std::vector<float> lines;
    };
    const Row rows[] = {
        {platform::Screen375x667, {"复制", "转发", "删除"}, 146, {0, 49, 98}},
        {platform::Screen375x812, {"复制", "转发", "删除"}, 146 + 34, {0, 49, 98}},
        {platform::Screen414x736, {"选择成员"}, 48, {0}},
        {platform::Screen414x896, {"@所有人", "选择成员"}, 97 + 34, {0, 49}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.screen.name);
        platform::testing::Harness harness;
        platform::testing::setScreen(r.screen);
        auto window = alloc<UIWindow>();
        window->init();
        window->makeKeyAndVisible();
        const CGFloat w = r.screen.width, h = r.screen.height;

        auto sheet = makeSheet(r.titles);
        EXPECT_EQ(sheet->popHeight(), double(49 * r.titles.size() - 1));
        EXPECT_EQ(sheet->drawArray(), r.lines);
        expectRect(sheet->frame(), CGRectMake(0, h, w, r.sheetHeight));  // just below the screen
        const auto buttons = buttonsOf(sheet);
        ASSERT_EQ(buttons.size(), r.titles.size());
        for (size_t i = 0; i < buttons.size(); ++i) {
            expectRect(buttons[i]->frame(), CGRectMake(0, 49.0 * double(i) + 1, w, 48));
            EXPECT_EQ(buttons[i]->tag(), int64_t(i));
        }

        sheet->show();
        EXPECT_TRUE(JTPopViewManager::sharePopViewManager()->isShowPopView());
        platform::testing::advance(0.31);
        // Its bottom edge meets the screen's, over a dim of black at 0.4.
        expectRect(sheet->frame(), CGRectMake(0, h - r.sheetHeight, w, r.sheetHeight));
        EXPECT_EQ(sheet->backView()->backgroundColor(), UIColor::colorWithWhite(0, 0.4));
        EXPECT_EQ(sheet->backView()->frame(), window->bounds());
    }
}

class JTPopupViewTest : public PopupTest {
  public:
    struct Heard {
        int64_t index;
        CGFloat sheetY;   // the sheet's y when the block ran
        bool registered;  // still on the popup stack then
    };
    Ref<JTPopupView> present(bool withBlock) {
        auto sheet = makeSheet({"复制", "转发", "删除"});
        if (withBlock) {
            Weak<JTPopupView> weak = sheet;
            sheet->setButtonPressedBlock([this, weak](int64_t index) {
                auto s = weak.lock();
                heard.push_back({index, s ? s->frame().origin.y : -1,
                                 JTPopViewManager::sharePopViewManager()->isShowPopView()});
            });
        }
        sheet->show();
        settle(0.31);
        return sheet;
    }
    std::vector<Heard> heard;
};

TEST_F(JTPopupViewTest, ATapReportsFirstThenSlidesDownAndClosesAfterThreeTenths) {
    struct Row {
        const char* name;
        bool withBlock;
        std::optional<std::string> tapText;  // else a tap on the dim
        std::optional<int64_t> index;
    };
    const Row rows[] = {
        {"second button", true, "转发", 1},
        {"top button", true, "复制", 0},
        {"dim above the sheet", true, std::nullopt, std::nullopt},
        {"button without a block", false, "删除", std::nullopt},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        heard.clear();
        auto sheet = present(r.withBlock);
        const CGFloat shownY = 667 - 146;
        ASSERT_EQ(sheet->frame().origin.y, shownY);
        if (r.tapText)
            tapText(*r.tapText);
        else
            tapAt(CGPointMake(187, 200));

        if (r.index) {
            ASSERT_EQ(heard.size(), 1u);
            EXPECT_EQ(heard[0].index, *r.index);
            EXPECT_EQ(heard[0].sheetY, shownY);  // reported before the slide
            EXPECT_TRUE(heard[0].registered);
        } else {
            EXPECT_TRUE(heard.empty());
        }
        // Sliding down: still shown and registered until 0.3 s have passed.
        EXPECT_EQ(sheet->frame().origin.y, 667);
        EXPECT_EQ(sheet->backView()->backgroundColor(), UIColor::clearColor());
        settle(0.29);
        EXPECT_TRUE(JTPopViewManager::sharePopViewManager()->isShowPopView());
        EXPECT_EQ(sheet->backView()->superview(), window);
        settle(0.02);
        EXPECT_FALSE(JTPopViewManager::sharePopViewManager()->isShowPopView());
        EXPECT_EQ(sheet->backView()->superview(), nullptr);
        EXPECT_EQ(sheet->superview(), nullptr);
        EXPECT_EQ(heard.size(), r.index ? 1u : 0u);
    }
}

TEST_F(JTPopupViewTest, TheTitleIsKeptButNeverShown) {
    auto sheet = present(true);
    EXPECT_EQ(sheet->title(), "title");
    EXPECT_EQ(shown("title", false), nullptr);
    EXPECT_TRUE(shown("删除"));
}

TEST_F(JTPopupViewTest, SeparatorsAreDrawnAboveEachButton) {
    auto sheet = present(true);
    window->layoutIfNeeded();
    RenderOptions options;
    options.scale = 2;  // the screen's: the lines are one device pixel
    auto surface = Renderer::renderView(sheet, options);
    // One device pixel of #EFEFF4 at y = 0, 49 and 98; white between them.
    for (int y : {0, 49, 98})
        EXPECT_TRUE(
            rendertest::near(rendertest::pixel(surface.get(), 120, 2 * y), {239, 239, 244, 255}, 2))
            << "y " << y << ": " << rendertest::pixel(surface.get(), 120, 2 * y);
    for (int y : {1, 48, 50, 120})
        EXPECT_EQ(rendertest::pixel(surface.get(), 120, 2 * y), rendertest::kWhite) << "y " << y;
}

}  // namespace
}  // namespace popuptest
