// The chat screen over a room of 10,000 stored messages: opening it, from
// the push to the first page drawn (the store's newest page read, converted
// and laid out, the window drawn), with the 95th percentile in "p95_ms"
// (target < 100 ms); and scrolling it once 200 mixed messages are listed
// (the offset moves 40 pt per frame, as a brisk fling at 60 Hz does, the
// table retiles and the window is drawn; target p95 < 16 ms).
//
// Nothing leaves the machine: the API host is a closed loopback port, so
// the server refresh fails at once and the list stays the stored one.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "PhoneClient/Modules/Chat/C/ZVChatVc.h"
#include "PhoneClient/Modules/Chat/M/Conversations/KBMSGConversation.h"
#include "PhoneClient/Modules/Chat/M/Engine/KBChatEngine.h"
#include "PhoneClient/Modules/Chat/M/Messages/KBMsgListItemModel.h"
#include "PhoneClient/Modules/Chat/M/Store/BGStore.h"
#include "PhoneClient/Modules/Chat/V/KBChatBar/KBChatViewModel.h"
#include "Render/Renderer.h"
#include "Testing/Harness.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UIRefreshControl.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UITableView.h"
#include "UIKit/UIWindow.h"
#include "Vessa/Networking/Session/KBAccountGetModel.h"
#include "Vessa/Networking/Session/RXLogonSingleton.h"
#include "app/Base/ZVNavigationStyle.h"

namespace {

constexpr int kStored = 10000;
constexpr const char* kRoom = "1000000410000005";
constexpr CGFloat kFlingStep = 40;

std::unique_ptr<platform::testing::Harness> harness;

// The kind follows i % 9: 3 is an image, 5 a voice clip, 7 a friend card, and the other six
// remainders are text. Among the texts, an i that divides by 4 gets the long one with a link: 8 is
// long, 9 is short, and 12 is an image because 12 % 9 is 3.
std::string body(int i) {
    switch (i % 9) {
        case 3:
            return R"({"src":"img-)" + std::to_string(i) + R"(","width":640,"height":480})";
        case 5:
            return R"({"src":"voice-)" + std::to_string(i) + R"(","time":"7"})";
        case 7:
            return R"({"user_name":"Grace","zv_id":"M000000007","user_id":"10000007"})";
        default:
            return i % 4 ? "好的，晚上见 " + std::to_string(i)
                         : "今天的会议改到下午三点，资料在这里 https://example.com/notes/" +
                               std::to_string(i) + " 请提前看一下，有问题随时找我。";
    }
}

// Uses the same i % 9 cases as body(). Change the two together, or a row's type would no longer
// fit the shape of its body.
const char* typeOf(int i) {
    switch (i % 9) {
        case 3:
            return "img";
        case 5:
            return "audio";
        case 7:
            return "friendCard";
        default:
            return "msg";
    }
}

void ensureEnvironment() {
    // The harness doubles as the mark that setup is done, so the rows are written once however
    // often the benchmarks call this.
    if (harness) return;
    ::setenv("PHONECLIENT_RESOURCES", PC_RESOURCES_DIR, 0);
    ::setenv("PHONECLIENT_API_HOST", "http://127.0.0.1:9", 1);
    // Built after both variables are set, so that what starts from here on sees them. The resource
    // path keeps a value already in the environment (overwrite 0), while the API host is replaced
    // in any case (overwrite 1).
    harness = std::make_unique<platform::testing::Harness>();
    KBChatEngine::start();
    auto me = alloc<KBAccountGetModel>();
    me->user_id = "10000004";
    me->zv_id = "M000000004";
    me->saveData();
    auto session = RXLogonSingleton::shared();
    session->setToken(std::string("bench-token"));
    session->setUserModel(me);
    session->setZv_id(me->zv_id);

    auto conversation = KBMSGConversation::conversationWithTarget(kRoom);
    std::vector<Ref<NSObject>> rows;
    for (int i = 0; i < kStored; ++i) {
        auto r = alloc<KBMsgListItemModel>();
        r->msg_id = std::to_string(i + 1);
        r->chatroom = kRoom;
        // Odd rows come from the signed-in account and even rows from the other member, so both
        // sides of the chat are laid out. As nine is odd, each kind turns up on both: image 3 is
        // the account's own, image 12 is the other's.
        r->sender = i % 2 ? "10000004" : "10000005";
        r->msg_type = typeOf(i);
        r->msg = body(i);
        r->time = 1767225600000.0 + double(i) * (i % 11 ? 20000.0 : 900000.0);
        rows.push_back(r);
    }
    chat::store::BGStore::shared()->writeAll(conversation->messageTableName(), rows,
                                             chat::store::BGWriteMode::InsertOrUpdate);
}

// The chat stays null until a benchmark pushes it, and listed() counts that as zero messages.
struct Screen {
    Ref<UIWindow> window;
    Ref<UINavigationController> nav;
    Ref<ZVChatVc> chat;
};

Screen showRoot() {
    Screen s;
    s.window = alloc<UIWindow>();
    s.window->initWithFrame(UIScreen::mainScreen()->bounds());
    auto root = alloc<UIViewController>();
    root->init();
    s.nav = alloc<UINavigationController>();
    s.nav->initWithRootViewController(root);
    zv::styleNavigationBar(s.nav);
    s.window->setRootViewController(s.nav);
    s.window->makeKeyAndVisible();
    // The root is laid out here, so its first layout isn't charged to the push that follows.
    s.window->layoutIfNeeded();
    return s;
}

void drawFrame(const Ref<UIWindow>& window) {
    // Layout comes first so that the window is drawn with the changes just made to it.
    window->layoutIfNeeded();
    benchmark::DoNotOptimize(Renderer::renderWindow(window));
}

double percentile95(std::vector<double> ms) {
    if (ms.empty()) return 0;
    std::sort(ms.begin(), ms.end());
    return ms[std::min(ms.size() - 1, size_t(double(ms.size()) * 0.95))];
}

size_t listed(const Screen& s) {
    return s.chat ? s.chat->chatViewModel()->messages.size() : 0;
}

void BM_OpenChatToFirstPageDrawn(benchmark::State& state) {
    ensureEnvironment();
    std::vector<double> frames;
    for (auto _ : state) {
        state.PauseTiming();
        Screen s = showRoot();
        state.ResumeTiming();
        // A separate clock is kept because the library reports a mean, while the percentile needs
        // every single sample.
        const auto start = std::chrono::steady_clock::now();
        s.chat = ZVChatVc::pushFromVC(s.nav->topViewController(), std::string(kRoom), {});
        (void)platform::testing::waitFor([&] { return listed(s) > 0; }, 30);
        drawFrame(s.window);
        frames.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
        state.PauseTiming();
        // Set again on each pass, so the report shows the count of the last opening.
        state.counters["rows"] = double(listed(s));
        // The stack leaves the window before the references are dropped, and the loop then runs
        // until idle, so that work left by this screen doesn't fall into the next opening's time.
        s.window->setRootViewController(nullptr);
        s = {};
        platform::testing::runUntilIdle();
        state.ResumeTiming();
    }
    state.counters["p95_ms"] = percentile95(frames);
}

void BM_ScrollFrameOf200Messages(benchmark::State& state) {
    ensureEnvironment();
    Screen s = showRoot();
    s.chat = ZVChatVc::pushFromVC(s.nav->topViewController(), std::string(kRoom), {});
    (void)platform::testing::waitFor([&] { return listed(s) > 0; }, 30);
    // Older pages until 200 messages are listed.
    for (int pulls = 0; pulls < 20 && listed(s) < 200; ++pulls) {
        // Read before the pull, since the wait below recognises a new page by the count rising
        // above this value.
        const size_t before = listed(s);
        s.chat->refreshStateChange(s.chat->control.get());
        (void)platform::testing::waitFor([&] { return listed(s) > before; }, 30);
    }
    drawFrame(s.window);
    auto table = s.chat->tableView();
    table->setContentOffset(CGPointMake(0, 0), false);
    CGFloat y = 0;
    std::vector<double> frames;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        y += kFlingStep;
        // Past the end the scroll starts again at the top. With a largest offset of 100 the frames
        // would show 40, 80, 0, 40.
        if (y > table->maximumContentOffset().y) y = 0;
        table->setContentOffset(CGPointMake(0, y), false);
        drawFrame(s.window);
        frames.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
    }
    state.counters["p95_ms"] = percentile95(frames);
    state.counters["rows"] = double(listed(s));
}

}  // namespace

// The fixed 30 openings give the percentile a known sample size. The scroll benchmark leaves its
// count to the library, which may call the function several times with more iterations.
BENCHMARK(BM_OpenChatToFirstPageDrawn)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_ScrollFrameOf200Messages)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Initialize takes out the flags it knows, so whatever is left is a mistyped option and ends
    // the run before anything is measured.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Torn down here, while main still runs, and not during the destruction of globals.
    harness.reset();
    return 0;
}
