// The received red packets list in the harness against the local service
// host on loopback, with 1,000 red packets received in the window: one page
// of 10 asked for, appended and drawn (each iteration the next page, a new
// list every 99 pages), and scrolling the full list of 1,000 rows 40 pt a
// frame with the window drawn (95th percentile in "p95_ms").
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Render/Renderer.h"
#include "Testing/Harness.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UITableView.h"
#include "UIKit/UIWindow.h"
#include "Vessa/Networking/Config/AppConfig.h"
#include "Vessa/Networking/Session/KBAccountGetModel.h"
#include "Vessa/Networking/Session/RXLogonSingleton.h"
#include "Vessa/Networking/Transport/RXTransportSettings.h"
#include "devhost/Server.h"
#include "modules/money/Screens/KBRedRecordViewController.h"

namespace {

// With ten rows a page this is 100 pages. open() shows the first, which leaves 99 to append.
constexpr int kPackets = 1000;
constexpr CGFloat kFlingStep = 40;

std::unique_ptr<platform::testing::Harness> harness;
std::unique_ptr<devhost::Server> server;

// Alice's private packets of 0.01 … to Bob, all taken in the last six days.
devhost::Json seed() {
    devhost::Json s = devhost::Json::parse(R"({
    "version": 1,
    "clock": {"start_ms": 1768442400000},
    "settings": {"random_header": "a0123456789", "timezone": "UTC+8"},
    "users": [
      {"user_id": "10000001", "zv_id": "M000000001", "user_name": "Alice", "wallet": {"balance": "100.00"}},
      {"user_id": "10000002", "zv_id": "M000000002", "user_name": "Bob", "wallet": {"balance": "10.00"}}
    ],
    "friends": [{"a": "10000001", "b": "10000002"}],
    "messages": [], "money": []
  })");
    // Counting down makes the ages fall as entries are added. The first has i = 999: id
    // R000000001000, amount 10.00, age 499,560,000 ms. The last has i = 0: id R000000000001,
    // amount 0.01, age one minute.
    for (int i = kPackets - 1; i >= 0; --i) {  // oldest first
        char id[16], amount[16];
        std::snprintf(id, sizeof id, "R%012d", i + 1);
        std::snprintf(amount, sizeof amount, "%d.%02d", (i + 1) / 100, (i + 1) % 100);
        const int64_t age = 60000 + int64_t(i) * 500000;  // up to about 5.8 days
        // Each packet is seeded twice, as a chat message here and as a money record below. The
        // same id ties the two together, so change them as a pair.
        s["messages"].push_back(
            {{"private", {"10000001", "10000002"}},
             {"sender", "10000001"},
             {"msg_type", "red"},
             {"body", {{"remark", "红包"}, {"id", id}, {"user_id", "10000001"}}},
             {"age_ms", age}});
        // One share equal to the total makes the packet fully taken. It is taken a second after
        // sending, and with a minimum age of 60,000 ms the subtraction cannot go below zero.
        s["money"].push_back(
            {{"record_id", id},
             {"kind", "private"},
             {"sender", "10000001"},
             {"receiver", "10000002"},
             {"total", amount},
             {"age_ms", age},
             {"shares", {{{"amount", amount}, {"taker", "10000002"}, {"age_ms", age - 1000}}}}});
    }
    return s;
}

bool ensureEnvironment() {
    // A failed start is not tried again: the harness exists by then, so later calls come back with
    // false at once. The random value set below must match random_header in the seed.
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
    // The host address above can only be set once the server is running, because its port is not
    // known earlier. The token is then made directly in the server's state, so no login request is
    // needed.
    std::string token;
    server->withState(
        [&](devhost::State& st) { token = st.createSession("10000002", std::nullopt).token; });
    auto me = alloc<KBAccountGetModel>();
    // Must be the user the session was created for, who is also the receiver of every seeded
    // packet.
    me->user_id = "10000002";
    me->user_name = "Bob";
    RXLogonSingleton::shared()->setToken(token);
    RXLogonSingleton::shared()->setUserModel(me);
    return true;
}

struct Screen {
    Ref<UIWindow> window;
    Ref<UINavigationController> nav;
    Ref<KBRedRecordViewController> list;
};

void drawFrame(const Ref<UIWindow>& window) {
    window->layoutIfNeeded();
    benchmark::DoNotOptimize(Renderer::renderWindow(window));
}

// A window with a fresh received list that shows its first page.
Screen open() {
    Screen s;
    s.window = alloc<UIWindow>();
    s.window->initWithFrame(UIScreen::mainScreen()->bounds());
    auto root = alloc<UIViewController>();
    root->init();
    s.nav = alloc<UINavigationController>();
    s.nav->initWithRootViewController(root);
    s.window->setRootViewController(s.nav);
    s.window->makeKeyAndVisible();
    // The wait below asks for rows as well as for an idle list, since a list whose first request
    // has not begun would also count as not loading.
    s.list = alloc<KBRedRecordViewController>();
    s.list->init();
    s.nav->pushViewController(s.list, false);
    s.window->layoutIfNeeded();
    (void)platform::testing::waitFor([&] { return !s.list->loading() && !s.list->rows().empty(); },
                                     10);
    // The first page is drawn before the screen is handed back, so that cost stays out of the
    // first timed step.
    drawFrame(s.window);
    return s;
}

void close(Screen& s) {
    // The window lets go of the controllers before the references are dropped, and queued work is
    // then run off so that it does not reach the next list.
    s.window->setRootViewController(nullptr);
    s = {};
    platform::testing::runUntilIdle();
}

// One more page: asked for on loopback, appended, the table reloaded and
// its end drawn.
bool appendPage(Screen& s) {
    const size_t before = s.list->rows().size();
    s.list->loadMoreData();
    // This relies on loadMoreData() marking the list as loading before it returns; otherwise the
    // wait would end at once and the page would be taken for missing.
    if (!platform::testing::waitFor([&] { return !s.list->loading(); }, 10)) return false;
    auto table = s.list->tableView();
    table->setContentOffset(CGPointMake(0, table->maximumContentOffset().y), false);
    drawFrame(s.window);
    // False when the request ended without new rows, so a failed load and a list already at its
    // end look the same to the caller.
    return s.list->rows().size() > before;
}

double percentile95(std::vector<double> ms) {
    if (ms.empty()) return 0;
    std::sort(ms.begin(), ms.end());
    return ms[std::min(ms.size() - 1, size_t(double(ms.size()) * 0.95))];
}

void BM_AppendPageOfReceivedList(benchmark::State& state) {
    if (!ensureEnvironment()) {
        state.SkipWithError("the service host did not start");
        return;
    }
    Screen s = open();
    std::vector<double> frames;
    for (auto _ : state) {
        // Starting from 10 rows, 99 appends reach 1,000, so the 100th pass finds the list full and
        // swaps it for a new one. In 200 passes that happens again at the 199th. The swap is
        // untimed.
        if (s.list->rows().size() >= size_t(kPackets)) {
            state.PauseTiming();
            close(s);
            s = open();
            state.ResumeTiming();
        }
        // Started after a possible swap, so reopening the list does not show up in the 95th
        // percentile either.
        const auto start = std::chrono::steady_clock::now();
        if (!appendPage(s)) {
            state.SkipWithError("a page did not arrive");
            break;
        }
        frames.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
    }
    state.counters["p95_ms"] = percentile95(frames);
    close(s);
}

void BM_ScrollFrameOf1000ReceivedRows(benchmark::State& state) {
    if (!ensureEnvironment()) {
        state.SkipWithError("the service host did not start");
        return;
    }
    Screen s = open();
    // The list is filled before the timed loop. A page that does not arrive ends the benchmark
    // here, since scrolling a shorter list would give a different figure.
    while (s.list->rows().size() < size_t(kPackets))
        if (!appendPage(s)) {
            state.SkipWithError("a page did not arrive");
            close(s);
            return;
        }
    auto table = s.list->tableView();
    CGFloat y = 0;
    std::vector<double> frames;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        y += kFlingStep;
        // Past the end the scroll starts again at the top, so the number of frames is not bound by
        // the table's height.
        if (y > table->maximumContentOffset().y) y = 0;
        table->setContentOffset(CGPointMake(0, y), false);
        drawFrame(s.window);
        frames.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
    }
    state.counters["p95_ms"] = percentile95(frames);
    state.counters["rows"] = double(s.list->rows().size());
    close(s);
}

}  // namespace

// The fixed count covers two complete lists and the start of a third.
BENCHMARK(BM_AppendPageOfReceivedList)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(BM_ScrollFrameOf1000ReceivedRows)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The server is null if it could not start or if no benchmark ran, for example under a filter
    // that matches nothing. It is stopped and released while the harness still exists.
    if (server) server->stop();
    server.reset();
    harness.reset();
    return 0;
}
