// The applet page, against the local service host in the process with its
// applet test page, in the harness:
// - reopening the page from the floating bubble after it was left, a tap on
//   the bubble to the drawn frame once the push has settled (no load: the
//   page object and its document are kept), target 100 ms, on the
//   deterministic engine;
// - the real engine's first load of the page, from the push of a fresh page
//   object to its first finished load (the one reload after it included),
//   reported as a figure without a target: "cold_ms" for the first round,
//   which starts the web process, and the others after it.
// Each reports "min_ms", "median_ms" and "p95_ms" over its rounds. A round
// whose page did not load is an error, never a figure.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Automation/Automation.h"
#include "Render/Renderer.h"
#include "Testing/Harness.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIWindow.h"
#include "Vessa/Cache/JTCache.h"
#include "Vessa/Cache/JTCacheKeys.h"
#include "Vessa/Networking/Session/RXLogonSingleton.h"
#include "WebKit/FakeWebEngine.h"
#include "WebKit/WKWebView.h"
#include "WebKit/WebEngine.h"
#include "app/Base/ZVNavigationStyle.h"
#include "devhost/Server.h"
#include "devhost/State.h"
#include "modules/me/Applets/ZVAppletsWebVc.h"
#include "ui/FloatingWindow/XWFloatingWindowView.h"

namespace {

// Longer than any push or pop animation.
constexpr double kSettle = 0.6;
// A real load may start a web process on a busy machine.
constexpr double kLoadSeconds = 60;

std::unique_ptr<platform::testing::Harness> harness;
std::unique_ptr<devhost::Server> host;

const devhost::Json& seed() {
    static const devhost::Json s = devhost::Json::parse(R"({
    "version": 1,
    "settings": {"random_header": "a0123456789",
                 "tenant": {"name": "租户", "logoMobile": "/static/logo.png",
                            "logoPc": "/static/logo.png"},
                 "applet": {"path": "/__applet/index.html", "token_ttl_ms": 86400000}},
    "users": [
      {"user_id": "10000004", "zv_id": "M000000004", "password": "abc12345",
       "user_name": "Dave"}
    ]
  })");
    return s;
}

// The harness and the host, once; false (with the reason) when the host
// could not start.
bool ensureEnvironment(benchmark::State& state) {
    if (!harness) {
        ::setenv("PHONECLIENT_RESOURCES", PC_RESOURCES_DIR, 0);
        harness = std::make_unique<platform::testing::Harness>();
        devhost::ServerOptions options;
        options.seed = seed();
        std::string error;
        host = devhost::Server::start(options, &error);
        if (!host) {
            state.SkipWithError(("the host did not start: " + error).c_str());
            return false;
        }
        const std::string api = "http://127.0.0.1:" + std::to_string(host->port());
        JTCache::sharedCache()->setObject(api, JTCacheKeys::kConfigAppHost);
        RXLogonSingleton::shared()->setToken(std::string("bench-token"));
        RXLogonSingleton::shared()->setZv_id(std::string("M000000004"));
    }
    return bool(host);
}

// A token the page's check takes as Dave's.
std::string appletToken() {
    static int n = 0;
    const std::string token = "bench-applet-" + std::to_string(++n);
    host->withState([&](devhost::State& st) {
        st.appletTokens[token] = devhost::OneTimeValue{"10000004", st.now() + 86400000, false};
    });
    return token;
}

void drawFrame(const Ref<UIWindow>& window) {
    window->layoutIfNeeded();
    benchmark::DoNotOptimize(Renderer::renderWindow(window));
}

double since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

void report(benchmark::State& state, std::vector<double> ms) {
    if (ms.empty()) return;
    std::sort(ms.begin(), ms.end());
    state.counters["min_ms"] = ms.front();
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["p95_ms"] = ms[std::min(ms.size() - 1, size_t(double(ms.size()) * 0.95))];
}

// A window whose navigation controller shows a plain first screen.
struct Shell {
    Ref<UIWindow> window;
    Ref<UINavigationController> nav;
};

Shell makeShell() {
    Shell s;
    UIApplication::sharedApplication();
    s.window = alloc<UIWindow>();
    s.window->initWithFrame(UIScreen::mainScreen()->bounds());
    auto first = alloc<UIViewController>();
    first->init();
    s.nav = alloc<UINavigationController>();
    s.nav->initWithRootViewController(first);
    zv::styleNavigationBar(s.nav);
    s.window->setRootViewController(s.nav);
    s.window->makeKeyAndVisible();
    platform::testing::advance(kSettle);
    drawFrame(s.window);
    return s;
}

// Pushes a fresh page and waits (real time: the host answers) for its first
// load and the one reload after it; false when they did not end.
bool pushLoaded(Shell& s, const Ref<ZVAppletsWebVc>& page) {
    page->setWebToken(appletToken());
    s.nav->pushViewController(page, true);
    const bool loaded = platform::testing::waitFor(
        [&] { return page->first() && page->webView() && !page->webView()->isLoading(); },
        kLoadSeconds);
    platform::testing::advance(kSettle);
    return loaded;
}

void leave(Shell& s) {
    s.nav->popToRootViewControllerAnimated(true);
    platform::testing::advance(kSettle);
    drawFrame(s.window);
}

void BM_ReopenAppletPageFromTheBubble(benchmark::State& state) {
    platform::webkit::setDefaultEngineKind(platform::webkit::WebEngineKind::Fake);
    if (!ensureEnvironment(state)) return;
    Shell s = makeShell();
    auto page = alloc<ZVAppletsWebVc>();
    page->init();
    if (!pushLoaded(s, page)) {
        state.SkipWithError("the applet page did not load");
        return;
    }
    auto* engine = platform::webkit::FakeWebEngine::of(*page->webView());
    const int loads = engine ? engine->loadCount() + engine->reloadCount() : 0;
    leave(s);
    platform::Automation finger(s.window,
                                [](double seconds) { platform::testing::advance(seconds); });
    std::vector<double> ms;
    for (auto _ : state) {
        auto bubble = XWFloatingWindowView::sharedBubble();
        if (!bubble || !XWFloatingWindowView::isShowingWithViewController(page)) {
            state.SkipWithError("the left page shows no bubble");
            break;
        }
        const CGPoint centre = bubble->center();
        const auto start = std::chrono::steady_clock::now();
        finger.tap(centre);
        platform::testing::advance(kSettle);
        drawFrame(s.window);
        ms.push_back(since(start));
        state.PauseTiming();
        if (s.nav->topViewController() != page) {
            state.SkipWithError("the bubble did not bring the page back");
            break;
        }
        leave(s);
        state.ResumeTiming();
    }
    if (engine && engine->loadCount() + engine->reloadCount() != loads)
        state.SkipWithError("reopening the page loaded it again");
    report(state, ms);
    XWFloatingWindowView::remove();
    platform::testing::advance(kSettle);
}

void BM_RealEngineFirstLoadOfTheAppletPage(benchmark::State& state) {
    platform::webkit::setDefaultEngineKind(platform::webkit::WebEngineKind::Wpe);
    if (!ensureEnvironment(state)) return;
    Shell s = makeShell();
    std::vector<double> ms;
    bool first = true;
    for (auto _ : state) {
        auto page = alloc<ZVAppletsWebVc>();
        page->init();
        const auto start = std::chrono::steady_clock::now();
        const bool loaded = pushLoaded(s, page);
        const double took = since(start);
        state.PauseTiming();
        if (!loaded) {
            state.SkipWithError("the real engine did not load the applet page (no web process?)");
            break;
        }
        if (first)
            state.counters["cold_ms"] = took;
        else
            ms.push_back(took);
        first = false;
        leave(s);
        XWFloatingWindowView::remove();
        platform::testing::advance(kSettle);
        state.ResumeTiming();
    }
    report(state, ms);
    platform::webkit::setDefaultEngineKind(platform::webkit::WebEngineKind::Fake);
}

}  // namespace

BENCHMARK(BM_ReopenAppletPageFromTheBubble)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_RealEngineFirstLoadOfTheAppletPage)->Unit(benchmark::kMillisecond)->Iterations(6);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    XWFloatingWindowView::remove();
    host.reset();
    harness.reset();
    return 0;
}
