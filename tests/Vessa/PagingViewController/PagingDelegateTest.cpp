// The report object: each operation reaches the block of its name with the
// arguments in order (to, from), and does nothing while the block is unset.
#include "PagingTestSupport.h"
#include "Vessa/PagingViewController/VSAPagingViewDelegate.h"

namespace pagingtest {
namespace {

TEST_F(PagingTest, TheReportObjectPassesEachCallToItsBlock) {
    auto delegate = alloc<VSAPagingViewDelegate>();
    auto to = controller("to");
    auto from = controller("from");
    // Unset blocks: nothing happens.
    delegate->willMoveControllerTo(to, from);
    delegate->didMoveControllerTo(to, from);
    delegate->didScrollStart();
    delegate->didScrollEnd();
    EXPECT_TRUE(events().empty());

    auto name = [](const Ref<UIViewController>& vc) {
        return vctest::LoggingNavigationDelegate::nameOf(vc);
    };
    delegate->setWillMoveViewController([&](const auto& t, const auto& f) {
        log->push_back("will(" + name(t) + "," + name(f) + ")");
    });
    delegate->setDidMoveViewController([&](const auto& t, const auto& f) {
        log->push_back("did(" + name(t) + "," + name(f) + ")");
    });
    delegate->setDidStartScroll([&] { log->push_back("start"); });
    delegate->setDidEndScroll([&] { log->push_back("end"); });
    delegate->didScrollStart();
    delegate->willMoveControllerTo(to, from);
    delegate->didMoveControllerTo(to, from);
    delegate->didScrollEnd();
    EXPECT_EQ(events(), (vctest::Events{"start", "will(to,from)", "did(to,from)", "end"}));
}

}  // namespace
}  // namespace pagingtest
