// The friends tab with 3,000 friends (the default limit): building the A–Z
// sections, a list reply handled up to the drawn frame, one frame of
// scrolling (12 pt, retiled and drawn) and one of an index jump, each with
// the 95th percentile of its frames in "p95_ms". Targets: sections within
// 30 ms, reply to frame within 100 ms, scroll and index frames within 16 ms.
//
// A burst of 20 "kChangeFriends" within one second while the tab shows,
// against a loopback server that answers each call after 120 ms: the
// friend-list fetches on the wire at once ("most_on_wire", target at most
// two) and in all ("list_fetches"), the request-count fetches
// ("count_fetches"), and the longest main-thread frame ("max_frame_ms",
// target 16 ms).
//
// Beside the tab, the screens it leads to: "新的佐友" with 1,000 requests
// (merge, day grouping and reload within 30 ms, scrolling within 16 ms a
// frame), the remark screen laying out 30 tag chips (target 2 ms) and the
// add screen making and drawing the own QR card (target 10 ms), and the
// scanner reading a cached friend's card up to her detail pushed and drawn
// (target 100 ms).
//
// Nothing leaves the machine: the API host is a closed loopback port, so
// the tab's own fetches fail at once and the reply is handed in directly;
// the burst alone talks to a loopback server of its own.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "PhoneClient/Modules/Chat/M/Contacts/ZVFriendListModel.h"
#include "PhoneClient/Modules/Chat/M/Socket/KBMessageFrames.h"
#include "AVFoundation/CaptureCamera.h"
#include "Foundation/NSNotificationCenter.h"
#include "Render/Renderer.h"
#include "Testing/Harness.h"
#include "Testing/Http/HttpFixture.h"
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
#include "modules/friends/Model/ZVFriendRecords.h"
#include "modules/friends/Screens/ZVAddNewFriendVc.h"
#include "modules/friends/Screens/ZVCreatZvGroupVc.h"
#include "modules/friends/Screens/ZVFriendRootVc.h"
#include "modules/friends/Screens/ZVFriendsInstall.h"
#include "modules/friends/Screens/ZVQrScanVc.h"
#include "modules/friends/Screens/ZVUserInforDetailVc.h"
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

// The tab open against a loopback server that answers every call after
// 120 ms; 20 "kChangeFriends" posted 50 ms apart, a frame drawn after each
// turn of the main loop, then the loop runs until the last fetch is done.
void BM_ChangeBurst(benchmark::State& state) {
    ensureEnvironment();
    platform::testing::HttpFixture server;
    if (!server.start()) {
        state.SkipWithError("no loopback server");
        return;
    }
    const std::string ok = R"({"s":"1","m":"success","t":"1700000000000","d":[]})";
    // How many friend-list fetches the server holds at once, at most.
    auto onWire = std::make_shared<std::atomic<int>>(0);
    auto mostOnWire = std::make_shared<std::atomic<int>>(0);
    server.route("/api/srvc/v1/friendListGet", [ok, onWire, mostOnWire](
                                                   const platform::testing::HttpRecordedRequest&) {
        const int now = ++*onWire;
        for (int seen = *mostOnWire; now > seen && !mostOnWire->compare_exchange_weak(seen, now);) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(120));
        --*onWire;
        platform::testing::HttpReply reply;
        reply.headers = {{"Content-Type", "application/json"}};
        reply.body = ok;
        return reply;
    });
    server.route("/api/srvc/v1/invitedListGet", [ok](const platform::testing::HttpRecordedRequest&) {
        std::this_thread::sleep_for(std::chrono::milliseconds(120));
        platform::testing::HttpReply reply;
        reply.headers = {{"Content-Type", "application/json"}};
        reply.body = ok;
        return reply;
    });
    const std::string closed = std::getenv("PHONECLIENT_API_HOST");
    ::setenv("PHONECLIENT_API_HOST", server.url("").c_str(), 1);
    // The 3,000 friends cached: each reply merges into them and the tab
    // shows them all again.
    auto cache = alloc<ZVFriendListArarryModel>();
    cache->dataAr = friends();
    cache->t = std::string("1600000000000");
    cache->saveData();
    Screen s = showTab();
    (void)platform::testing::waitFor([&] { return !s.tab->fetching(); }, 10);
    drawFrame(s.window);

    auto listCalls = [&server](const std::string& path) {
        size_t n = 0;
        for (const auto& r : server.requests()) n += r.path() == path ? 1 : 0;
        return n;
    };
    std::vector<double> ms;
    double worstFetches = 0, worstCounts = 0;
    for (auto _ : state) {
        const size_t listBefore = listCalls("/api/srvc/v1/friendListGet");
        const size_t countBefore = listCalls("/api/srvc/v1/invitedListGet");
        for (int i = 0; i < 20; ++i) {
            const auto start = std::chrono::steady_clock::now();
            NSNotificationCenter::defaultCenter()->postNotificationName(kChangeFriends, nullptr);
            (void)platform::testing::waitFor([] { return false; }, 0);  // ready work only
            drawFrame(s.window);
            ms.push_back(since(start));
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        // Lets the fetches asked for meanwhile finish.
        (void)platform::testing::waitFor([&] { return !s.tab->fetching(); }, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        (void)platform::testing::waitFor([&] { return !s.tab->fetching(); }, 10);
        (void)platform::testing::waitFor([] { return false; }, 0.3);
        worstFetches = std::max(
            worstFetches, double(listCalls("/api/srvc/v1/friendListGet") - listBefore));
        worstCounts = std::max(
            worstCounts, double(listCalls("/api/srvc/v1/invitedListGet") - countBefore));
    }
    state.counters["list_fetches"] = worstFetches;
    state.counters["most_on_wire"] = double(mostOnWire->load());
    state.counters["count_fetches"] = worstCounts;
    state.counters["p95_ms"] = percentile95(ms);
    state.counters["max_frame_ms"] = ms.empty() ? 0 : *std::max_element(ms.begin(), ms.end());
    s.window = nullptr;
    s.tab = nullptr;
    platform::testing::runUntilIdle();
    ::setenv("PHONECLIENT_API_HOST", closed.c_str(), 1);
    server.stop();
}

// 1,000 requests over the last 40 days, each state and source in turn.
std::vector<Ref<ZVNewFriendListItemModel>> requests(int64_t newest) {
    std::vector<Ref<ZVNewFriendListItemModel>> out;
    for (int i = 0; i < 1000; ++i) {
        auto r = alloc<ZVNewFriendListItemModel>();
        r->user_id = std::to_string(40000000 + i);
        r->user_name = std::string(kNames[i % 14]) + std::to_string(i);
        r->invite_state = std::to_string(1 + i % 7);
        r->msg = i % 3 ? std::string("你好，我是") + kNames[i % 14] : std::string();
        r->time = std::to_string(newest - int64_t(i) * 3456789);
        r->source_type = std::to_string(i % 4);
        out.push_back(r);
    }
    return out;
}

Ref<ZVAddNewFriendVc> showRequests(const Screen& s) {
    auto screen = ZVAddNewFriendVc::pushFromVC(s.tab, 0);
    platform::testing::runUntilIdle();
    platform::testing::advance(3);  // the failed fetch's message goes
    return screen;
}

// A reply of 1,000 requests merged into a cache of 1,000 (half of them the
// same people, newer), grouped by day and the table reloaded and laid out.
void BM_RequestsMergeAndReload(benchmark::State& state) {
    ensureEnvironment();
    Screen s = showTab();
    auto screen = showRequests(s);
    const int64_t now =
        std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::system_clock::now().time_since_epoch())
            .count();
    const auto cached = requests(now - 500LL * 3456789);
    const auto reply = requests(now);
    std::vector<double> ms;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto merged = ZVNewFriendListModel::modelArarryWith(cached, reply);
        screen->dataArarryToGroupArarry(merged);
        screen->view()->layoutIfNeeded();
        ms.push_back(since(start));
    }
    state.counters["p95_ms"] = percentile95(ms);
    state.counters["days"] = double(screen->titleAr().size());
}

void BM_RequestsScrollFrame(benchmark::State& state) {
    ensureEnvironment();
    Screen s = showTab();
    auto screen = showRequests(s);
    const int64_t now =
        std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::system_clock::now().time_since_epoch())
            .count();
    screen->dataArarryToGroupArarry(requests(now));
    drawFrame(s.window);
    auto table = screen->myTableView();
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

// First: the tabs the other cases show stay alive and would each answer
// the burst with fetches of their own.
// A friend's card shown to the camera while the scanner runs over a cache of
// 3,000 friends, up to the friend's detail pushed and drawn (no lookup: the
// card names a cached friend). Target 100 ms.
void BM_ScannedFriendToDetail(benchmark::State& state) {
    ensureEnvironment();
    ZVFriendsScreens::install();
    auto cache = alloc<ZVFriendListArarryModel>();
    cache->dataAr = friends();
    for (size_t i = 0; i < cache->dataAr.size(); ++i) {
        char number[16];
        std::snprintf(number, sizeof number, "M%09zu", 300000000 + i);
        cache->dataAr[i]->zv_id = std::string(number);
    }
    cache->t = std::string("1600000000000");
    cache->saveData();
    Screen s = showTab();
    platform::testing::Camera::attach();
    platform::testing::Camera::showCode("blank", CGRectMake(400, 20, 200, 200));
    auto nav = s.tab->navigationController();
    std::vector<double> ms;
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto scanner = alloc<ZVQrScanVc>();
        scanner->init();
        nav->pushViewController(scanner, false);
        const bool running = platform::testing::waitFor(
            [&] { return scanner->session() && scanner->session()->isRunning(); }, 10);
        drawFrame(s.window);
        state.ResumeTiming();
        if (!running) {
            state.SkipWithError("the scanner's camera did not start");
            break;
        }
        char number[16];
        std::snprintf(number, sizeof number, "M%09d", 300000000 + (n++ * 37) % kFriends);
        const auto start = std::chrono::steady_clock::now();
        platform::testing::Camera::showCode(std::string("vantrel://?to=/userInfo?zv_id=") + number,
                                            CGRectMake(140, 120, 180, 180));
        const bool opened = platform::testing::waitFor(
            [&] {
                return std::dynamic_pointer_cast<ZVUserInforDetailVc>(nav->topViewController()) !=
                       nullptr;
            },
            10);
        drawFrame(s.window);
        ms.push_back(since(start));
        state.PauseTiming();
        // A code outside the scan square: the next scanner starts on a
        // picture it does not read.
        platform::testing::Camera::showCode("blank", CGRectMake(400, 20, 200, 200));
        nav->popToRootViewControllerAnimated(false);
        platform::testing::runUntilIdle();
        state.ResumeTiming();
        if (!opened) {
            state.SkipWithError("the friend's detail did not open");
            break;
        }
    }
    state.counters["p95_ms"] = percentile95(ms);
}

BENCHMARK(BM_ChangeBurst)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BuildSections)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_ReplyToFrame)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_ScrollFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IndexJumpFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RequestsMergeAndReload)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_RequestsScrollFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RemarkChips)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddScreenCard)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScannedFriendToDetail)->Unit(benchmark::kMillisecond)->Iterations(20);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    harness.reset();
    return 0;
}
