// The chats tab with 1,000 stored conversations: the first frame once the
// stored list has loaded (the load's completion refreshes the badge and the
// table, then the window is laid out and drawn), and one frame of scrolling
// (the offset moves 12 pt, the table retiles and the window is drawn), with
// the 95th percentile of the frames in "p95_ms". Targets: the first frame
// within 100 ms of the load, scroll frames p95 within 16 ms.
//
// Nothing leaves the machine: the API host is a closed loopback port, so
// the unread request and the push socket fail at once.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "PhoneClient/Modules/Chat/C/ZVChatRootVc.h"
#include "PhoneClient/Modules/Chat/M/Conversations/KBChatManager.h"
#include "PhoneClient/Modules/Chat/M/Conversations/KBMSGConversation.h"
#include "PhoneClient/Modules/Chat/M/Engine/KBChatEngine.h"
#include "PhoneClient/Modules/Chat/M/Store/BGStore.h"
#include "PhoneClient/Modules/Chat/V/ZVChatRootView.h"
#include "Render/Renderer.h"
#include "Testing/Harness.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UITabBarController.h"
#include "UIKit/UIWindow.h"
#include "Vessa/Networking/Session/KBAccountGetModel.h"
#include "Vessa/Networking/Session/RXLogonSingleton.h"
#include "app/Base/ZVNavigationStyle.h"

namespace {

constexpr int kConversations = 1000;
constexpr const char* kOwnAccount = "M000000004";
constexpr CGFloat kFrameStep = 12;

const char* const kTypes[] = {"msg", "img", "audio", "video", "red", "friendCard"};
const char* const kNames[] = {"张伟", "Alice Wong", "王芳", "李娜", "Bob", "陈静 Jing"};

// The harness lives from the first benchmark until main ends it: a harness
// in static storage would end after the main thread's thread-locals, which
// it still touches.
std::unique_ptr<platform::testing::Harness> harness;

void ensureEnvironment() {
    if (harness) return;
    ::setenv("PHONECLIENT_RESOURCES", PC_RESOURCES_DIR, 0);
    ::setenv("PHONECLIENT_API_HOST", "http://127.0.0.1:9", 1);
    harness = std::make_unique<platform::testing::Harness>();
    KBChatEngine::start();
    auto me = alloc<KBAccountGetModel>();
    me->user_id = "10000004";
    me->zv_id = kOwnAccount;
    auto session = RXLogonSingleton::shared();
    session->setToken(std::string("bench-token"));
    session->setUserModel(me);
    session->setZv_id(me->zv_id);

    std::vector<Ref<NSObject>> rows;
    for (int i = 0; i < kConversations; ++i) {
        auto c = alloc<KBMSGConversation>();
        const bool group = i % 5 == 0;
        c->chatroom =
            group ? std::to_string(2000000000 + i) : "10000004" + std::to_string(20000000 + i);
        c->conversationType = group ? 2 : 1;
        c->mapping_key = group ? *c->chatroom : std::to_string(20000000 + i);
        c->title = std::string(kNames[i % 6]) + " " + std::to_string(i);
        c->name = kNames[i % 6];
        c->msg_type = kTypes[i % 6];
        c->msg = "第 " + std::to_string(i) + " 条消息，看看这一行在列表里显示成什么样子";
        c->time = 1767225600000.0 - double(i) * 3600000.0;
        c->unread = std::to_string(i % 13);
        c->sender = "30000000";
        c->is_top = i % 97 == 0 ? "1" : "0";
        c->is_mute = i % 7 == 0 ? "1" : "0";
        c->loginState = kOwnAccount;
        rows.push_back(c);
    }
    chat::store::BGStore::shared()->writeAll(kOwnAccount, rows,
                                             chat::store::BGWriteMode::InsertOrUpdate);
}

struct Screen {
    Ref<UIWindow> window;
    Ref<ZVChatRootVc> tab;
};

// The tab in a window, its stored list loaded.
Screen showTab() {
    Screen s;
    s.window = alloc<UIWindow>();
    s.window->initWithFrame(UIScreen::mainScreen()->bounds());
    auto tabs = alloc<UITabBarController>();
    tabs->init();
    s.tab = alloc<ZVChatRootVc>();
    s.tab->init();
    auto nav = alloc<UINavigationController>();
    nav->initWithRootViewController(s.tab);
    zv::styleNavigationBar(nav);
    tabs->setViewControllers({nav});
    s.window->setRootViewController(tabs);
    s.window->makeKeyAndVisible();
    (void)platform::testing::waitFor(
        [] { return KBChatManager::sharedManager()->allItems().size() == kConversations; }, 30);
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

// What the load's completion does, then the frame it leads to.
void BM_FirstFrameAfterStoreLoad(benchmark::State& state) {
    ensureEnvironment();
    std::vector<double> frames;
    for (auto _ : state) {
        state.PauseTiming();
        KBChatManager::sharedManager()->removeAllItems();
        Screen s = showTab();
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        s.tab->updateBage();
        s.tab->chatView()->reloadData();
        drawFrame(s.window);
        frames.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
        state.PauseTiming();
        s.window->setRootViewController(nullptr);
        s = {};
        platform::testing::runUntilIdle();
        state.ResumeTiming();
    }
    state.counters["p95_ms"] = percentile95(frames);
    state.counters["rows"] = double(KBChatManager::sharedManager()->allItems().size());
}

void BM_ScrollFrame(benchmark::State& state) {
    ensureEnvironment();
    Screen s = showTab();
    drawFrame(s.window);
    auto table = s.tab->chatView();
    CGFloat y = 0;
    std::vector<double> frames;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        y += kFrameStep;
        if (y > table->maximumContentOffset().y) y = 0;
        table->setContentOffset(CGPointMake(0, y));
        drawFrame(s.window);
        frames.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
    }
    state.counters["p95_ms"] = percentile95(frames);
}

}  // namespace

BENCHMARK(BM_FirstFrameAfterStoreLoad)->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK(BM_ScrollFrame)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    harness.reset();
    return 0;
}
