// The groups tab with 1,000 cached groups: a synchronisation reply (a
// hundred changed, a few gone, a few new) merged into the cached list and
// shown in A–Z sections with the count line, the same up to the drawn
// frame, and one frame of scrolling (12 pt, retiled and drawn), each with
// the 95th percentile of its frames in "p95_ms". Targets: merge and
// sections within 50 ms, scroll frames within 16 ms.
//
// Nothing leaves the machine: the API host is a closed loopback port, so
// the tab's own fetches fail at once and the reply is handed in directly.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "PhoneClient/Modules/Chat/M/Contacts/ZVGroupListModel.h"
#include "Render/Renderer.h"
#include "Testing/Harness.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UITabBarController.h"
#include "UIKit/UIWindow.h"
#include "Vessa/Networking/Session/KBAccountGetModel.h"
#include "Vessa/Networking/Session/RXLogonSingleton.h"
#include "app/Base/ZVNavigationStyle.h"
#include "modules/groups/Screens/ZVGroupRootVc.h"
#include "ui/Labels/ZVListLabels.h"

namespace {

constexpr int kGroups = 1000;
constexpr CGFloat kFrameStep = 12;
const char* const kNames[] = {"周末徒步", "Book club", "读书会", "摄影外拍", "家长群",
                              "开发群",   "9号楼",     "欧阳家", "🐼熊猫群",  "Running"};

std::unique_ptr<platform::testing::Harness> harness;

Ref<ZVGroupListModel> group(int i, const std::string& status = "1") {
    auto g = alloc<ZVGroupListModel>();
    g->group_id = std::to_string(2000000000 + i);
    g->group_no = std::to_string(600000 + i);
    g->group_name = std::string(kNames[i % 10]) + std::to_string(i);
    g->status = status;
    g->role = i % 13 == 0 ? "1" : "3";
    g->is_mute = i % 7 == 0 ? "1" : "0";
    g->is_top = "0";
    return g;
}

std::vector<Ref<ZVGroupListModel>> cachedGroups() {
    std::vector<Ref<ZVGroupListModel>> out;
    for (int i = 0; i < kGroups; ++i) out.push_back(group(i));
    return out;
}

// An incremental reply: 90 renamed, 5 left, 5 joined.
std::vector<Ref<ZVGroupListModel>> changes() {
    std::vector<Ref<ZVGroupListModel>> out;
    for (int i = 0; i < 90; ++i) {
        auto g = group(i * 11);
        g->group_name = "改名" + std::to_string(i);
        out.push_back(g);
    }
    for (int i = 0; i < 5; ++i) out.push_back(group(i * 101 + 3, "0"));
    for (int i = 0; i < 5; ++i) out.push_back(group(kGroups + i));
    return out;
}

void ensureEnvironment() {
    if (harness) return;
    ::setenv("PHONECLIENT_RESOURCES", PC_RESOURCES_DIR, 0);
    ::setenv("PHONECLIENT_API_HOST", "http://127.0.0.1:9", 1);
    harness = std::make_unique<platform::testing::Harness>();
    auto me = alloc<KBAccountGetModel>();
    me->user_id = "10000004";
    me->zv_id = "M000000004";
    me->saveData();
    auto session = RXLogonSingleton::shared();
    session->setToken(std::string("bench-token"));
    session->setUserModel(me);
    session->setZv_id(me->zv_id);
}

struct Screen {
    Ref<UIWindow> window;
    Ref<ZVGroupRootVc> tab;
};

Screen showTab() {
    Screen s;
    s.window = alloc<UIWindow>();
    s.window->initWithFrame(UIScreen::mainScreen()->bounds());
    auto tabs = alloc<UITabBarController>();
    tabs->init();
    s.tab = alloc<ZVGroupRootVc>();
    s.tab->init();
    auto nav = alloc<UINavigationController>();
    nav->initWithRootViewController(s.tab);
    zv::styleNavigationBar(nav);
    tabs->setViewControllers({nav});
    s.window->setRootViewController(tabs);
    s.window->makeKeyAndVisible();
    platform::testing::runUntilIdle();
    return s;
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

double since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

// What the tab does with a list reply: merged into the cached list, the
// rows of members shown in sections, the count line under them.
void showReply(Screen& s, const std::vector<Ref<ZVGroupListModel>>& cached,
               const std::vector<Ref<ZVGroupListModel>>& reply) {
    const auto merged = ZVGroupListArarryModel::modelArarryWith(cached, reply);
    s.tab->mainView()->reloadViewDataWith({merged.begin(), merged.end()});
    s.tab->bottomLa()->setText(std::to_string(merged.size()) + "个佐群");
    s.tab->mainView()->setTableFooterView(s.tab->bottomLa());
}

void BM_MergeAndSections(benchmark::State& state) {
    ensureEnvironment();
    Screen s = showTab();
    std::vector<double> ms;
    for (auto _ : state) {
        state.PauseTiming();
        const auto cached = cachedGroups();
        const auto reply = changes();
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        showReply(s, cached, reply);
        ms.push_back(since(start));
    }
    state.counters["p95_ms"] = percentile95(ms);
    state.counters["sections"] = double(s.tab->mainView()->keyArs().size());
}

void BM_ReplyToFrame(benchmark::State& state) {
    ensureEnvironment();
    Screen s = showTab();
    std::vector<double> ms;
    for (auto _ : state) {
        state.PauseTiming();
        const auto cached = cachedGroups();
        const auto reply = changes();
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        showReply(s, cached, reply);
        drawFrame(s.window);
        ms.push_back(since(start));
    }
    state.counters["p95_ms"] = percentile95(ms);
}

void BM_ScrollFrame(benchmark::State& state) {
    ensureEnvironment();
    Screen s = showTab();
    showReply(s, cachedGroups(), {});
    drawFrame(s.window);
    auto table = s.tab->mainView();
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
    state.counters["p95_ms"] = percentile95(ms);
}

}  // namespace

BENCHMARK(BM_MergeAndSections)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_ReplyToFrame)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_ScrollFrame)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    harness.reset();
    return 0;
}
