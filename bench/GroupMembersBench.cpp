// The group screens of a 5,000-member group in the harness against the
// local service host on loopback, signed in as the group's owner, each with
// the 95th percentile of its iterations in "p95_ms":
// - the information screen's member fetch: asked for on loopback, the reply
//   mapped, the grid rebuilt, the table reloaded and the window drawn
//   (target 100 ms); the same request with nothing but its mapping beside
//   it, to tell the host's and the loopback's share, and the reply's text
//   parsed and mapped alone;
// - the all-members screen: opened over the 5,000 and drawn (target 100 ms),
//   one frame of scrolling (target 16 ms), one search keystroke, the list
//   filtered and drawn (target 16 ms);
// - a burst of 200 group events while the groups tab shows: the main
//   thread's work per event (target 16 ms), and how many notice fetches the
//   burst sent ("fetches": one out and at most one more waiting).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Foundation/NSNotificationCenter.h"
#include "PhoneClient/Modules/Chat/M/Contacts/ZVGroupListModel.h"
#include "PhoneClient/Modules/Chat/M/Socket/KBMessage.h"
#include "Render/Renderer.h"
#include "Testing/Harness.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UITabBarController.h"
#include "UIKit/UITableView.h"
#include "UIKit/UIWindow.h"
#include "Vessa/Networking/Config/AppConfig.h"
#include "Vessa/Networking/Session/KBAccountGetModel.h"
#include "Vessa/Networking/Session/RXLogonSingleton.h"
#include "Vessa/Networking/Transport/RXTransportSettings.h"
#include "Vessa/Result/VSACast.h"
#include "app/Base/ZVNavigationStyle.h"
#include "devhost/Server.h"
#include "modules/groups/Model/ZVGroupItemDataReuqest.h"
#include "modules/groups/Screens/ZVGroupAllMemberVc.h"
#include "modules/groups/Screens/ZVGroupMaterialVc.h"
#include "modules/groups/Screens/ZVGroupRootVc.h"

namespace {

constexpr int kMembers = 5000;
constexpr const char* kOwner = "10000004";
constexpr const char* kGroup = "2000000002";
constexpr CGFloat kFrameStep = 12;
const char* const kNames[] = {"周末", "Book", "读书", "摄影", "家长", "开发", "9号", "欧阳", "熊猫", "Run"};

std::unique_ptr<platform::testing::Harness> harness;
std::unique_ptr<devhost::Server> server;

std::string memberId(int i) { return std::to_string(30000000 + i); }
std::string memberName(int i) { return std::string(kNames[i % 10]) + std::to_string(i); }

// The owner, 49 admins and the rest ordinary members, each with a name.
devhost::Json seed() {
    devhost::Json s = devhost::Json::parse(R"({
    "version": 1,
    "settings": {"random_header": "a0123456789"},
    "users": [{"user_id": "10000004", "zv_id": "M000000004", "user_name": "Dave"}],
    "groups": [{"group_id": "2000000002", "group_no": "600002", "group_name": "周末徒步",
                "members": [{"user_id": "10000004", "role": "1"}]}]
  })");
    for (int i = 1; i < kMembers; ++i) {
        s["users"].push_back({{"user_id", memberId(i)},
                              {"zv_id", std::to_string(300000000 + i).insert(0, 1, 'M')},
                              {"user_name", memberName(i)}});
        s["groups"][0]["members"].push_back(
            {{"user_id", memberId(i)}, {"role", i < 50 ? "2" : "3"}});
    }
    return s;
}

bool ensureEnvironment() {
    if (harness) return bool(server);
    ::setenv("PHONECLIENT_RESOURCES", PC_RESOURCES_DIR, 0);
    ::setenv(RXTransportSettings::kRandomEnv, "a0123456789", 1);
    harness = std::make_unique<platform::testing::Harness>();
    devhost::ServerOptions options;
    options.seed = seed();
    std::string error;
    server = devhost::Server::start(options, &error);
    if (!server) return false;
    ::setenv(AppConfig::kHostEnvironmentKey,
             ("http://127.0.0.1:" + std::to_string(server->port())).c_str(), 1);
    std::string token;
    server->withState(
        [&](devhost::State& st) { token = st.createSession(kOwner, std::nullopt).token; });
    auto me = alloc<KBAccountGetModel>();
    me->user_id = std::string(kOwner);
    me->user_name = std::string("Dave");
    me->zv_id = std::string("M000000004");
    me->saveData();
    RXLogonSingleton::shared()->setToken(token);
    RXLogonSingleton::shared()->setUserModel(me);
    // The group in the cached list, as a sync leaves it.
    auto list = alloc<ZVGroupListArarryModel>();
    auto g = alloc<ZVGroupListModel>();
    g->group_id = std::string(kGroup);
    g->group_no = std::string("600002");
    g->group_name = std::string("周末徒步");
    g->status = "1";
    g->role = "1";
    g->is_mute = "0";
    g->is_top = "0";
    list->dataAr.push_back(g);
    list->saveData();
    return true;
}

struct Window {
    Ref<UIWindow> window;
    Ref<UINavigationController> nav;
};

Window openWindow() {
    Window w;
    w.window = alloc<UIWindow>();
    w.window->initWithFrame(UIScreen::mainScreen()->bounds());
    auto root = alloc<UIViewController>();
    root->init();
    w.nav = alloc<UINavigationController>();
    w.nav->initWithRootViewController(root);
    zv::styleNavigationBar(w.nav);
    w.window->setRootViewController(w.nav);
    w.window->makeKeyAndVisible();
    platform::testing::runUntilIdle();
    return w;
}

void closeWindow(Window& w) {
    w.window->setRootViewController(nullptr);
    w = {};
    platform::testing::runUntilIdle();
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

// Every member, as the information screen hands them to the full list.
std::vector<Ref<ZVGroupItemsDatModel>> members() {
    std::vector<Ref<ZVGroupItemsDatModel>> out;
    for (int i = 0; i < kMembers; ++i) {
        auto m = alloc<ZVGroupItemsDatModel>();
        m->user_id = i == 0 ? std::string(kOwner) : memberId(i);
        m->user_name = i == 0 ? std::string("Dave") : memberName(i);
        m->role = std::string(i == 0 ? "1" : i < 50 ? "2" : "3");
        out.push_back(m);
    }
    return out;
}

void BM_ChatInfoMembersFetchedAndShown(benchmark::State& state) {
    if (!ensureEnvironment()) {
        state.SkipWithError("the service host did not start");
        return;
    }
    Window w = openWindow();
    auto vc = ZVGroupMaterialVc::pushFromVC(w.nav->topViewController(), kGroup, 1);
    if (!vc || !platform::testing::waitFor(
                   [&] { return vc->grid().ordered.size() == size_t(kMembers); }, 60)) {
        state.SkipWithError("the member list did not come");
        closeWindow(w);
        return;
    }
    drawFrame(w.window);
    std::vector<double> ms;
    for (auto _ : state) {
        const auto before = vc->myGroupItemMode();
        const auto start = std::chrono::steady_clock::now();
        vc->getArraryData();
        if (!platform::testing::waitFor([&] { return vc->myGroupItemMode() != before; }, 30)) {
            state.SkipWithError("a member reply did not come");
            break;
        }
        drawFrame(w.window);
        ms.push_back(since(start));
    }
    state.counters["p95_ms"] = percentile95(ms);
    state.counters["tiles"] = double(vc->grid().tiles.size());
    vc = nullptr;
    closeWindow(w);
}

// The same request and its mapping alone: the part of the figure above
// that the host and the loopback take.
void BM_MemberRequestAndMappingOnly(benchmark::State& state) {
    if (!ensureEnvironment()) {
        state.SkipWithError("the service host did not start");
        return;
    }
    std::vector<double> ms;
    for (auto _ : state) {
        bool done = false;
        size_t count = 0;
        const auto start = std::chrono::steady_clock::now();
        alloc<ZVGroupItemDataReuqest>()->post(
            JsonValue{{"group_id", kGroup}, {"time", ""}}, [&](const Ref<VSAResult>& result) {
                if (result && !result->error())
                    if (auto reply = vsa_cast<ZVGroupItemDataModel>(result->value()))
                        count = reply->group_members.size();
                done = true;
            });
        if (!platform::testing::waitFor([&] { return done; }, 30) || count != size_t(kMembers)) {
            state.SkipWithError("the member reply did not come whole");
            break;
        }
        ms.push_back(since(start));
    }
    state.counters["p95_ms"] = percentile95(ms);
}

// The member reply's text as the host sends it, parsed and mapped into
// records: the client's own share of the request above.
void BM_MemberReplyParsedAndMapped(benchmark::State& state) {
    JsonValue list = JsonValue::array();
    for (const auto& m : members())
        list.push_back({{"user_id", *m->user_id},
                        {"user_name", *m->user_name},
                        {"user_image", ""},
                        {"member_alias", ""},
                        {"role", *m->role}});
    const std::string text =
        JsonValue{{"s", "1"}, {"m", ""}, {"d", {{"group_members", list}}}}.dump();
    std::vector<double> ms;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto reply = RXJSONModel::modelWithDictionary<ZVGroupItemDataModel>(JsonValue::parse(text));
        if (!reply || reply->group_members.size() != size_t(kMembers)) {
            state.SkipWithError("the reply did not map");
            break;
        }
        ms.push_back(since(start));
    }
    state.counters["p95_ms"] = percentile95(ms);
    state.counters["bytes"] = double(text.size());
}

void BM_AllMembersOpened(benchmark::State& state) {
    if (!ensureEnvironment()) {
        state.SkipWithError("the service host did not start");
        return;
    }
    Window w = openWindow();
    const auto all = members();
    std::vector<double> ms;
    size_t rows = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto vc = ZVGroupAllMemberVc::pushFromVC(w.nav->topViewController(), all, kGroup, true);
        vc->loadViewIfNeeded();  // as the push's first frame does
        drawFrame(w.window);
        ms.push_back(since(start));
        state.PauseTiming();
        rows = vc->myTableView() ? vc->myTableView()->visibleCells().size() : 0;
        w.nav->popViewControllerAnimated(false);
        platform::testing::runUntilIdle();
        state.ResumeTiming();
    }
    state.counters["p95_ms"] = percentile95(ms);
    state.counters["rows_shown"] = double(rows);
    closeWindow(w);
}

// Opens the full list and draws it once.
Ref<ZVGroupAllMemberVc> openAllMembers(Window& w) {
    auto vc = ZVGroupAllMemberVc::pushFromVC(w.nav->topViewController(), members(), kGroup, true);
    platform::testing::runUntilIdle();
    drawFrame(w.window);
    return vc;
}

void BM_AllMembersScrollFrame(benchmark::State& state) {
    if (!ensureEnvironment()) {
        state.SkipWithError("the service host did not start");
        return;
    }
    Window w = openWindow();
    auto vc = openAllMembers(w);
    auto table = vc->myTableView();
    CGFloat y = 0;
    std::vector<double> ms;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        y += kFrameStep;
        if (y > table->maximumContentOffset().y) y = 0;
        table->setContentOffset(CGPointMake(0, y));
        drawFrame(w.window);
        ms.push_back(since(start));
    }
    state.counters["p95_ms"] = percentile95(ms);
    vc = nullptr;
    closeWindow(w);
}

// Keystrokes of a search typed and rubbed out again: each one filters the
// 5,000 by name, pinyin and initials, reloads and draws.
void BM_AllMembersSearchKeystroke(benchmark::State& state) {
    if (!ensureEnvironment()) {
        state.SkipWithError("the service host did not start");
        return;
    }
    Window w = openWindow();
    auto vc = openAllMembers(w);
    const std::vector<std::string> typed = {"d", "du", "dus", "dush", "dus", "du", "d", "",
                                            "摄", "摄影", "摄影1", "摄影12", "摄影1", "摄影", "摄", "",
                                            "9", "9号", "9号4", "9号", "9", ""};
    size_t at = 0;
    size_t shown = 0;
    std::vector<double> ms;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        vc->textFieldString(typed[at]);
        drawFrame(w.window);
        ms.push_back(since(start));
        shown += vc->dataAr.size();
        at = (at + 1) % typed.size();
    }
    state.counters["p95_ms"] = percentile95(ms);
    benchmark::DoNotOptimize(shown);
    vc = nullptr;
    closeWindow(w);
}

// The host's newest request number.
uint64_t lastRequest() {
    uint64_t seq = 0;
    server->withState([&](devhost::State& st) {
        for (const auto& r : st.requests) seq = std::max(seq, r.seq);
    });
    return seq;
}

// Notice fetches the host saw after request number `after`.
size_t noticeFetchesAfter(uint64_t after) {
    size_t n = 0;
    server->withState([&](devhost::State& st) {
        for (const auto& r : st.requests)
            n += r.seq > after && r.target.rfind("/api/srvc/v1/groupNotiGet", 0) == 0;
    });
    return n;
}

// The groups tab showing; each iteration a burst of 200 group events (what
// the engine turns each group "server_noti" frame into), each timed on its
// own, then the fetches it started are let finish and counted: the one out
// when the burst began and one more waiting at most.
void BM_Burst200GroupEventsOnTheTab(benchmark::State& state) {
    if (!ensureEnvironment()) {
        state.SkipWithError("the service host did not start");
        return;
    }
    auto window = alloc<UIWindow>();
    window->initWithFrame(UIScreen::mainScreen()->bounds());
    auto tabs = alloc<UITabBarController>();
    tabs->init();
    auto tab = alloc<ZVGroupRootVc>();
    tab->init();
    auto nav = alloc<UINavigationController>();
    nav->initWithRootViewController(tab);
    zv::styleNavigationBar(nav);
    tabs->setViewControllers({nav});
    window->setRootViewController(tabs);
    window->makeKeyAndVisible();
    (void)platform::testing::waitFor([] { return false; }, 1);  // the first fetches settle
    drawFrame(window);
    std::vector<double> perEvent;
    std::vector<double> fetchesPerBurst;
    for (auto _ : state) {
        const uint64_t before = lastRequest();
        // The events come faster than a fetch's round trip, as a burst of
        // frames does.
        for (int i = 0; i < 200; ++i) {
            const auto start = std::chrono::steady_clock::now();
            NSNotificationCenter::defaultCenter()->postNotificationName(kChangeGroup, nullptr);
            perEvent.push_back(since(start));
        }
        state.PauseTiming();
        (void)platform::testing::waitFor([] { return false; }, 0.5);
        fetchesPerBurst.push_back(double(noticeFetchesAfter(before)));
        state.ResumeTiming();
    }
    state.counters["p95_ms"] = percentile95(perEvent);
    state.counters["fetches"] =
        fetchesPerBurst.empty() ? 0 : *std::max_element(fetchesPerBurst.begin(),
                                                        fetchesPerBurst.end());
    window->setRootViewController(nullptr);
    platform::testing::runUntilIdle();
}

}  // namespace

BENCHMARK(BM_ChatInfoMembersFetchedAndShown)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_MemberRequestAndMappingOnly)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_MemberReplyParsedAndMapped)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_AllMembersOpened)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_AllMembersScrollFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AllMembersSearchKeystroke)->Unit(benchmark::kMillisecond)->Iterations(66);
BENCHMARK(BM_Burst200GroupEventsOnTheTab)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    server.reset();
    harness.reset();
    return 0;
}
