// Pull to refresh through real drags: a release more than 60 pt past the
// top sends ValueChanged once; a shorter pull, or one while refreshing,
// sends nothing.
#include "UIKit/UIRefreshControl.h"

#include "TableTestSupport.h"

namespace tabletest {
namespace {

class RefreshEvents : public NSObject {
    PF_CLASS(RefreshEvents, NSObject)
  public:
    int changed = 0;
    void valueChanged() { ++changed; }
};

struct PullCase {
    std::string name;
    CGFloat fingerTravel;  // the content follows at the rubber band's 0.55
    bool refreshingBefore;
    int events;
};

class PullToRefresh : public TableTest, public ::testing::WithParamInterface<PullCase> {};

TEST_P(PullToRefresh, TriggersOnlyPastTheDistance) {
    const PullCase& c = GetParam();
    makeTable();
    auto refresh = alloc<UIRefreshControl>();
    refresh->init();
    auto events = alloc<RefreshEvents>();
    refresh->addTarget(events, &RefreshEvents::valueChanged, UIControlEvents::ValueChanged);
    table->addSubview(refresh);
    layout();
    EXPECT_EQ(refresh->frame(), CGRectMake(0, -60, 375, 60));
    if (c.refreshingBefore) refresh->beginRefreshing();
    // Slow enough that the release carries no speed.
    ASSERT_TRUE(
        automation::swipe(CGPointMake(150, 150), CGPointMake(150, 150 + c.fingerTravel), 1.0, 60));
    settle();
    EXPECT_EQ(events->changed, c.events);
    EXPECT_EQ(refresh->isRefreshing(), c.refreshingBefore || c.events > 0);
    // The content springs back either way.
    EXPECT_DOUBLE_EQ(table->contentOffset().y, 0);
    refresh->endRefreshing();
    EXPECT_FALSE(refresh->isRefreshing());
}

INSTANTIATE_TEST_SUITE_P(Cases, PullToRefresh,
                         ::testing::Values(PullCase{"farEnough", 200, false, 1},
                                           PullCase{"tooShort", 80, false, 0},
                                           PullCase{"alreadyRefreshing", 200, true, 0}),
                         [](const auto& info) { return info.param.name; });

TEST_F(TableTest, APullSendsOnePerRelease) {
    makeTable();
    auto refresh = alloc<UIRefreshControl>();
    refresh->init();
    auto events = alloc<RefreshEvents>();
    refresh->addTarget(events, &RefreshEvents::valueChanged, UIControlEvents::ValueChanged);
    table->addSubview(refresh);
    automation::swipe(CGPointMake(150, 150), CGPointMake(150, 400), 1.0, 60);
    settle();
    refresh->endRefreshing();
    automation::swipe(CGPointMake(150, 150), CGPointMake(150, 400), 1.0, 60);
    settle();
    EXPECT_EQ(events->changed, 2);
    // Taken off the table, it no longer listens.
    refresh->removeFromSuperview();
    refresh->endRefreshing();
    automation::swipe(CGPointMake(150, 150), CGPointMake(150, 400), 1.0, 60);
    settle();
    EXPECT_EQ(events->changed, 2);
}

}  // namespace
}  // namespace tabletest
