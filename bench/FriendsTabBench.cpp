// The friends tab with 3,000 friends (the default limit): building the A–Z
// sections, a list reply handled up to the drawn frame, one frame of
// scrolling (12 pt, retiled and drawn) and one of an index jump, each with
// the 95th percentile of its frames in "p95_ms". Targets: sections within
// 30 ms, reply to frame within 100 ms, scroll and index frames within 16 ms.
//
// Beside the tab, two screens it leads to: the remark screen laying out 30
// tag chips (target 2 ms) and the add screen making and drawing the own QR
// card (target 10 ms).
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

#include "PhoneClient/Modules/Chat/M/Contacts/ZVFriendListModel.h"
#include "Render/Renderer.h"
#include "Testing/Harness.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UITabBarController.h"
#include "UIKit/UIWindow.h"
#include "Vessa/Networking/Session/KBAccountGetModel.h"
#include "Vessa/Networking/Session/RXLogonSingleton.h"
#include "app/Base/ZVNavigationStyle.h"
#include "app/Base/ZVScreenScale.h"
#include "app/Tools/ZVToolsObject.h"
#include "modules/contacts/Model/ZVTagRecords.h"
#include "modules/friends/Screens/ZVCreatZvGroupVc.h"
#include "modules/friends/Screens/ZVFriendRootVc.h"
#include "modules/friends/Screens/ZVSettingTagRemarksVc.h"

namespace {

constexpr int kFriends = 3000;
constexpr CGFloat kFrameStep = 12;
const char* const kNames[] = {"张伟", "Alice", "王芳", "李娜", "Bob",    "阿强",  "欧阳娜娜",
                              "9号",  "陈静",  "赵敏", "周杰", "孙悟空", "🐼熊猫", "韩梅梅"};

std::unique_ptr<platform::testing::Harness> harness;

std::vector<Ref<ZVFriendListModel>> friends() {
    std::vector<Ref<ZVFriendListModel>> out;
    for (int i = 0; i < kFriends; ++i) {
        auto f = alloc<ZVFriendListModel>();
        f->user_id = std::to_string(30000000 + i);
        f->user_name = std::string(kNames[i % 14]) + std::to_string(i);
        if (i % 11 == 0) f->user_alias = "备注" + std::to_string(i);
        f->status = "1";
        f->is_blacklist = "0";
        out.push_back(f);
    }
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
    Ref<ZVFriendRootVc> tab;
};

Screen showTab() {
    Screen s;
    s.window = alloc<UIWindow>();
    s.window->initWithFrame(UIScreen::mainScreen()->bounds());
    auto tabs = alloc<UITabBarController>();
    tabs->init();
    s.tab = alloc<ZVFriendRootVc>();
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

void BM_BuildSections(benchmark::State& state) {
    ensureEnvironment();
    Screen s = showTab();
    const auto list = friends();
    const std::vector<Ref<RXJSONModel>> records(list.begin(), list.end());
    std::vector<double> ms;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        s.tab->mainView()->reloadViewDataWith(records);
        ms.push_back(since(start));
    }
    state.counters["p95_ms"] = percentile95(ms);
    state.counters["sections"] = double(s.tab->mainView()->keyArs().size());
}

// What the tab does with a whole list reply, then the frame it leads to.
void BM_ReplyToFrame(benchmark::State& state) {
    ensureEnvironment();
    Screen s = showTab();
    const auto list = friends();
    std::vector<double> ms;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto merged = ZVFriendListArarryModel::modelArarryWith({}, list);
        std::vector<Ref<RXJSONModel>> shown;
        for (const auto& f : merged)
            if (f->is_blacklist != "1" && f->status != "0") shown.push_back(f);
        s.tab->mainView()->reloadViewDataWith(shown);
        drawFrame(s.window);
        ms.push_back(since(start));
    }
    state.counters["p95_ms"] = percentile95(ms);
}

void BM_ScrollFrame(benchmark::State& state) {
    ensureEnvironment();
    Screen s = showTab();
    const auto list = friends();
    s.tab->mainView()->reloadViewDataWith({list.begin(), list.end()});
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

void BM_IndexJumpFrame(benchmark::State& state) {
    ensureEnvironment();
    Screen s = showTab();
    const auto list = friends();
    s.tab->mainView()->reloadViewDataWith({list.begin(), list.end()});
    drawFrame(s.window);
    auto table = s.tab->mainView();
    const int64_t sections = int64_t(table->keyArs().size());
    int64_t next = 0;
    std::vector<double> ms;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        table->sectionIndexTouched(next);
        next = (next + 7) % sections;
        drawFrame(s.window);
        ms.push_back(since(start));
    }
    state.counters["p95_ms"] = percentile95(ms);
}

// The remark screen's chips for 30 tags, wrapped into rows, laid out.
void BM_RemarkChips(benchmark::State& state) {
    ensureEnvironment();
    Screen s = showTab();
    auto screen = ZVSettingTagRemarksVc::pushFromVC(s.tab, {}, "", "30000001", 0, nullptr);
    platform::testing::runUntilIdle();
    ZVOpeners::Records tags;
    for (int i = 0; i < 30; ++i) {
        auto tag = alloc<ZVTagListItemModel>();
        tag->tag_id = "T" + std::to_string(i);
        tag->tag_name = std::string(i % 3 ? "同事" : "大学同学") + std::to_string(i);
        tags.push_back(tag);
    }
    std::vector<double> ms;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        screen->addTagAr(tags);
        screen->view()->layoutIfNeeded();
        ms.push_back(since(start));
    }
    state.counters["p95_ms"] = percentile95(ms);
    state.counters["chips"] = double(screen->tagView()->subviews().size());
}

// The add screen's own card: the QR image of the card text made at its
// side and drawn.
void BM_AddScreenCard(benchmark::State& state) {
    ensureEnvironment();
    Screen s = showTab();
    auto screen = ZVCreatZvGroupVc::pushFromVC(s.tab, 1);
    platform::testing::runUntilIdle();
    std::vector<double> ms;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        screen->qrView()->setImage(ZVToolsObject::generateQRCodeWithString(
            ZVCreatZvGroupVc::ownCardText(), zv::s(ZVCreatZvGroupVc::kQrSide)));
        drawFrame(s.window);
        ms.push_back(since(start));
    }
    state.counters["p95_ms"] = percentile95(ms);
}

}  // namespace

BENCHMARK(BM_BuildSections)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_ReplyToFrame)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_ScrollFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IndexJumpFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RemarkChips)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddScreenCard)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    harness.reset();
    return 0;
}
