// Plans and shares in the chat screen and the slip popup, in the harness: a
// group room of 300 stored messages, plans, bet slips and betting reports in
// turn, filled page by page until all 300 bubbles are listed and drawn;
// scrolling that list 40 pt a frame with the table retiled and the window
// drawn ("min_ms", "p50_ms" and "p95_ms" per frame); and building the popup
// of a three-line slip over the window.
//
// Nothing leaves the machine: the API host is a closed loopback port, so
// the server refresh fails at once and the list stays the stored one.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "PhoneClient/Modules/Chat/C/ZVChatVc.h"
#include "PhoneClient/Modules/Chat/M/Conversations/KBMSGConversation.h"
#include "PhoneClient/Modules/Chat/M/Engine/KBChatEngine.h"
#include "PhoneClient/Modules/Chat/M/Messages/KBChatBaseMessage.h"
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
#include "modules/plans/Model/KBShareRecords.h"
#include "modules/plans/Screens/Share/ZVShareModifyShowView.h"
#include "modules/plans/Screens/ZVPlansScreens.h"

namespace {

// Keep this a multiple of three. The rows cycle through three kinds by i % 3, and mixed() wants
// exactly kBubbles / 3 of each. 300 gives 100 apiece, while 301 would store 101 plans and mixed()
// would turn down a correctly filled room.
constexpr int kBubbles = 300;
constexpr const char* kRoom = "2000000002";
constexpr CGFloat kFlingStep = 40;

// Built by the first ensureEnvironment() call and shared by the benchmarks after it. main() resets
// it explicitly, so it is torn down before static destructors run.
std::unique_ptr<platform::testing::Harness> harness;

// A plan as the host stores it: the nested lists are JSON texts.
std::string planBody(int i) {
    // Each history entry is dumped to text before it is pushed, and the list is dumped again
    // below, so a reader has to parse twice to reach a field. Issues do not repeat across plans:
    // plan 2 holds 20261217006 to 20261217008. isPrize takes each of 0, 1 and 2 once per plan.
    JsonValue history = JsonValue::array();
    for (int k = 0; k < 3; ++k)
        history.push_back(JsonValue{
            {"isPrize", std::to_string((i + k) % 3)},
            {"issue", std::to_string(20261217000 + i * 3 + k)},
            {"predictionResult", "1 3 5"},
            {"playType",
             "定位胆"}}.dump());
    JsonValue bets = JsonValue::array(
        {JsonValue{{"lotteryName", "重庆时时彩"}, {"lotteryCode", "CQSSC"}}.dump()});
    return JsonValue{{"playId", "P" + std::to_string(i)},
                     {"playName", "稳中求胜"},
                     {"totalWinRate", "68"},
                     {"todayWinRate", "75"},
                     {"nickname", "Grace"},
                     {"describePlay", "每期只跟三码定位胆，稳字当头"},
                     {"betPlay", bets.dump()},
                     {"playHistory", history.dump()}}
        .dump();
}

// A three-line multiple-mode slip shared by Eve, as a "share" message holds it.
std::string slipBody(int i) {
    // The remainder keeps the suffix at three digits whatever i is. Row 1 gets "20261217-101", and
    // the last slip, row 298, gets "20261217-398".
    const std::string issue = "20261217-" + std::to_string(100 + i % 900);
    JsonValue lines = JsonValue::array();
    const char* numbers[] = {"1,3,5", "大", "2,4,6,8,9"};
    for (int k = 0; k < 3; ++k)
        lines.push_back(JsonValue{{"lotteryCode", "CQSSC"},
                                  {"playDetailCode", issue},
                                  {"bettingNumber", numbers[k]},
                                  {"bettingCount", "3"},
                                  {"bettingAmount", "12.00"},
                                  {"bettingPoint", "-1"},
                                  {"bettingUnit", "1"},
                                  {"bettingIssue", "20261217" + std::to_string(100 + i % 900)},
                                  {"graduationCount", "2"},
                                  {"lotteryName", "重庆时时彩"}});
    // Only the first line carries betType and betDetail, and its betDetail describes all three
    // lines. The loop above has already pushed the entries, so lines[0] exists here.
    lines[0]["betType"] = "2";
    lines[0]["betDetail"] =
        JsonValue::array({"定位胆 万位 1,3,5", "大小单双 十位 大", "前三组六 2,4,6,8,9"});
    // Slips and reports are both stored with msg_type "share". The type inside the body is 1 here
    // and 2 in reportBody().
    return JsonValue{{"type", 1}, {"username", "Eve"}, {"betType", 2}, {"data", lines}}.dump();
}

// A betting report shared by Frank.
std::string reportBody(int i) {
    // The figures vary with the row, so bubbles do not all show the same text: row 2 gives a
    // betAmount of "102.00" and a profit of "-2.50". The profit's whole part repeats every 50 rows
    // and stays within 0 to 49.
    return JsonValue{{"type", 2},
                     {"username", "Frank"},
                     {"data",
                      {{{"betAmount", std::to_string(100 + i) + ".00"},
                        {"outAmount", "88.50"},
                        {"profit", "-" + std::to_string(i % 50) + ".50"}}}}}
        .dump();
}

void ensureEnvironment() {
    // Every benchmark calls this function, but the session and the stored rows are set up once per
    // process. The resources path below keeps a value already in the environment (last argument
    // 0), while the API host is overwritten so that no outside setting can point the run at a real
    // server.
    if (harness) return;
    ::setenv("PHONECLIENT_RESOURCES", PC_RESOURCES_DIR, 0);
    ::setenv("PHONECLIENT_API_HOST", "http://127.0.0.1:9", 1);
    harness = std::make_unique<platform::testing::Harness>();
    KBChatEngine::start();
    ZVPlansScreens::install();
    auto me = alloc<KBAccountGetModel>();
    // This id differs from the three sender ids used below, so every stored message comes from
    // somebody other than the signed-in user.
    me->user_id = "10000004";
    me->zv_id = "M000000004";
    me->saveData();
    auto session = RXLogonSingleton::shared();
    session->setToken(std::string("bench-token"));
    session->setUserModel(me);
    session->setZv_id(me->zv_id);

    // The conversation serves only to name the table. The rows go straight into the store, without
    // passing through the chat engine, and openAndFill() later finds them under the same kRoom.
    auto conversation = KBMSGConversation::conversationWithTarget(kRoom);
    std::vector<Ref<NSObject>> rows;
    for (int i = 0; i < kBubbles; ++i) {
        auto r = alloc<KBMsgListItemModel>();
        r->msg_id = std::to_string(i + 1);
        r->chatroom = kRoom;
        switch (i % 3) {
            case 0:
                r->sender = "10000007";
                r->msg_type = "plan";
                r->msg = planBody(i);
                break;
            case 1:
                r->sender = "10000005";
                r->msg_type = "share";
                r->msg = slipBody(i);
                break;
            default:
                r->sender = "10000006";
                r->msg_type = "share";
                r->msg = reportBody(i);
        }
        // Milliseconds, one minute between rows, rising together with msg_id. The last row
        // therefore lies 299 minutes after the first.
        r->time = 1767225600000.0 + double(i) * 60000.0;
        rows.push_back(r);
    }
    // All 300 rows are handed over in a single call, before any screen opens, so storing them is
    // not part of any measurement.
    chat::store::BGStore::shared()->writeAll(conversation->messageTableName(), rows,
                                             chat::store::BGWriteMode::InsertOrUpdate);
}

// chat stays null until openAndFill() sets it, and listed() allows for that. To dismantle a
// screen, take the root controller off the window first, then let go of the references.
struct Screen {
    Ref<UIWindow> window;
    Ref<UINavigationController> nav;
    Ref<ZVChatVc> chat;
};

Screen showRoot() {
    Screen s;
    s.window = alloc<UIWindow>();
    s.window->initWithFrame(UIScreen::mainScreen()->bounds());
    // An empty controller at the bottom of the stack gives openAndFill() a top view controller to
    // push the chat from. The chat is not opened here, which lets the fill benchmark prepare its
    // window off the clock.
    auto root = alloc<UIViewController>();
    root->init();
    s.nav = alloc<UINavigationController>();
    s.nav->initWithRootViewController(root);
    zv::styleNavigationBar(s.nav);
    s.window->setRootViewController(s.nav);
    s.window->makeKeyAndVisible();
    s.window->layoutIfNeeded();
    return s;
}

void drawFrame(const Ref<UIWindow>& window) {
    // Layout runs first so that a moved or reloaded table settles before drawing, and its cost
    // counts towards the frame. DoNotOptimize keeps the compiler from dropping the unused picture.
    window->layoutIfNeeded();
    benchmark::DoNotOptimize(Renderer::renderWindow(window));
}

// Taken by value because it is sorted here; the caller's list keeps its order. The index is
// rounded down: 30 samples give 28.5, so index 28, the second largest. An empty list gives 0.
double percentile95(std::vector<double> ms) {
    if (ms.empty()) return 0;
    std::sort(ms.begin(), ms.end());
    return ms[std::min(ms.size() - 1, size_t(double(ms.size()) * 0.95))];
}

// The plan, slip and report bubbles listed (the time rows between them are
// not counted); with `kinds`, how many of each.
size_t listed(const Screen& s, std::array<size_t, 3>* kinds = nullptr) {
    if (!s.chat) return 0;
    std::array<size_t, 3> n{};
    for (const auto& m : s.chat->chatViewModel()->messages) {
        // Empty entries are skipped before their type is read.
        if (!m) continue;
        if (m->type == KBChatMessageTypePlan) ++n[0];
        if (m->type == KBChatMessageTypeShareSlip) ++n[1];
        if (m->type == KBChatMessageTypeShareReport) ++n[2];
    }
    // The counts are gathered locally and replace whatever the caller's array held. Without a chat
    // the function has returned above and the array is untouched, which is why mixed() starts from
    // zeros.
    if (kinds) *kinds = n;
    return n[0] + n[1] + n[2];
}

// Every kind listed in its share: a room that lost its slips or reports to
// another bubble type would measure something else.
bool mixed(const Screen& s) {
    std::array<size_t, 3> n{};
    listed(s, &n);
    // Exact equality, so a message listed twice fails the check just as a missing one does.
    return n[0] == kBubbles / 3 && n[1] == kBubbles / 3 && n[2] == kBubbles / 3;
}

// Opens the room and pulls older pages until every plan is listed.
void openAndFill(Screen& s) {
    s.chat = ZVChatVc::pushFromVC(s.nav->topViewController(), std::string(kRoom), {});
    (void)platform::testing::waitFor([&] { return listed(s) > 0; }, 10);
    // A pull before the first page has been counted reloads that page
    // again: wait until the screen pages older ones, and pull again when a
    // pull added nothing.
    (void)platform::testing::waitFor([&] { return s.chat->index > 1; }, 10);
    // At most 40 pulls, so a room that stops growing cannot hang the run. The loop then ends
    // without reporting anything, and callers must check listed() or mixed() themselves.
    for (int pulls = 0; pulls < 40 && listed(s) < size_t(kBubbles); ++pulls) {
        // Counted before the pull, so rows that arrive during the call itself also satisfy the
        // wait below.
        const size_t before = listed(s);
        s.chat->refreshStateChange(s.chat->control.get());
        (void)platform::testing::waitFor([&] { return listed(s) > before; }, 5);
    }
}

void BM_Fill300MixedBubbles(benchmark::State& state) {
    ensureEnvironment();
    for (auto _ : state) {
        // Creating the window is kept off the clock. What is timed is opening the room, paging to
        // the end, the two checks and one drawn frame.
        state.PauseTiming();
        Screen s = showRoot();
        state.ResumeTiming();
        openAndFill(s);
        if (listed(s) < size_t(kBubbles) || !mixed(s)) {
            const std::string why =
                "only " + std::to_string(listed(s)) + " bubbles of every kind were listed";
            // SkipWithError only marks the run as failed; the loop has to be left by hand.
            state.SkipWithError(why.c_str());
            break;
        }
        drawFrame(s.window);
        state.PauseTiming();
        // Read before the screen is released, because listed() returns 0 once chat is gone.
        state.counters["rows"] = double(listed(s));
        s.window->setRootViewController(nullptr);
        s = {};
        // Work still queued by the closed room is run off here, so that it does not land in the
        // next timed pass.
        platform::testing::runUntilIdle();
        state.ResumeTiming();
    }
}

void BM_ScrollFrameOf300MixedBubbles(benchmark::State& state) {
    ensureEnvironment();
    Screen s = showRoot();
    openAndFill(s);
    // mixed() alone is enough: 100 of each kind also means that all 300 are listed.
    if (!mixed(s)) {
        state.SkipWithError("the room did not list 100 plans, slips and reports");
        return;
    }
    // One frame is drawn before timing starts, so the first full drawing of the room is not
    // charged to a scroll step.
    drawFrame(s.window);
    auto table = s.chat->tableView();
    table->setContentOffset(CGPointMake(0, 0), false);
    CGFloat y = 0;
    std::vector<double> frames;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        y += kFlingStep;
        // The limit is read anew each frame. With a limit of 1000, the 25th step lands on 1000 and
        // the next one, 1040, starts over at the top. That jump back is timed like any other
        // frame.
        if (y > table->maximumContentOffset().y) y = 0;
        table->setContentOffset(CGPointMake(0, y), false);
        drawFrame(s.window);
        // The library reports a mean over the iterations, so single frame times are collected here
        // for the percentiles.
        frames.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
    }
    state.counters["p95_ms"] = percentile95(frames);
    // front() on an empty list would be undefined behaviour. Sorting in place is fine because
    // percentile95() has already worked on its own copy.
    if (!frames.empty()) {
        std::sort(frames.begin(), frames.end());
        state.counters["min_ms"] = frames.front();
        // With an even count this takes the upper of the two middle values: of four frames, the
        // third.
        state.counters["p50_ms"] = frames[frames.size() / 2];
    }
    state.counters["rows"] = double(listed(s));
    s.window->setRootViewController(nullptr);
    platform::testing::runUntilIdle();
}

void BM_BuildSlipPopup(benchmark::State& state) {
    ensureEnvironment();
    // The adjacent literals join into one JSON text. The three lines differ in unit and
    // multiplier, and only the first has lotteryName, betType and betDetail.
    const std::string body =
        R"({"type":1,"username":"Eve","betType":2,"data":[)"
        R"({"lotteryCode":"CQSSC","playDetailCode":"20261217-058","bettingNumber":"1,3,5","bettingCount":"3","bettingAmount":"12.00","bettingPoint":"-1","bettingUnit":"1","bettingIssue":"20261217058","graduationCount":"2","lotteryName":"重庆时时彩","betType":"2","betDetail":["定位胆 万位 1,3,5","大小单双 十位 大","前三组六 2,4,6,8,9"]},)"
        R"({"lotteryCode":"CQSSC","playDetailCode":"20261217-058","bettingNumber":"大","bettingCount":"5","bettingAmount":"1.00","bettingPoint":"-1","bettingUnit":"0.1","bettingIssue":"20261217058","graduationCount":"1"},)"
        R"({"lotteryCode":"CQSSC","playDetailCode":"20261217-058","bettingNumber":"2,4,6,8,9","bettingCount":"1","bettingAmount":"20.00","bettingPoint":"-1","bettingUnit":"1","bettingIssue":"20261217058","graduationCount":"10"}]})";
    // Parsed once, outside the loop, so the figure covers building and laying out the popup but
    // not reading the JSON.
    const auto slip = KBShareZDModel::cofigJson(body);
    if (!slip) {
        state.SkipWithError("the slip could not be read");
        return;
    }
    Screen s = showRoot();
    for (auto _ : state) {
        auto popup = ZVShareModifyShowView::initWithWebShareBox(slip, "Eve");
        s.window->layoutIfNeeded();
        benchmark::DoNotOptimize(popup);
        state.PauseTiming();
        // Removed after each pass, off the clock. Popups left in place would pile up and make
        // every later layout pass cover more views.
        popup->removeFromSuperview();
        state.ResumeTiming();
    }
    s.window->setRootViewController(nullptr);
    platform::testing::runUntilIdle();
}

}  // namespace

// Fixed at five passes, since each one opens and pages through a whole room. For the other two the
// library picks the count and may call the function several times, repeating its setup; their
// counters belong to a single call.
BENCHMARK(BM_Fill300MixedBubbles)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ScrollFrameOf300MixedBubbles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildSlipPopup)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Initialize() has already removed the flags it knows, so whatever is left is a mistyped
    // option and ends the run before anything is set up.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    harness.reset();
    return 0;
}
