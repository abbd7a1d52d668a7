// The scroll-view proxy: every callback a closure, the two optional
// questions answered only once their closure was set on a proxy of the
// class (then by all proxies of that class and its subclasses, never by a
// sibling class), and the initialiser rules.
#include "TableProxyTestSupport.h"

class ZoomProxyA : public VSAScrollViewProxy {
    PF_CLASS(ZoomProxyA, VSAScrollViewProxy)
};
class ZoomProxyB : public VSAScrollViewProxy {
    PF_CLASS(ZoomProxyB, VSAScrollViewProxy)
};
class ZoomProxyAChild : public ZoomProxyA {
    PF_CLASS(ZoomProxyAChild, ZoomProxyA)
};

namespace {

class ScrollProxy : public ProxyTest {
  protected:
    Ref<UIScrollView> makeScrollView() {
        auto s = alloc<UIScrollView>();
        s->initWithFrame(window->bounds());
        s->setContentSize(CGSizeMake(375, 3000));
        window->addSubview(s);
        layout();
        return s;
    }
    Ref<UIScrollView> scroll = makeScrollView();
};

// Which proxies answer each question after the closures named were set.
struct OnDemandCase {
    std::string name;
    std::function<void(VSAScrollViewProxy& a)> setOnA;
    std::function<void(VSAScrollViewProxy& child)> setOnChild;
    bool baseAnswers, aAnswers, laterAAnswers, childAnswers, siblingAnswers;
    bool zoomQuestion;  // else the scroll-to-top question
};

class AnswerOnDemand : public ScrollProxy, public ::testing::WithParamInterface<OnDemandCase> {};

TEST_P(AnswerOnDemand, BelongsToTheClassAndItsSubclasses) {
    const OnDemandCase& c = GetParam();
    auto base = VSAScrollViewProxy::proxy(scroll);
    auto a = VSAScrollViewProxy::proxy<ZoomProxyA>(scroll);
    auto child = VSAScrollViewProxy::proxy<ZoomProxyAChild>(scroll);
    auto sibling = VSAScrollViewProxy::proxy<ZoomProxyB>(scroll);
    auto asks = [&](VSAScrollViewProxy& p) {
        return c.zoomQuestion ? p.viewForZoomingInScrollView(*scroll).has_value()
                              : p.scrollViewShouldScrollToTop(*scroll).has_value();
    };
    // Nothing answered before any closure was set.
    for (auto* p : {base.get(), (VSAScrollViewProxy*)a.get(), (VSAScrollViewProxy*)child.get(),
                    (VSAScrollViewProxy*)sibling.get()})
        EXPECT_FALSE(asks(*p));
    if (c.setOnA) c.setOnA(*a);
    if (c.setOnChild) c.setOnChild(*child);
    auto laterA = VSAScrollViewProxy::proxy<ZoomProxyA>(scroll);
    EXPECT_EQ(asks(*base), c.baseAnswers);
    EXPECT_EQ(asks(*a), c.aAnswers);
    EXPECT_EQ(asks(*laterA), c.laterAAnswers);
    EXPECT_EQ(asks(*child), c.childAnswers);
    EXPECT_EQ(asks(*sibling), c.siblingAnswers);
    // A proxy without its own closure answers the defaults: no view, YES.
    if (c.zoomQuestion && c.laterAAnswers) {
        EXPECT_EQ(laterA->viewForZoomingInScrollView(*scroll), std::optional<Ref<UIView>>(nullptr));
    }
    if (!c.zoomQuestion && c.laterAAnswers) {
        EXPECT_EQ(laterA->scrollViewShouldScrollToTop(*scroll), std::optional<bool>(true));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AnswerOnDemand,
    ::testing::Values(
        // Setting the closure to nothing still switches the answer on.
        OnDemandCase{"zoomNothingOnA", [](VSAScrollViewProxy& p) { p.setViewForZooming(nullptr); },
                     nullptr, false, true, true, true, false, true},
        OnDemandCase{"scrollToTopOnA",
                     [](VSAScrollViewProxy& p) {
                         p.setShouldScrollToTop([](auto&, auto&) { return false; });
                     },
                     nullptr, false, true, true, true, false, false},
        // Registered on a subclass, it does not reach the base class.
        OnDemandCase{"scrollToTopOnChild", nullptr,
                     [](VSAScrollViewProxy& p) {
                         p.setShouldScrollToTop([](auto&, auto&) { return false; });
                     },
                     false, false, false, true, false, false},
        OnDemandCase{"otherQuestionUntouched",
                     [](VSAScrollViewProxy& p) { p.setViewForZooming(nullptr); }, nullptr, false,
                     false, false, false, false, false}),
    [](const auto& info) { return info.param.name; });

// The scroll view zooms only once the proxy's class answers with a view.
TEST_F(ScrollProxy, ZoomsOnlyWhenTheClassAnswersWithAView) {
    auto content = alloc<UIView>();
    content->initWithFrame(CGRectMake(0, 0, 375, 3000));
    scroll->addSubview(content);
    scroll->setMaximumZoomScale(3);
    auto proxy = VSAScrollViewProxy::proxy<ZoomProxyB>(scroll);
    scroll->setDelegate(proxy);
    scroll->setZoomScale(2);
    EXPECT_EQ(scroll->zoomScale(), 1);
    proxy->setViewForZooming([content](VSAScrollViewProxy&, UIScrollView&) { return content; });
    scroll->setZoomScale(2);
    EXPECT_EQ(scroll->zoomScale(), 2);
}

// A drag through the real scroll view reaches every closure in order, and
// the target offset written through the pointer is where the view rests.
TEST_F(ScrollProxy, ForwardsDragEventsAndHonoursTheNewTarget) {
    auto proxy = VSAScrollViewProxy::proxy(scroll);
    scroll->setDelegate(proxy);
    std::vector<std::string> heard;
    int scrolls = 0;
    proxy->setDidScroll([&](VSAScrollViewProxy& p, UIScrollView& s) {
        EXPECT_EQ(&p, proxy.get());
        EXPECT_EQ(&s, scroll.get());
        ++scrolls;
    });
    proxy->setWillBeginDragging([&](auto&, auto&) { heard.push_back("willBegin"); });
    proxy->setWillEndDragging([&](auto&, auto&, CGPoint, CGPoint* target) {
        heard.push_back("willEnd");
        *target = CGPointMake(0, 100);
    });
    proxy->setDidEndDragging(
        [&](auto&, auto&, bool decelerate) { heard.push_back(decelerate ? "didEnd+" : "didEnd"); });
    proxy->setDidEndDecelerating([&](auto&, auto&) { heard.push_back("stopped"); });
    ASSERT_TRUE(automation::swipe(CGPointMake(187, 500), CGPointMake(187, 200), 0.2));
    platform::testing::advance(2);
    EXPECT_GT(scrolls, 0);
    EXPECT_EQ(heard, (std::vector<std::string>{"willBegin", "willEnd", "didEnd+", "stopped"}));
    EXPECT_EQ(scroll->contentOffset().y, 100);
    // A bare proxy takes the same drag without a closure to call.
    auto bare = VSAScrollViewProxy::proxy(scroll);
    scroll->setDelegate(bare);
    ASSERT_TRUE(automation::swipe(CGPointMake(187, 500), CGPointMake(187, 300), 0.2));
    platform::testing::advance(2);
    EXPECT_EQ(heard.size(), 4u);
}

TEST_F(ScrollProxy, FactoryMakesTheReceivingClassAndKeepsTheViewWeakly) {
    auto child = VSAScrollViewProxy::proxy<ZoomProxyAChild>(scroll);
    EXPECT_TRUE(child->isMemberOfClass(ZoomProxyAChild::classInfo()));
    EXPECT_EQ(child->scrollView(), scroll);
    EXPECT_EQ(scroll->delegate(), nullptr);  // the factory does not attach
    int calls = 0;
    child->setDidScroll([&](auto&, auto&) { ++calls; });
    scroll->removeFromSuperview();
    scroll.reset();
    EXPECT_EQ(child->scrollView(), nullptr);
    EXPECT_NE(child->didScroll(), nullptr);  // closures stay set
    EXPECT_EQ(calls, 0);
}

TEST_F(ScrollProxy, PlainInitIsReportedAndGoesOnWithAnUnheldScrollView) {
    auto proxy = alloc<VSAScrollViewProxy>();
    proxy->init();
    EXPECT_EQ(takeAssertions(), (std::vector<std::string>{"call initWithScrollView instead"}));
    EXPECT_EQ(proxy->scrollView(), nullptr);

    auto tableProxy = alloc<VSATableViewProxy>();
    tableProxy->initWithScrollView(scroll);
    EXPECT_EQ(takeAssertions(), (std::vector<std::string>{"call initWithTableView instead"}));
    EXPECT_NE(tableProxy->tableView(), scroll);
}

}  // namespace
