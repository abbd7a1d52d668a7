// The Me tab and its screens, each up to the drawn frame: the tap on "我的"
// with a cached profile filling the header, opening "个人信息" and "设置"
// (pushed and settled), the largest province's city page opened, and one
// 12-point scrolling frame of that page. Each reports the 95th percentile of
// its frames in "p95_ms", with "min_ms" and "median_ms". Targets: 50 ms for the tab and each opened
// page, 16 ms for a scrolling frame.
//
// Nothing leaves the machine: the API host is a closed loopback port, so
// the screens' own fetches fail at once and the cached profile is what the
// header shows.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Render/Renderer.h"
#include "Testing/Harness.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UITabBarController.h"
#include "UIKit/UIWindow.h"
#include "Vessa/Networking/Session/KBAccountGetModel.h"
#include "Vessa/Networking/Session/RXLogonSingleton.h"
#include "app/Base/ZVNavigationStyle.h"
#include "modules/me/Profile/ZVAdderssVc.h"
#include "modules/me/Profile/ZVInformationVc.h"
#include "modules/me/Settings/ZVMeSettingVc.h"
#include "modules/me/Views/ZVMeRootHeadView.h"
#include "modules/me/ZVMeRootVc.h"

namespace {

constexpr CGFloat kFrameStep = 12;
// Longer than any push or pop animation.
constexpr double kSettle = 0.6;

std::unique_ptr<platform::testing::Harness> harness;
Ref<KBAccountGetModel> profile;

void ensureEnvironment() {
    if (harness) return;
    ::setenv("PHONECLIENT_RESOURCES", PC_RESOURCES_DIR, 0);
    ::setenv("PHONECLIENT_API_HOST", "http://127.0.0.1:9", 1);
    harness = std::make_unique<platform::testing::Harness>();
    profile = alloc<KBAccountGetModel>();
    profile->user_id = "10000004";
    profile->zv_id = "M000000004";
    profile->user_name = "Dave";
    profile->user_sex = "1";
    profile->user_area = "北京/海淀";
    profile->note = "demo account";
    profile->saveData();
    auto session = RXLogonSingleton::shared();
    session->setToken(std::string("bench-token"));
    session->setUserModel(profile);
    session->setZv_id(profile->zv_id);
}

void drawFrame(const Ref<UIWindow>& window) {
    window->layoutIfNeeded();
    benchmark::DoNotOptimize(Renderer::renderWindow(window));
}

double percentile95(std::vector<double> ms) {
    if (ms.empty()) return 0;
    std::sort(ms.begin(), ms.end());
    return ms[std::min(ms.size() - 1, size_t(double(ms.size()) * 0.95))];
}

// The fastest, the middle and the 95th-percentile frame of a run.
void report(benchmark::State& state, std::vector<double> ms) {
    if (ms.empty()) return;
    std::sort(ms.begin(), ms.end());
    state.counters["min_ms"] = ms.front();
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["p95_ms"] = percentile95(ms);
}

double since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

// A window with two tabs, the first in front; the Me tab made as the tab
// bar makes it (its fetches start), its view not loaded yet.
struct Shell {
    Ref<UIWindow> window;
    Ref<UITabBarController> tabs;
    Ref<ZVMeRootVc> me;
    Ref<UINavigationController> meNav;
};

Shell makeShell() {
    Shell s;
    s.window = alloc<UIWindow>();
    s.window->initWithFrame(UIScreen::mainScreen()->bounds());
    s.tabs = alloc<UITabBarController>();
    s.tabs->init();
    auto first = alloc<UIViewController>();
    first->init();
    auto firstNav = alloc<UINavigationController>();
    firstNav->initWithRootViewController(first);
    zv::styleNavigationBar(firstNav);
    s.me = alloc<ZVMeRootVc>();
    s.me->init();
    s.meNav = alloc<UINavigationController>();
    s.meNav->initWithRootViewController(s.me);
    zv::styleNavigationBar(s.meNav);
    s.tabs->setViewControllers({firstNav, s.meNav});
    s.window->setRootViewController(s.tabs);
    s.window->makeKeyAndVisible();
    platform::testing::runUntilIdle();
    drawFrame(s.window);
    return s;
}

// The Me tab in front, drawn.
Shell meInFront() {
    Shell s = makeShell();
    s.tabs->setSelectedIndex(1);
    platform::testing::runUntilIdle();
    drawFrame(s.window);
    return s;
}

void BM_TapMeTabToDrawnHeader(benchmark::State& state) {
    ensureEnvironment();
    std::vector<double> ms;
    for (auto _ : state) {
        state.PauseTiming();
        Shell s = makeShell();
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        s.tabs->setSelectedIndex(1);
        drawFrame(s.window);
        ms.push_back(since(start));
        state.PauseTiming();
        if (s.me->headView()->nameLabel()->text() != "Dave")
            state.SkipWithError("the header does not show the cached profile");
        platform::testing::runUntilIdle();
        state.ResumeTiming();
    }
    report(state, ms);
}

// Pushes what `open` makes onto the Me tab, settles and draws; pops it
// again outside the timing.
template <typename Open>
void pushedFrames(benchmark::State& state, Open open) {
    ensureEnvironment();
    Shell s = meInFront();
    std::vector<double> ms;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        open(s);
        platform::testing::advance(kSettle);
        drawFrame(s.window);
        ms.push_back(since(start));
        state.PauseTiming();
        s.meNav->popToRootViewControllerAnimated(false);
        platform::testing::runUntilIdle();
        drawFrame(s.window);
        state.ResumeTiming();
    }
    report(state, ms);
}

void BM_OpenInformation(benchmark::State& state) {
    pushedFrames(state, [](Shell& s) {
        ZVInformationVc::pushFromVC(s.me, profile, [](const std::string&) {});
    });
}

void BM_OpenSettings(benchmark::State& state) {
    pushedFrames(state, [](Shell& s) {
        auto settings = alloc<ZVMeSettingVc>();
        settings->init();
        s.meNav->pushViewController(settings, true);
    });
}

// The province with the most cities in the shipped list.
int64_t largestProvince(size_t* cities) {
    const auto list = ZVAdderssVc::regionList();
    size_t best = 0;
    for (size_t i = 1; i < list.size(); ++i)
        if (list[i].cities.size() > list[best].cities.size()) best = i;
    *cities = list.empty() ? 0 : list[best].cities.size();
    return int64_t(best);
}

Ref<ZVaddressUserModel> pickOfLargestProvince(size_t* cities) {
    auto pick = alloc<ZVaddressUserModel>();
    pick->userName = profile->user_name;
    pick->userSex = profile->user_sex;
    pick->myType = largestProvince(cities);
    return pick;
}

void BM_OpenLargestCityPage(benchmark::State& state) {
    ensureEnvironment();
    size_t cities = 0;
    const auto pick = pickOfLargestProvince(&cities);
    pushedFrames(state, [&](Shell& s) {
        ZVAdderssVc::pushFromVC(s.me, pick, 2, [](const std::string&) {});
    });
    state.counters["rows"] = double(cities);
}

void BM_ScrollLargestCityPage(benchmark::State& state) {
    ensureEnvironment();
    size_t cities = 0;
    const auto pick = pickOfLargestProvince(&cities);
    Shell s = meInFront();
    auto page = ZVAdderssVc::pushFromVC(s.me, pick, 2, [](const std::string&) {});
    platform::testing::advance(kSettle);
    drawFrame(s.window);
    const auto table = page->myTableView();
    CGFloat y = 0;
    std::vector<double> ms;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        y += kFrameStep;
        if (y > table->maximumContentOffset().y) y = 0;
        table->setContentOffset(CGPointMake(0, y));
        drawFrame(s.window);
        ms.push_back(since(start));
    }
    report(state, ms);
    state.counters["rows"] = double(cities);
}

}  // namespace

BENCHMARK(BM_TapMeTabToDrawnHeader)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_OpenInformation)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_OpenSettings)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_OpenLargestCityPage)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_ScrollLargestCityPage)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    profile.reset();
    harness.reset();
    return 0;
}
