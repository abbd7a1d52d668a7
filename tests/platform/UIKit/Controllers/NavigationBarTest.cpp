// The navigation bar and its items: where the content starts under the
// bar, what the back button says, the process-wide item filter, custom and
// fixed-space items, and a tap on the back button.
#include "ControllersTestSupport.h"
#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UILabel.h"
#include "UIKit/UINavigationBar.h"
#include "UIKit/UINavigationButton.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UIScreen.h"

namespace vctest {
namespace {

// Checks a navigation bar through the controller that owns it: the frame it leaves for the
// content, the back button it derives from the two topmost items, and the views it lays out for
// bar button items. The layout and back button tests run tables of rows, building new controllers
// for each row. Others send real taps through the finger helper and read the shared log or the
// resulting stack. Frames are read after settle or a forced layout, since changes to items and
// bars may still be pending before that.
class NavigationBarTest : public ControllersTest {};

TEST_F(NavigationBarTest, ContentStartsBelowAnOpaqueVisibleBarOnly) {
    struct Row {
        const char* name;
        const platform::ScreenPreset* screen;
        bool translucent;
        bool hidden;
        bool includesOpaque;
        CGFloat expectedTop;
    };
    // 64 is a 20 point status bar plus the 44 point bar; on the notched screen the status area is
    // 44 as well, which gives 88. In the other rows the content starts at the top edge, either
    // because the bar is hidden or because the content runs underneath it.
    const Row rows[] = {
        {"opaque visible bar", &platform::Screen375x667, false, false, false, 64},
        {"opaque visible bar, notched screen", &platform::Screen375x812, false, false, false, 88},
        {"hidden bar", &platform::Screen375x667, false, true, false, 0},
        {"translucent bar", &platform::Screen375x667, true, false, false, 0},
        {"opaque bar, layout under opaque bars", &platform::Screen375x667, false, false, true, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The screen is chosen before the row's window is made. The expected size is read back
        // from the screen, so one formula serves both: 667 - 64 leaves a height of 603, and 812 -
        // 88 leaves 724.
        platform::testing::setScreen(*row.screen);
        auto w = makeWindow();
        auto a = controller("A");
        a->setExtendedLayoutIncludesOpaqueBars(row.includesOpaque);
        auto nav = navigation(a);
        nav->navigationBar()->setTranslucent(row.translucent);
        nav->setNavigationBarHidden(row.hidden, false);
        w->setRootViewController(nav);
        settle();
        w->layoutIfNeeded();
        const CGRect screen = UIScreen::mainScreen()->bounds();
        EXPECT_EQ(a->view()->frame(), CGRectMake(0, row.expectedTop, screen.size.width,
                                                 screen.size.height - row.expectedTop));
        EXPECT_EQ(nav->navigationBar()->isHidden(), row.hidden);
        w->setRootViewController(nullptr);
    }
}

TEST_F(NavigationBarTest, ShowingTheBarAgainMovesTheContentDown) {
    auto a = controller("A");
    auto nav = navigation(a);
    // The bar has to be opaque here: under a translucent one the content starts at 0 whether the
    // bar shows or not, and the test could not tell the two states apart.
    nav->navigationBar()->setTranslucent(false);
    show(nav);
    nav->setNavigationBarHidden(true, true);
    settle();
    EXPECT_TRUE(nav->navigationBar()->isHidden());
    EXPECT_EQ(a->view()->frame().origin.y, 0);
    nav->setNavigationBarHidden(false, true);
    settle();
    EXPECT_FALSE(nav->navigationBar()->isHidden());
    EXPECT_EQ(nav->navigationBar()->frame(), CGRectMake(0, 20, 375, 44));
    EXPECT_EQ(a->view()->frame().origin.y, 64);
}

TEST_F(NavigationBarTest, BackButtonSaysThePreviousBackItemElseItsTitle) {
    struct Row {
        const char* name;
        // No value means the previous item gets no back item at all, so the button falls back to
        // that item's title.
        std::optional<std::string> previousBackItemTitle;
        bool hidesBackButton;
        bool leftItem;
        std::optional<std::string> expected;  // empty: no back button
    };
    const Row rows[] = {
        {"previous title", std::nullopt, false, false, "Chats"},
        {"previous back item's title", "返回", false, false, "返回"},
        {"empty back item shows the arrow only", "", false, false, ""},
        {"hidden back button", std::nullopt, true, false, std::nullopt},
        {"a left item takes its place", std::nullopt, false, true, std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto a = controller("Chats");
        if (row.previousBackItemTitle) {
            auto back = alloc<UIBarButtonItem>();
            back->initWithTitle(*row.previousBackItemTitle, UIBarButtonItemStyle::Plain);
            // The back item is set on the covered controller, as its item decides what the button
            // above the next screen says.
            a->navigationItem()->setBackBarButtonItem(back);
        }
        auto b = controller("Detail");
        b->navigationItem()->setHidesBackButton(row.hidesBackButton);
        if (row.leftItem) {
            auto left = alloc<UIBarButtonItem>();
            left->initWithTitle("关闭", UIBarButtonItemStyle::Plain);
            // This item alone removes the back button; hidesBackButton stays false in that row.
            b->navigationItem()->setLeftBarButtonItem(left);
        }
        auto nav = navigation(a);
        show(nav);
        nav->pushViewController(b, false);
        settle();
        const auto& bar = nav->navigationBar();
        // The bar works with the controllers' own item objects, so these compare identity and not
        // just titles.
        EXPECT_EQ(bar->topItem(), b->navigationItem());
        EXPECT_EQ(bar->backItem(), a->navigationItem());
        ASSERT_NE(bar->titleLabel(), nullptr);
        EXPECT_EQ(bar->titleLabel()->text(), "Detail");
        if (row.expected) {
            ASSERT_NE(bar->backButton(), nullptr);
            EXPECT_EQ(bar->backButton()->title(), *row.expected);
            EXPECT_EQ(bar->backButton()->superview(), bar);
        } else {
            EXPECT_EQ(bar->backButton(), nullptr);
        }
    }
}

TEST_F(NavigationBarTest, TapOnTheBackButtonPops) {
    auto a = controller("A");
    auto nav = navigation(a);
    show(nav);
    nav->pushViewController(controller("B"), true);
    settle();
    log->clear();
    // A copy of the reference, which keeps the button alive while the pop it triggers takes it off
    // the bar.
    const auto back = nav->navigationBar()->backButton();
    ASSERT_NE(back, nullptr);
    finger.tap(centerOf(back));
    settle();
    EXPECT_EQ(nav->viewControllers(), (std::vector<Ref<UIViewController>>{a}));
    // No delegate is set here, so only the controllers are heard, in the same order as for a pop
    // made in code.
    EXPECT_EQ(events(),
              (Events{"B.willDisappear", "A.willAppear", "B.didDisappear", "A.didAppear"}));
    // A is alone at the root, so there is nothing to go back to.
    EXPECT_EQ(nav->navigationBar()->backButton(), nullptr);
}

// Sends "tapped" to the log with the sender's title.
class ItemTarget : public NSObject {
    PF_CLASS(ItemTarget, NSObject)
  public:
    // Must be set before the first tap, since tapped writes through it.
    Log log;
    void tapped(UIBarButtonItem* item) { log->push_back("tapped " + item->title()); }
};

TEST_F(NavigationBarTest, FilterRewritesEveryItemListAndSpacesPullItemsOut) {
    // The spacing extension: a −11 fixed space ahead of every list, through
    // the platform's own setters so no second spacer is added.
    UINavigationItem::setBarButtonItemsFilter([](UINavigationItem&,
                                                 const UINavigationItem::Change& change,
                                                 const UINavigationItem::Apply& apply) {
        // Makes a new spacer on each call, so two lists never share one.
        auto spacer = [] {
            auto s = alloc<UIBarButtonItem>();
            s->initWithBarButtonSystemItem(UIBarButtonSystemItem::FixedSpace);
            s->setWidth(-11);
            return s;
        };
        using S = UINavigationItem::Setter;
        const bool single = change.setter == S::LeftItem || change.setter == S::RightItem;
        // Keeps the side and switches to the list form, since a spacer and an item no longer fit a
        // single-item setter: LeftItem becomes LeftItems, RightItem becomes RightItems.
        const S arraySetter = change.setter == S::LeftItem || change.setter == S::LeftItems
                                  ? S::LeftItems
                                  : S::RightItems;
        if (single && change.item) {
            apply({arraySetter, nullptr, UINavigationItem::Items{spacer(), change.item}});
        } else if (!single && change.items && !change.items->empty()) {
            UINavigationItem::Items items{spacer()};
            items.insert(items.end(), change.items->begin(), change.items->end());
            apply({arraySetter, nullptr, items});
        } else {
            // Reached for a null item and for a missing or empty list. Passing these on unchanged
            // keeps a lone spacer from appearing where the caller wanted nothing.
            apply(change);
        }
    });

    auto a = controller("A");
    auto nav = navigation(a);
    auto target = alloc<ItemTarget>();
    target->log = log;
    auto right = alloc<UIBarButtonItem>();
    right->initWithTitle("保存", UIBarButtonItemStyle::Plain, target, &ItemTarget::tapped);
    auto custom = alloc<UIView>();
    custom->initWithFrame(CGRectMake(0, 0, 30, 30));
    auto left = alloc<UIBarButtonItem>();
    left->initWithCustomView(custom);
    // The right side uses the single-item setter and the left side the list setter, so both
    // rewriting branches run. The filter must already be installed, as it acts when a setter is
    // called.
    a->navigationItem()->setRightBarButtonItem(right);
    a->navigationItem()->setLeftBarButtonItems(UINavigationItem::Items{left});
    show(nav);

    const auto& item = a->navigationItem();
    ASSERT_EQ(item->rightBarButtonItems().size(), 2u);
    EXPECT_EQ(item->rightBarButtonItems()[0]->width(), -11);
    EXPECT_EQ(item->rightBarButtonItems()[1], right);
    ASSERT_EQ(item->leftBarButtonItems().size(), 2u);
    EXPECT_EQ(item->leftBarButtonItems()[1], left);

    // 16 from the edge by the system margin, 11 less with the spacer.
    const auto& bar = nav->navigationBar();
    EXPECT_EQ(custom->superview(), bar);
    // x is 16 - 11 = 5; y centres a 30 point view in the 44 point bar, (44 - 30) / 2 = 7.
    EXPECT_EQ(custom->frame(), CGRectMake(5, 7, 30, 30));
    // The list has two items but only one view, as the spacer just moves its neighbour and gets no
    // view.
    ASSERT_EQ(bar->rightItemViews().size(), 1u);
    const auto rightView = bar->rightItemViews()[0];
    // The mirror image of the left side: the view ends 5 points before the right edge, at 370.
    EXPECT_EQ(CGRectGetMaxX(rightView->frame()), 375 - 5);

    finger.tap(centerOf(rightView));
    EXPECT_EQ(events(), (Events{"tapped 保存"}));

    // nil passes through as nil.
    item->setRightBarButtonItem(nullptr);
    EXPECT_TRUE(item->rightBarButtonItems().empty());
    // The item's lists change at once, but the bar's views follow at the next layout, which is
    // forced here.
    window->layoutIfNeeded();
    EXPECT_TRUE(bar->rightItemViews().empty());
}

}  // namespace
}  // namespace vctest
