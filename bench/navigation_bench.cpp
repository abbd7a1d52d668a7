// A push and a pop of a simple screen (a view with a label) on a navigation
// controller in a shown window, animated, with the virtual clock moved
// through each 0.35 s slide: the cost of a transition to the app (view
// loading, appearance calls, the recorded animations and their ends), not
// its on-screen time. BM_InteractivePop is the swipe back: a pop whose
// slide follows ten finger updates before it finishes.
#include <benchmark/benchmark.h>

#include "Testing/Harness.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UIPercentDrivenInteractiveTransition.h"
#include "UIKit/UIWindow.h"

namespace {

class DetailController : public UIViewController {
    PF_CLASS(DetailController, UIViewController)
  public:
    void viewDidLoad() override {
        UIViewController::viewDidLoad();
        auto label = alloc<UILabel>();
        label->initWithFrame(CGRectMake(16, 100, 300, 24));
        label->setText("详情 Detail");
        view()->addSubview(label);
    }
};

struct Screen {
    platform::testing::Harness harness;
    Ref<UIWindow> window;
    Ref<UINavigationController> nav;

    Screen() {
        platform::testing::setScreen(platform::Screen375x812);
        window = alloc<UIWindow>();
        window->init();
        window->makeKeyAndVisible();
        auto root = alloc<UIViewController>();
        root->init();
        root->setTitle("Root");
        nav = alloc<UINavigationController>();
        nav->initWithRootViewController(root);
        window->setRootViewController(nav);
        platform::testing::advance(1);
    }
    Ref<UIViewController> detail() {
        auto c = alloc<DetailController>();
        c->init();
        c->setTitle("Detail");
        return c;
    }
};

void BM_PushPop(benchmark::State& state) {
    Screen screen;
    for (auto _ : state) {
        screen.nav->pushViewController(screen.detail(), true);
        platform::testing::advance(0.4);
        screen.nav->popViewControllerAnimated(true);
        platform::testing::advance(0.4);
    }
    if (screen.nav->viewControllers().size() != 1) state.SkipWithError("the stack did not settle");
}
BENCHMARK(BM_PushPop)->Unit(benchmark::kMicrosecond);

void BM_InteractivePop(benchmark::State& state) {
    Screen screen;
    for (auto _ : state) {
        state.PauseTiming();
        screen.nav->pushViewController(screen.detail(), false);
        platform::testing::advance(0.1);
        state.ResumeTiming();
        auto interaction = alloc<UIPercentDrivenInteractiveTransition>();
        screen.nav->popViewControllerInteractively(interaction);
        platform::testing::advance(0);
        for (int i = 1; i <= 10; ++i) {
            interaction->updateInteractiveTransition(i * 0.06);
            platform::testing::advance(1.0 / 60);
        }
        interaction->finishInteractiveTransition();
        platform::testing::advance(0.4);
    }
    if (screen.nav->viewControllers().size() != 1) state.SkipWithError("the stack did not settle");
}
BENCHMARK(BM_InteractivePop)->Unit(benchmark::kMicrosecond);

}  // namespace
