// The popup menu on the virtual clock: bar-button and view placement, the
// drawn arrow, the grow and shrink timings, a row choice reported once
// after the shrink began, outside touches taken by the layer, and the
// refused bar-button type.
#include "ui/Popup/XYMenu.h"

#include "PopupTestSupport.h"
#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UIButton.h"
#include "UIKit/UINavigationBar.h"
#include "ui/Popup/XYMenuExtensions.h"
#include "ui/Popup/XYMenuItem.h"

// Counts the presses of a button.
class PressCounter : public NSObject {
    PF_CLASS(PressCounter, NSObject)
  public:
    int presses = 0;
    void press() { ++presses; }
};

namespace popuptest {
namespace {

// Titles and icons run in parallel, one pair per row. A choice is reported counting from 1, so
// kTitles[1] is heard as "2".
const std::vector<std::string> kTitles = {"发起群聊", "添加朋友", "扫一扫"};
const std::vector<std::string> kIcons = {"menu_group", "menu_add", "menu_scan"};

// Opens menus on the navigation controller's view and reads their state back from there. The clock
// moves only through settle, so a test can stop just before or just after the 0.1 s grow and the
// 0.2 s shrink.
class XYMenuTest : public PopupTest {
  public:
    // Gives nullptr once the shrink has ended and the menu has left the root, which is how the
    // tests tell that it is gone.
    Ref<XYMenu> menuOnRoot() { return XYMenu::XYMenuInView(nav->view()); }
    // Keeps the order of the subviews, so index i is row i from the top. The XYMenuItem views
    // among them are passed over by the cast.
    std::vector<Ref<UIButton>> rowButtons(const Ref<XYMenu>& menu) {
        std::vector<Ref<UIButton>> buttons;
        for (const auto& sub : menu->menuView()->contentView()->subviews())
            if (auto b = std::dynamic_pointer_cast<UIButton>(sub)) buttons.push_back(b);
        return buttons;
    }
    // A view in the navigation controller's view, which is the menu's root.
    Ref<UIView> anchorAt(CGRect frame) {
        auto v = alloc<UIView>();
        v->initWithFrame(frame);
        nav->view()->addSubview(v);
        return v;
    }
    // Looks the menu up when the block runs, not when it is made, so the recorded word tells
    // whether the shrink had begun by then. With no menu on the root it also says "open".
    XYMenu::ItemClickBlock rowRecorder() {
        return [this](int64_t row) {
            auto menu = menuOnRoot();
            heard.push_back(std::to_string(row) +
                            (menu && menu->isDismiss() ? " shrinking" : " open"));
        };
    }
    std::vector<std::string> heard;
};

TEST_F(XYMenuTest, BarButtonMenusOpenUnderTheNavigationBar) {
    // The expected y of 64 below is the 20-point status bar plus the 44-point navigation bar; with
    // other heights every rect in the table would be off.
    ASSERT_EQ(UIApplication::sharedApplication()->statusBarFrame().size.height, 20);
    ASSERT_EQ(nav->navigationBar()->bounds().size.height, 44);
    struct Row {
        uint64_t type;
        CGRect init, result;
        CGFloat arrowTip;  // in the window
    };
    // A menu is 120 wide and 60 high per row, so three rows give 180. Type 1 ends 10 points from
    // the right edge (375 - 10 - 120 = 245), type 0 starts 10 points from the left one. The
    // initial rect is a single point at the arrow's tip.
    const Row rows[] = {
        {1, CGRectMake(335, 64, 1, 1), CGRectMake(245, 64, 120, 180), 335},
        {0, CGRectMake(40, 64, 1, 1), CGRectMake(10, 64, 120, 180), 40},
    };
    auto item = alloc<UIBarButtonItem>();
    for (const Row& r : rows) {
        SCOPED_TRACE(r.type);
        xy_showMenuWithImages(item, kIcons, kTitles, r.type, nav, rowRecorder());
        auto menu = menuOnRoot();
        ASSERT_TRUE(menu);
        // The menu covers the whole root, not just its visible box, and so can take touches beside
        // the box.
        expectRect(menu->frame(), CGRectMake(0, 0, 375, 667));
        expectRect(menu->menuInitRect(), r.init);
        expectRect(menu->menuResultRect(), r.result);
        EXPECT_TRUE(menu->isDown());
        // Grows out of the tip in 0.1 s; the rows show when it is done.
        EXPECT_TRUE(menu->menuView()->contentView()->isHidden());
        settle(0.11);
        expectRect(menu->menuView()->frame(), r.result);
        EXPECT_EQ(menu->menuView()->alpha(), 1);
        EXPECT_FALSE(menu->menuView()->contentView()->isHidden());
        // arrowBaseX is the arrow's left end within the menu and the tip lies 8 points further on:
        // 245 + 82 + 8 = 335 for type 1, 10 + 22 + 8 = 40 for type 0.
        EXPECT_EQ(r.result.origin.x + XYMenuView::arrowBaseX(r.type, 120) + 8, r.arrowTip);
        const auto buttons = rowButtons(menu);
        ASSERT_EQ(buttons.size(), 3u);
        // The arrow band takes 10 of the 180 points, which leaves 170 for three rows of about
        // 56.67 each. Icon and title are laid out in thirds of a row, e being about 18.89.
        const double r3 = 170.0 / 3;  // each row's height
        const double e = r3 / 3;
        std::vector<Ref<XYMenuItem>> items;
        for (const auto& sub : menu->menuView()->contentView()->subviews())
            if (auto it = std::dynamic_pointer_cast<XYMenuItem>(sub)) items.push_back(it);
        ASSERT_EQ(items.size(), 3u);
        for (size_t i = 0; i < 3; ++i) {
            const CGRect row = CGRectMake(0, 10 + r3 * double(i), 120, r3);
            expectRect(buttons[i]->frame(), row);
            EXPECT_EQ(buttons[i]->tag(), 1001 + int64_t(i));
            expectRect(items[i]->frame(), row);
            // An item has the same frame as its button and lies over it, so it must let touches
            // through or the button would never be pressed.
            EXPECT_FALSE(items[i]->isUserInteractionEnabled());
            EXPECT_EQ(items[i]->titleLab()->text(), kTitles[i]);
            expectRect(items[i]->iconImage()->frame(), CGRectMake(e - 5, e - 3, e + 6, e + 6));
            expectRect(items[i]->titleLab()->frame(), CGRectMake(2.75 * e - 7, e, 3 * e + 10, e));
        }
        // Hairlines between the rows, none above the first.
        std::vector<CGRect> lines;
        // A view's layer has the view as its delegate; the hairlines are bare layers, so a missing
        // delegate singles them out.
        for (const auto& sub : menu->menuView()->contentView()->layer()->sublayers())
            if (!sub->delegate()) lines.push_back(sub->frame());
        ASSERT_EQ(lines.size(), 2u);
        // Each line starts 1 point above the next row, at y of about 65.67 and 122.33, and is
        // inset by about 14.89 on both sides.
        for (size_t i = 0; i < 2; ++i)
            expectRect(lines[i], CGRectMake(r3 / 3 - 4, 10 + r3 * double(i + 1) - 1,
                                            120 - 2 * r3 / 3 + 8, 0.5));
        menu->dismissXYMenu();
        // Just past the 0.2 s shrink. The menu has to be gone before the next row of the table
        // opens its own on the same root.
        settle(0.21);
        EXPECT_EQ(menuOnRoot(), nullptr);
    }
    // Dismissing from code must not count as a choice.
    EXPECT_TRUE(heard.empty());
}

TEST_F(XYMenuTest, ViewMenusArePlacedByTypeAndOpenUpwardsWithoutRoom) {
    struct Row {
        const char* name;
        uint64_t type;
        CGRect anchor;
        size_t rows;
        bool down;
        CGRect init, result;
        CGFloat arrowBase;  // in the menu
    };
    // The anchor at (100, 200, 40, 40) puts the tip at its centre, x = 120, and the menu 5 points
    // below its bottom edge, y = 245. The menu's x is the tip less the arrow base and 8: 120 - 22
    // - 8 = 90 for type 2. An anchor at y = 502 just fits, since 547 + 120 = 667; at 503 the menu
    // opens upwards from the anchor's top, at 503 - 5 - 120 = 378.
    const Row rows[] = {
        {"left part", 2, CGRectMake(100, 200, 40, 40), 2, true, CGRectMake(120, 240, 1, 1),
         CGRectMake(90, 245, 120, 120), 22},
        {"middle", 3, CGRectMake(100, 200, 40, 40), 2, true, CGRectMake(120, 240, 1, 1),
         CGRectMake(60, 245, 120, 120), 52},
        {"right part", 4, CGRectMake(100, 200, 40, 40), 2, true, CGRectMake(120, 240, 1, 1),
         CGRectMake(30, 245, 120, 120), 82},
        {"unknown type as middle", 9, CGRectMake(100, 200, 40, 40), 2, true,
         CGRectMake(120, 240, 1, 1), CGRectMake(60, 245, 120, 120), 52},
        {"exactly fits below", 3, CGRectMake(100, 502, 40, 40), 2, true, CGRectMake(120, 542, 1, 1),
         CGRectMake(60, 547, 120, 120), 52},
        {"one point short: upwards", 3, CGRectMake(100, 503, 40, 40), 2, false,
         CGRectMake(120, 503, 1, 1), CGRectMake(60, 378, 120, 120), 52},
        {"near the bottom", 2, CGRectMake(10, 600, 60, 40), 3, false, CGRectMake(40, 600, 1, 1),
         CGRectMake(10, 415, 120, 180), 22},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        auto anchor = anchorAt(r.anchor);
        // Only the titles are cut to the wanted count; the three icons are passed unchanged, so
        // the number of rows has to follow the titles.
        const std::vector<std::string> titles(kTitles.begin(), kTitles.begin() + long(r.rows));
        xy_showMenuWithImages(anchor, kIcons, titles, r.type, rowRecorder());
        auto menu = menuOnRoot();
        ASSERT_TRUE(menu);
        EXPECT_EQ(menu->isDown(), r.down);
        expectRect(menu->menuInitRect(), r.init);
        expectRect(menu->menuResultRect(), r.result);
        EXPECT_EQ(XYMenuView::arrowBaseX(menu->menuView()->menuType(), 120), r.arrowBase);
        settle(0.11);
        // Upwards the rows start at the top and the arrow band is below.
        const auto buttons = rowButtons(menu);
        ASSERT_EQ(buttons.size(), r.rows);
        EXPECT_EQ(buttons[0]->frame().origin.y, r.down ? 10 : 0);
        // Takes the anchor rather than the root: the menu is found through the root view that the
        // anchor belongs to.
        XYMenu::dismissMenuInView(anchor);
        EXPECT_TRUE(menu->isDismiss());
        settle(0.21);
        EXPECT_EQ(menuOnRoot(), nullptr);
        anchor->removeFromSuperview();
    }
}

TEST_F(XYMenuTest, TheArrowIsDrawnAtItsTipOnTheOpeningSide) {
    struct Row {
        uint64_t type;
        bool down;
    };
    // Both opening sides are covered, with the arrow at the left, middle and right, and 7 as a
    // type outside the known ones.
    const Row rows[] = {{0, true}, {1, true}, {3, true}, {2, false}, {4, false}, {7, false}};
    const rendertest::RGBA fill{0x2C, 0x30, 0x40, 255};
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.type) + (r.down ? " down" : " up"));
        auto view = alloc<XYMenuView>();
        view->init();
        view->setFrame(CGRectMake(0, 0, 120, 180));
        view->setImagesArr(kIcons, kTitles, view->frame(), r.type, r.down, nullptr);
        // The rows would otherwise cover the body where its colour is sampled, at (60, 90).
        view->hideContentView();
        view->layer()->setShadowOpacity(0);  // the drawing alone
        RenderOptions options;
        // One pixel per point, so the sampled coordinates are the view's own.
        options.scale = 1;
        auto surface = Renderer::renderView(view, options);
        const int tip = int(XYMenuView::arrowBaseX(r.type, 120) + 8);
        // Two points into the arrow from its tip, and beside the tip.
        const int nearTip = r.down ? 2 : 177;
        EXPECT_TRUE(rendertest::near(rendertest::pixel(surface.get(), tip, nearTip), fill, 3))
            << rendertest::pixel(surface.get(), tip, nearTip);
        // 20 points to the side is beyond the arrow's half width of 8 but still within its
        // 10-point band, where nothing may be painted.
        EXPECT_EQ(rendertest::pixel(surface.get(), tip + 20, nearTip).a, 0);
        // The body fills the rest.
        EXPECT_TRUE(rendertest::near(rendertest::pixel(surface.get(), 60, 90), fill, 3));
    }
}

TEST_F(XYMenuTest, ChoosingARowReportsOnceAfterTheShrinkBegan) {
    auto item = alloc<UIBarButtonItem>();
    xy_showMenuWithImages(item, kIcons, kTitles, 1, nav, rowRecorder());
    settle(0.1);
    auto menu = menuOnRoot();
    ASSERT_TRUE(menu);
    // The row's title sits over its button, which takes the touch.
    tapText("添加朋友", false);
    // The second title is row 2, and the menu was already marked as shrinking when the block ran.
    EXPECT_EQ(heard, std::vector<std::string>{"2 shrinking"});
    EXPECT_TRUE(menu->isDismiss());
    // 0.19 s and then 0.02 s bracket the 0.2 s shrink: the menu is still on the root before its
    // end and off it after.
    settle(0.19);
    EXPECT_EQ(menu->superview(), nav->view());
    settle(0.02);
    EXPECT_EQ(menu->superview(), nullptr);
    // The flag is cleared once the menu has left, so it means "shrinking now" and can't be used to
    // ask whether a menu was dismissed.
    EXPECT_FALSE(menu->isDismiss());
    EXPECT_EQ(heard.size(), 1u);
    EXPECT_EQ(shown("添加朋友", false), nullptr);
}

TEST_F(XYMenuTest, AnOutsideTouchIsTakenAndASecondOneDoesNotRestartTheShrink) {
    // The button's centre is (70, 420), the point tapped below, well away from the menu's box.
    auto below = UIButton::buttonWithType(UIButtonType::Custom);
    below->setFrame(CGRectMake(20, 400, 100, 40));
    screen->view()->addSubview(below);
    auto counter = alloc<PressCounter>();
    below->addTarget(counter, &PressCounter::press, UIControlEvents::TouchUpInside);

    auto item = alloc<UIBarButtonItem>();
    xy_showMenuWithImages(item, kIcons, kTitles, 1, nav, rowRecorder());
    settle(0.1);
    auto menu = menuOnRoot();
    ASSERT_TRUE(menu);
    // A question about what lies at a point is not a touch.
    EXPECT_FALSE(automation::isVisible(below));
    EXPECT_FALSE(menu->isDismiss());

    tapAt(CGPointMake(70, 420));
    EXPECT_TRUE(menu->isDismiss());
    settle(0.1);
    tapAt(CGPointMake(70, 420));  // while shrinking
    // This makes 0.21 s since the first touch but only 0.11 s since the second; had the second
    // restarted the shrink, the menu would still be there.
    settle(0.11);
    EXPECT_EQ(menu->superview(), nullptr);  // 0.2 s after the first touch
    EXPECT_TRUE(heard.empty());
    EXPECT_EQ(counter->presses, 0);  // the layer took both touches
    tapAt(CGPointMake(70, 420));
    // The same tap now reaches the button, which proves that it was wired up and that the menu
    // alone had held the touches back.
    EXPECT_EQ(counter->presses, 1);
}

TEST_F(XYMenuTest, UnknownBarButtonTypeShowsNothingAndLeavesTouchesAlone) {
    auto item = alloc<UIBarButtonItem>();
    // Types 2 and 3 place a menu at a view but are refused for bar buttons. 7 must stay last,
    // because the log check below looks for it in the newest line.
    for (uint64_t type : {2u, 3u, 7u}) {
        SCOPED_TRACE(type);
        EXPECT_EQ(XYMenu::showMenuWithImages(kIcons, kTitles, type, nav, rowRecorder()), nullptr);
        xy_showMenuWithImages(item, kIcons, kTitles, type, nav, rowRecorder());
        EXPECT_EQ(menuOnRoot(), nullptr);
    }
    // lines() flushes the log first, so messages still on their way are included.
    const auto lines = recorder->lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find("type 7"), std::string::npos) << lines.back();

    // The screen below still gets its touches.
    auto below = UIButton::buttonWithType(UIButtonType::Custom);
    below->setFrame(CGRectMake(20, 400, 100, 40));
    screen->view()->addSubview(below);
    auto counter = alloc<PressCounter>();
    below->addTarget(counter, &PressCounter::press, UIControlEvents::TouchUpInside);
    tapAt(CGPointMake(70, 420));
    // A refused menu must not leave an unseen layer on the root that swallows touches.
    EXPECT_EQ(counter->presses, 1);
}

TEST_F(XYMenuTest, DismissInAViewWithoutAMenuDoesNothing) {
    auto anchor = anchorAt(CGRectMake(100, 200, 40, 40));
    EXPECT_EQ(XYMenu::XYMenuInView(anchor), nullptr);
    XYMenu::dismissMenuInView(anchor);
    // The root is the navigation controller's view, not the window above it.
    EXPECT_EQ(XYMenu::rootViewFromSubView(anchor), nav->view());
    // A view in no controller's view has no root: nothing is shown.
    auto loose = alloc<UIView>();
    loose->initWithFrame(CGRectMake(0, 0, 10, 10));
    EXPECT_EQ(XYMenu::rootViewFromSubView(loose), nullptr);
    EXPECT_EQ(XYMenu::showMenuWithImages(kIcons, kTitles, loose, 3, rowRecorder()), nullptr);
}

}  // namespace
}  // namespace popuptest
