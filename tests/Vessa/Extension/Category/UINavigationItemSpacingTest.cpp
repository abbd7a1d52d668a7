// The bar-item spacer: every item put on either side of a navigation item
// gets a −11-point fixed space in front, through the setter filter that the
// load hook installs, and a real bar then draws the item 11 points nearer
// the edge.
#include <gtest/gtest.h>

#include "Core/LoadHooks.h"
#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UINavigationItem.h"
#include "Vessa/Extension/Category/UINavigationItemSpacing.h"
#include "platform/UIKit/Controllers/ControllersTestSupport.h"

namespace {

using Items = UINavigationItem::Items;

Ref<UIBarButtonItem> titled(const std::string& title) {
    auto item = alloc<UIBarButtonItem>();
    item->initWithTitle(title, UIBarButtonItemStyle::Plain);
    return item;
}

// Tolerates null, so a missing item counts as no spacer. The width alone is not enough: the system
// item kind must match too.
bool isSpacer(const Ref<UIBarButtonItem>& item) {
    return item && item->systemItem() == UIBarButtonSystemItem::FixedSpace && item->width() == -11;
}

TEST(BarItemSpacingVersionTest, NumericComparisonWithSeven) {
    // Versions compare part by part as numbers. As text, 10.3 would sort before 7 and be refused,
    // while 6.9.9 stays below seven whatever follows its first part.
    const std::pair<const char*, bool> rows[] = {
        {"7", true},    {"7.0", true}, {"7.1.2", true},  {"10.3", true}, {"13.0", true},
        {"6.1", false}, {"6", false},  {"6.9.9", false}, {"", false},
    };
    for (const auto& [version, expected] : rows)
        EXPECT_EQ(vsa::isIOS7(version), expected) << version;
    platform::testing::Harness harness;
    EXPECT_TRUE(vsa::isIOS7());  // the stand-in reports a modern system
}

class BarItemSpacingTest : public ::testing::Test {
  protected:
    // Puts the filter in directly, without the load hooks, which have their own test below.
    void SetUp() override { vsa::installBarItemSpacingFilter(); }
    platform::testing::Harness harness;
};

TEST_F(BarItemSpacingTest, TheSpacerIsANewNegativeFixedSpaceEachTime) {
    auto a = vsa::barItemSpacer();
    auto b = vsa::barItemSpacer();
    EXPECT_TRUE(isSpacer(a));
    EXPECT_NE(a, b);
    EXPECT_FALSE(a->customView());
}

// What each setter leaves on the side it sets, on both sides.
TEST_F(BarItemSpacingTest, SpacerInsertionTable) {
    const auto a = titled("a"), b = titled("b"), c = titled("c");
    enum class Op { Item, Items };
    struct Row {
        const char* name;
        Op op;
        Ref<UIBarButtonItem> item;
        std::optional<Items> items;
        bool spacer;     // expect a spacer in front
        Items expected;  // what follows the spacer (or all, without one)
    };
    // An empty side stays empty: clearing must not leave a lone spacer behind. A row's Op picks
    // the setter, and only the field belonging to that Op is read.
    const Row rows[] = {
        {"one item", Op::Item, a, std::nullopt, true, {a}},
        {"nil item clears", Op::Item, nullptr, std::nullopt, false, {}},
        {"three items", Op::Items, nullptr, Items{a, b, c}, true, {a, b, c}},
        {"one-item array", Op::Items, nullptr, Items{b}, true, {b}},
        {"empty array unchanged", Op::Items, nullptr, Items{}, false, {}},
        {"nil array", Op::Items, nullptr, std::nullopt, false, {}},
    };
    for (const bool left : {true, false}) {
        for (const Row& r : rows) {
            SCOPED_TRACE(std::string(left ? "left: " : "right: ") + r.name);
            auto nav = alloc<UINavigationItem>();
            // Something there first, so clearing shows.
            if (left) {
                // This goes through the filter as well, so the side holds a spacer and the old
                // item before the setter under test replaces them both.
                nav->setLeftBarButtonItems(Items{titled("old")});
            } else {
                nav->setRightBarButtonItems(Items{titled("old")});
            }
            if (r.op == Op::Item && left) nav->setLeftBarButtonItem(r.item);
            if (r.op == Op::Item && !left) nav->setRightBarButtonItem(r.item);
            if (r.op == Op::Items && left) nav->setLeftBarButtonItems(r.items);
            if (r.op == Op::Items && !left) nav->setRightBarButtonItems(r.items);
            const Items& side = left ? nav->leftBarButtonItems() : nav->rightBarButtonItems();
            const Items& other = left ? nav->rightBarButtonItems() : nav->leftBarButtonItems();
            EXPECT_TRUE(other.empty());
            // Three items need 3 + 1 = 4 entries. This is asserted, not just expected, because
            // front() and the indexing below would read past the end of a shorter list.
            ASSERT_EQ(side.size(), r.expected.size() + (r.spacer ? 1 : 0));
            if (r.spacer) {
                EXPECT_TRUE(isSpacer(side.front()));
            }
            // Exactly one spacer: the array setter is reached directly.
            for (size_t i = 0; i < r.expected.size(); ++i)
                EXPECT_EQ(side[i + (r.spacer ? 1 : 0)], r.expected[i]);
            // The single-item getter answers the first entry: the spacer.
            const auto first = left ? nav->leftBarButtonItem() : nav->rightBarButtonItem();
            EXPECT_EQ(first, side.empty() ? nullptr : side.front());
        }
    }
}

// A plain TEST with its own harness, since the fixture above would already have installed the
// filter.
TEST(BarItemSpacingInstallTest, TheLoadHookInstallsTheFilter) {
    platform::testing::Harness harness;
    auto nav = alloc<UINavigationItem>();
    nav->setLeftBarButtonItem(titled("a"));
    EXPECT_EQ(nav->leftBarButtonItems().size(), 1u);  // nothing installed yet

    // Installing twice must still give one spacer: the side is expected to hold 2 entries, not 3.
    // The filter takes effect only once the hooks run.
    vsa::installBarItemSpacing();
    vsa::installBarItemSpacing();
    platform::testing::resetLoadHooksForTest();
    platform::runLoadHooks();
    // The filter works when a setter is called, so the item has to be set again to gain its
    // spacer.
    nav->setLeftBarButtonItem(titled("a"));
    ASSERT_EQ(nav->leftBarButtonItems().size(), 2u);
    EXPECT_TRUE(isSpacer(nav->leftBarButtonItems().front()));
}

// On a real bar the custom views sit 11 points nearer their edges.
class BarItemSpacingOnABarTest : public vctest::ControllersTest {
  protected:
    struct Placed {
        CGFloat leftX;
        CGFloat rightMaxX;
    };
    Placed place(bool spaced) {
        // The filter is shared by all navigation items, so it is cleared first; otherwise the
        // plain run could inherit one set earlier. It must be in place before the items are set
        // further down.
        UINavigationItem::setBarButtonItemsFilter(nullptr);
        if (spaced) vsa::installBarItemSpacingFilter();
        auto screen = controller("screen");
        auto leftView = alloc<UIView>();
        leftView->initWithFrame(CGRectMake(0, 0, 30, 30));
        auto rightView = alloc<UIView>();
        rightView->initWithFrame(CGRectMake(0, 0, 30, 30));
        auto left = alloc<UIBarButtonItem>();
        left->initWithCustomView(leftView);
        auto right = alloc<UIBarButtonItem>();
        right->initWithCustomView(rightView);
        screen->navigationItem()->setLeftBarButtonItem(left);
        screen->navigationItem()->setRightBarButtonItem(right);
        show(navigation(screen));
        // The positions mean something only after show has put the bar on screen. A null view
        // converts to window coordinates, which makes the two runs comparable.
        const CGRect l = leftView->convertRectToView(leftView->bounds(), nullptr);
        const CGRect r = rightView->convertRectToView(rightView->bounds(), nullptr);
        return {l.origin.x, CGRectGetMaxX(r)};
    }
};

TEST_F(BarItemSpacingOnABarTest, CustomViewsMoveElevenPointsOutwards) {
    const Placed plain = place(false);
    const Placed spaced = place(true);
    // The two runs are compared with each other, so the bar's own margins drop out: a left view at
    // 16 would have to land at 5, and a right edge at 359 at 370.
    EXPECT_DOUBLE_EQ(spaced.leftX, plain.leftX - 11);
    EXPECT_DOUBLE_EQ(spaced.rightMaxX, plain.rightMaxX + 11);
}

}  // namespace
