// Pull-to-refresh and load-more controls on a real scroll view driven by a
// finger on the virtual clock: the header starts only when pulled past 54
// points and released, the auto footer when the end comes into view, the
// back footer when pulled up past its height and released; hidden and
// no-more-data footers start nothing; and the scroll view keeps its own
// delegate.
#include "Kits/Refresh/LoadMoreFooter.h"
#include "Kits/Refresh/RefreshHeader.h"
#include "platform/Render/RenderTestSupport.h"
#include "platform/UIKit/Scroll/ScrollTestSupport.h"

namespace {

class RefreshControlsTest : public scrolltest::ScrollTest {
  protected:
    RefreshControlsTest() {
        // A list: 200 wide, 400 high, over 1000 points of rows.
        scroll->setFrame(CGRectMake(0, 0, 200, 400));
        scroll->setContentSize(CGSizeMake(200, 1000));
    }
    // A vertical drag of `distance` points (down is positive), slow enough
    // to leave no fling, held still before the finger lifts.
    void pull(CGFloat distance, CGPoint from = CGPointMake(100, 100)) {
        const int steps = 20;
        drag(from, 0, distance / steps, steps, 0.2);
    }
    Ref<RefreshHeader> header() {
        auto h = RefreshHeader::headerWithAction([this] { ++headerRuns; });
        h->attach(scroll);
        return h;
    }
    Ref<LoadMoreFooter> footer(LoadMoreFooterKind kind) {
        auto f = LoadMoreFooter::footerWithAction(kind, [this] { ++footerRuns; });
        f->attach(scroll);
        return f;
    }
    int headerRuns = 0;
    int footerRuns = 0;
};

TEST_F(RefreshControlsTest, TheHeaderStartsOnlyWhenPulledPastItsHeightAndReleased) {
    struct Row {
        CGFloat finger;  // how far the finger moves down
        bool starts;
    };
    // The content follows a finger past the edge at the rubber-band share,
    // so the finger has to travel farther than the 54 points.
    for (const Row row : {Row{60, false}, Row{200, true}}) {
        SCOPED_TRACE(row.finger);
        headerRuns = 0;
        auto h = header();
        scroll->setContentOffset(CGPointMake(0, 0));
        const CGFloat pulled = row.finger * UIScrollView::kRubberBandFactor;
        pull(row.finger);
        if (row.starts) {
            ASSERT_GT(pulled, RefreshHeader::kHeight);
            EXPECT_EQ(headerRuns, 1);
            EXPECT_TRUE(h->isRefreshing());
            settle();
            // It stays in view while the list refreshes...
            EXPECT_DOUBLE_EQ(scroll->contentOffset().y, -RefreshHeader::kHeight);
            EXPECT_DOUBLE_EQ(scroll->contentInset().top, RefreshHeader::kHeight);
            pull(200);  // ...and a second pull meanwhile starts nothing
            EXPECT_EQ(headerRuns, 1);
            h->endRefreshing();
            settle();
            EXPECT_DOUBLE_EQ(scroll->contentInset().top, 0);
            EXPECT_DOUBLE_EQ(scroll->contentOffset().y, 0);
        } else {
            EXPECT_EQ(headerRuns, 0);
            EXPECT_EQ(h->state(), RefreshState::Idle);
        }
        settle();
        h->removeFromSuperview();
    }
    // The scroll view's own delegate heard the drags as usual.
    EXPECT_FALSE(delegate->log.empty());
}

TEST_F(RefreshControlsTest, TheHeaderShowsWhereThePullStands) {
    auto h = header();
    EXPECT_EQ(h->frame(), CGRectMake(0, -RefreshHeader::kHeight, 200, RefreshHeader::kHeight));
    finger.touchDown(CGPointMake(100, 100));
    CGPoint p = CGPointMake(100, 100);
    for (int i = 0; i < 20; ++i) {
        platform::testing::advance(kStep);
        p.y += 10;
        finger.touchMove(p);
    }
    EXPECT_EQ(h->state(), RefreshState::Pulling);
    EXPECT_EQ(h->stateLabel()->text(), "松开立即刷新");
    for (int i = 0; i < 15; ++i) {  // back up before letting go
        platform::testing::advance(kStep);
        p.y -= 10;
        finger.touchMove(p);
    }
    EXPECT_EQ(h->state(), RefreshState::Idle);
    platform::testing::advance(0.2);
    finger.touchUp(p);
    settle();
    EXPECT_EQ(headerRuns, 0);

    h->beginRefreshing();  // from code, as a screen does on first load
    EXPECT_EQ(headerRuns, 1);
    EXPECT_EQ(h->stateLabel()->text(), "正在刷新数据中...");
    EXPECT_TRUE(h->indicator()->isAnimating());
}

TEST_F(RefreshControlsTest, TheAutoFooterStartsWhenTheEndComesIntoView) {
    auto f = footer(LoadMoreFooterKind::Auto);
    f->setTitle("没有更多了", RefreshState::NoMoreData);
    f->stateLabel()->setFont(UIFont::systemFontOfSize(14));
    EXPECT_DOUBLE_EQ(f->frame().origin.y, 1000);
    EXPECT_DOUBLE_EQ(scroll->contentInset().bottom, LoadMoreFooter::kHeight);

    // Scrolled by a finger to just short of the end: nothing yet.
    scroll->setContentOffset(CGPointMake(0, 500));
    pull(-100, CGPointMake(100, 300));
    settle();
    EXPECT_EQ(footerRuns, 0);
    // On to the end: it starts once, however long the finger stays there.
    pull(-300, CGPointMake(100, 350));
    settle();
    EXPECT_EQ(footerRuns, 1);
    EXPECT_TRUE(f->isRefreshing());

    // The page came back short: no more loads, whatever the finger does.
    f->endRefreshingWithNoMoreData();
    EXPECT_EQ(f->stateLabel()->text(), "没有更多了");
    pull(200, CGPointMake(100, 100));
    pull(-300, CGPointMake(100, 350));
    settle();
    EXPECT_EQ(footerRuns, 1);

    // More rows arrived and the state was reset: the end loads again.
    f->resetNoMoreData();
    scroll->setContentSize(CGSizeMake(200, 1500));
    EXPECT_DOUBLE_EQ(f->frame().origin.y, 1500);
    scroll->setContentOffset(CGPointMake(0, 1000));
    pull(-300, CGPointMake(100, 350));
    settle();
    EXPECT_EQ(footerRuns, 2);
}

TEST_F(RefreshControlsTest, AHiddenFooterStartsNothingAndGivesItsInsetBack) {
    auto f = footer(LoadMoreFooterKind::Auto);
    f->setHidden(true);
    EXPECT_DOUBLE_EQ(scroll->contentInset().bottom, 0);
    scroll->setContentOffset(CGPointMake(0, 500));
    pull(-300, CGPointMake(100, 350));
    settle();
    EXPECT_EQ(footerRuns, 0);
    f->setHidden(false);
    EXPECT_DOUBLE_EQ(scroll->contentInset().bottom, LoadMoreFooter::kHeight);
}

TEST_F(RefreshControlsTest, ShortContentLoadsOnAnUpwardDragThatEnds) {
    scroll->setContentSize(CGSizeMake(200, 150));
    scroll->setAlwaysBounceVertical(true);
    footer(LoadMoreFooterKind::Auto);
    pull(80);  // downwards: not a request for more
    settle();
    EXPECT_EQ(footerRuns, 0);
    pull(-80, CGPointMake(100, 300));
    settle();
    EXPECT_EQ(footerRuns, 1);
}

TEST_F(RefreshControlsTest, TheBackFooterStartsWhenPulledUpPastItsHeightAndReleased) {
    auto f = footer(LoadMoreFooterKind::Back);
    EXPECT_DOUBLE_EQ(scroll->contentInset().bottom, 0);  // out of view until it loads
    scroll->setContentOffset(CGPointMake(0, 600));       // at the end
    pull(-40, CGPointMake(100, 300));                    // 22 points past the end
    settle();
    EXPECT_EQ(footerRuns, 0);
    pull(-200, CGPointMake(100, 350));  // 110 points past
    EXPECT_EQ(footerRuns, 1);
    EXPECT_DOUBLE_EQ(scroll->contentInset().bottom, LoadMoreFooter::kHeight);
    f->endRefreshing();
    EXPECT_DOUBLE_EQ(scroll->contentInset().bottom, 0);
}

}  // namespace

namespace {

class RefreshPictureTest : public scrolltest::ScrollTest {};

TEST_F(RefreshPictureTest, HeaderAndFooterAtWork) {
    ::setenv("PHONECLIENT_RESOURCES", (rendertest::repositoryRoot() / "resources").c_str(), 1);
    scroll->setFrame(CGRectMake(0, 0, 320, 480));
    scroll->setContentSize(CGSizeMake(320, 300));
    scroll->setBackgroundColor(UIColor::whiteColor());
    for (int i = 0; i < 5; ++i) {
        auto row = alloc<UIView>();
        row->initWithFrame(CGRectMake(0, i * 60.0, 320, 59));
        row->setBackgroundColor(UIColor::colorWithWhite(0.9 - 0.05 * i, 1));
        scroll->addSubview(row);
    }
    auto header = RefreshHeader::headerWithAction([] {});
    header->attach(scroll);
    auto footer = LoadMoreFooter::footerWithAction(LoadMoreFooterKind::Auto, [] {});
    footer->attach(scroll);
    footer->setTitle("没有更多了", RefreshState::NoMoreData);
    footer->endRefreshingWithNoMoreData();
    header->beginRefreshing();
    settle();
    ASSERT_TRUE(window->snapshotPNG(rendertest::outputPath("refresh-header-and-footer.png")));
}

}  // namespace
