// A burst of plan pushes into an open group chat: the local service host
// runs in-process on a loopback port with the default seed, the engine is
// signed in as Dave with its push socket connected, and his group "周末徒步"
// is open over a real window. Each iteration asks the host (its test
// control, over HTTP) for 50 plans back to back; after each push has been
// answered the main loop turns until the new bubble is listed, then the
// window is laid out and drawn: that frame is timed, from the host's answer
// (the message already on the push socket) to the picture.
//
// Reported: "frame_min_ms", "frame_p50_ms", "frame_p95_ms" and "frame_max_ms" over every
// bubble of every burst, and "layout_p50_ms" / "layout_p95_ms" for the same
// frames up to the laid-out window (before the picture is drawn); "received" the bubbles listed per
// burst, which must be 50 (a dropped message fails the run).
//
// Then "中奖记录" of a plan the host holds 500 forecasts for, grown to 500
// rows page by page: "append_p50_ms" / "append_p95_ms" time each page from
// asking it to its rows laid out (the loopback round trip included); each
// iteration then scrolls the list 40 pt with the window laid out and drawn
// ("p95_ms" per frame).
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "PhoneClient/Modules/Chat/C/ZVChatVc.h"
#include "PhoneClient/Modules/Chat/M/Engine/KBChatEngine.h"
#include "PhoneClient/Modules/Chat/M/Messages/KBChatBaseMessage.h"
#include "PhoneClient/Modules/Chat/M/Socket/KBMessage.h"
#include "PhoneClient/Modules/Chat/V/KBChatBar/KBChatViewModel.h"
#include "Render/Renderer.h"
#include "Testing/Harness.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UITableView.h"
#include "UIKit/UIWindow.h"
#include "Vessa/Networking/Config/AppConfig.h"
#include "Vessa/Networking/Session/KBAccountGetModel.h"
#include "Vessa/Networking/Session/RXLogonSingleton.h"
#include "app/Base/ZVNavigationStyle.h"
#include "devhost/Server.h"
#include "devhost/State.h"
#include "modules/plans/Screens/KBPlanRecordViewController.h"
#include "modules/plans/Screens/ZVPlansScreens.h"

namespace {

constexpr int kBurst = 50;
constexpr const char* kRoom = "2000000002";
constexpr const char* kDave = "10000004";

std::unique_ptr<platform::testing::Harness> harness;
std::unique_ptr<devhost::Server> server;

// One POST to the host's test control on loopback; true on a 200.
bool post(uint16_t port, const std::string& path, const std::string& body) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    if (ok) {
        const std::string request = "POST " + path +
                                    " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: "
                                    "application/json\r\nConnection: close\r\nContent-Length: " +
                                    std::to_string(body.size()) + "\r\n\r\n" + body;
        size_t sent = 0;
        while (ok && sent < request.size()) {
            const ssize_t n = ::send(fd, request.data() + sent, request.size() - sent, 0);
            ok = n > 0;
            if (ok) sent += size_t(n);
        }
    }
    std::string reply;
    char buffer[4096];
    while (ok) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        reply.append(buffer, size_t(n));
    }
    ::close(fd);
    return ok && reply.rfind("HTTP/1.1 200", 0) == 0;
}

bool ensureEnvironment(std::string* why) {
    if (server) return true;
    ::setenv("PHONECLIENT_RESOURCES", PC_RESOURCES_DIR, 0);
    std::ifstream file(PC_DEFAULT_SEED);
    std::stringstream text;
    text << file.rdbuf();
    devhost::ServerOptions options;
    options.seed = devhost::Json::parse(text.str(), nullptr, false);
    options.seedDir = PC_SEED_DIR;
    options.controls = true;
    server = devhost::Server::start(options, why);
    if (!server) return false;
    const std::string host = "http://127.0.0.1:" + std::to_string(server->port());
    ::setenv(AppConfig::kHostEnvironmentKey, host.c_str(), 1);
    harness = std::make_unique<platform::testing::Harness>();
    KBChatEngine::start();
    ZVPlansScreens::install();

    std::string token;
    server->withState(
        [&](devhost::State& st) { token = st.createSession(kDave, std::nullopt).token; });
    auto me = alloc<KBAccountGetModel>();
    me->user_id = kDave;
    me->zv_id = "M000000004";
    me->saveData();
    auto session = RXLogonSingleton::shared();
    session->setToken(token);
    session->setUserModel(me);
    session->setZv_id(me->zv_id);
    auto socket = KBMessage::setupKBMessageForChannel(KBMessage::channelURL(host, token));
    socket->connectServer();
    if (!platform::testing::waitFor([&] { return socket->socketStatus() == 1; }, 20)) {
        *why = "the push socket did not connect";
        return false;
    }
    return true;
}

size_t plansListed(const Ref<ZVChatVc>& chat) {
    const auto& messages = chat->chatViewModel()->messages;
    return size_t(std::count_if(messages.begin(), messages.end(), [](const auto& m) {
        return m && m->type == KBChatMessageTypePlan;
    }));
}

double percentile(std::vector<double> ms, double p) {
    if (ms.empty()) return 0;
    std::sort(ms.begin(), ms.end());
    return ms[std::min(ms.size() - 1, size_t(double(ms.size()) * p))];
}

void BM_BurstOf50PlanPushesIntoAnOpenGroup(benchmark::State& state) {
    std::string why;
    if (!ensureEnvironment(&why)) {
        state.SkipWithError(why.c_str());
        return;
    }
    auto window = alloc<UIWindow>();
    window->initWithFrame(UIScreen::mainScreen()->bounds());
    auto root = alloc<UIViewController>();
    root->init();
    auto nav = alloc<UINavigationController>();
    nav->initWithRootViewController(root);
    zv::styleNavigationBar(nav);
    window->setRootViewController(nav);
    window->makeKeyAndVisible();
    window->layoutIfNeeded();
    auto chat = ZVChatVc::pushFromVC(nav->topViewController(), std::string(kRoom), {});
    (void)platform::testing::waitFor([&] { return plansListed(chat) > 0; }, 10);
    // The room's history from the host may still come in: wait until the
    // list has been still for a second, so a burst counts only its own.
    size_t still = plansListed(chat);
    for (int quiet = 0, turns = 0; quiet < 5 && turns < 50; ++turns) {
        (void)platform::testing::waitFor([] { return false; }, 0.2);
        const size_t now = plansListed(chat);
        quiet = now == still ? quiet + 1 : 0;
        still = now;
    }
    window->layoutIfNeeded();
    Renderer::renderWindow(window);

    const std::string plan =
        devhost::Json{{"group_id", kRoom}, {"playId", "P1001"}}.dump();
    std::vector<double> frames, laidOut;
    size_t received = 0;
    for (auto _ : state) {
        const size_t before = plansListed(chat);
        size_t listed = before;
        for (int i = 0; i < kBurst; ++i) {
            if (!post(server->port(), "/__dev/plan", plan)) {
                state.SkipWithError("the host refused a plan push");
                return;
            }
            const auto start = std::chrono::steady_clock::now();
            if (!platform::testing::waitFor([&] { return plansListed(chat) > listed; }, 10))
                break;
            window->layoutIfNeeded();
            laidOut.push_back(std::chrono::duration<double, std::milli>(
                                  std::chrono::steady_clock::now() - start)
                                  .count());
            benchmark::DoNotOptimize(Renderer::renderWindow(window));
            frames.push_back(std::chrono::duration<double, std::milli>(
                                 std::chrono::steady_clock::now() - start)
                                 .count());
            listed = plansListed(chat);
        }
        received = listed - before;
        if (received != size_t(kBurst)) {
            const std::string lost = "only " + std::to_string(received) + " of the burst listed";
            state.SkipWithError(lost.c_str());
            break;
        }
    }
    state.counters["frame_min_ms"] =
        frames.empty() ? 0 : *std::min_element(frames.begin(), frames.end());
    state.counters["frame_p50_ms"] = percentile(frames, 0.5);
    state.counters["frame_p95_ms"] = percentile(frames, 0.95);
    state.counters["frame_max_ms"] = frames.empty() ? 0 : *std::max_element(frames.begin(), frames.end());
    // The same frames without drawing the picture: the bubble read,
    // stored, filled, sized and laid out.
    state.counters["layout_p50_ms"] = percentile(laidOut, 0.5);
    state.counters["layout_p95_ms"] = percentile(laidOut, 0.95);
    state.counters["frames"] = double(frames.size());
    state.counters["received"] = double(received);
    window->setRootViewController(nullptr);
    platform::testing::runUntilIdle();
}

void BM_Records500ScrollFrame(benchmark::State& state) {
    std::string why;
    if (!ensureEnvironment(&why)) {
        state.SkipWithError(why.c_str());
        return;
    }
    devhost::Json history = devhost::Json::array();
    for (int i = 0; i < 500; ++i)
        history.push_back({{"isPrize", std::to_string(i % 3)},
                           {"predictionResult", "1 3 5"},
                           {"lotteryCode", "CQSSC"},
                           {"issue", std::to_string(20261217000LL + 500 - i)},
                           {"gameName", "重庆时时彩"},
                           {"openNumber", "7 1 9 4 8"}});
    const devhost::Json plan = {
        {"group_id", kRoom},
        {"body",
         {{"playId", "P500"}, {"playName", "长跑"}, {"betPlay", {{{"lotteryName", "重庆时时彩"}}}}}},
        {"history", history}};
    if (!post(server->port(), "/__dev/plan", plan.dump())) {
        state.SkipWithError("the host refused the plan");
        return;
    }
    auto window = alloc<UIWindow>();
    window->initWithFrame(UIScreen::mainScreen()->bounds());
    auto root = alloc<UIViewController>();
    root->init();
    auto nav = alloc<UINavigationController>();
    nav->initWithRootViewController(root);
    zv::styleNavigationBar(nav);
    window->setRootViewController(nav);
    window->makeKeyAndVisible();
    auto records = alloc<KBPlanRecordViewController>();
    records->init();
    records->setPlayID("P500");
    nav->pushViewController(records, false);
    window->layoutIfNeeded();
    std::vector<double> appends;
    if (platform::testing::waitFor([&] { return records->dfArry().size() == 10; }, 10)) {
        for (int page = 2; page <= 50; ++page) {
            const size_t before = records->dfArry().size();
            const auto start = std::chrono::steady_clock::now();
            records->loadMoreData();
            if (!platform::testing::waitFor([&] { return records->dfArry().size() > before; }, 10))
                break;
            window->layoutIfNeeded();
            appends.push_back(std::chrono::duration<double, std::milli>(
                                  std::chrono::steady_clock::now() - start)
                                  .count());
        }
    }
    if (records->dfArry().size() != 500) {
        const std::string short_ =
            "only " + std::to_string(records->dfArry().size()) + " rows were paged in";
        state.SkipWithError(short_.c_str());
        return;
    }
    auto table = records->tableView();
    CGFloat y = 0;
    std::vector<double> frames;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        y += 40;
        if (y > table->maximumContentOffset().y) y = 0;
        table->setContentOffset(CGPointMake(0, y), false);
        window->layoutIfNeeded();
        benchmark::DoNotOptimize(Renderer::renderWindow(window));
        frames.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
    }
    state.counters["append_p50_ms"] = percentile(appends, 0.5);
    state.counters["append_p95_ms"] = percentile(appends, 0.95);
    state.counters["p95_ms"] = percentile(frames, 0.95);
    state.counters["rows"] = double(records->dfArry().size());
    window->setRootViewController(nullptr);
    platform::testing::runUntilIdle();
}

}  // namespace

BENCHMARK(BM_Records500ScrollFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BurstOf50PlanPushesIntoAnOpenGroup)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    KBMessage::shared()->webSocketClose();
    platform::testing::runUntilIdle();
    harness.reset();
    if (server) server->stop();
    return 0;
}
