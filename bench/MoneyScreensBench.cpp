// The money screens in the harness against the local service host on
// loopback: one keystroke in the red packet amount field (filter, amount
// rule and big label, laid out), and the open-red-packet card from the tap
// to fully shown, its 0.3 s slide stepped at 60 frames a second with the
// window drawn each frame (the slowest frame in "max_frame_ms", the 95th
// percentile in "p95_ms"), the receivers list of a group red packet
// taken by 1,000 members: a page appended and drawn, and a scroll frame
// over all 1,000 rows, and a burst of 300 messages pushed by Bob while the
// red packet screen is open over the chats tab: a keystroke typed into the
// amount field as each message comes in ("key_*"), and each frame from the
// moment the engine has listed the message to the drawn window
// ("frame_*"), every one counted ("max_ms").
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Automation/Typing.h"
#include "PhoneClient/Modules/Chat/C/ZVChatRootVc.h"
#include "PhoneClient/Modules/Chat/M/Conversations/KBChatManager.h"
#include "PhoneClient/Modules/Chat/M/Conversations/KBMSGConversation.h"
#include "PhoneClient/Modules/Chat/M/Current/KBChatUtManage.h"
#include "PhoneClient/Modules/Chat/M/Engine/KBChatEngine.h"
#include "PhoneClient/Modules/Chat/M/Socket/KBMessage.h"
#include "PhoneClient/Modules/Chat/M/Store/BGStore.h"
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
#include "devhost/TestClient.h"
#include "modules/money/Screens/KBRedGetView.h"
#include "modules/money/Screens/KBRedListViewController.h"
#include "modules/money/Screens/KBSendMoneyViewController.h"

namespace {

std::unique_ptr<platform::testing::Harness> harness;
std::unique_ptr<devhost::Server> server;
std::string sessionToken;
bool engineStarted = false;

constexpr const char* kRoom = "1000000110000002";  // Alice and Bob
constexpr int kBurst = 300;

// Alice, signed in, with a wallet and Bob's private red packet to open.
devhost::Json seed() {
    return devhost::Json::parse(R"({
    "version": 1,
    "clock": {"start_ms": 1768442400000},
    "settings": {"random_header": "a0123456789", "timezone": "UTC+8"},
    "users": [
      {"user_id": "10000001", "zv_id": "M000000001", "user_name": "Alice",
       "wallet": {"balance": "1000.00"}, "pay": {"account": "alice", "pin": "123456"}},
      {"user_id": "10000002", "zv_id": "M000000002", "user_name": "Bob", "wallet": {"balance": "100.00"}}
    ],
    "friends": [{"a": "10000001", "b": "10000002"}],
    "messages": [
      {"private": ["10000001", "10000002"], "sender": "10000002", "msg_type": "red",
       "body": {"remark": "周末快乐", "id": "R000000000001", "user_id": "10000002"}, "age_ms": 60000}
    ],
    "money": [
      {"record_id": "R000000000001", "kind": "private", "sender": "10000002", "receiver": "10000001",
       "total": "6.66", "shares": ["6.66"], "age_ms": 60000}
    ]
  })");
}

constexpr int kReceivers = 1000;
constexpr CGFloat kFlingStep = 40;

// Bob's normal group packet of 1,000 × 1.00, every share taken, one by one,
// by the other members of a group of 1,002.
void addBigGroupPacket(devhost::Json& s) {
    devhost::Json members = devhost::Json::array();
    members.push_back({{"user_id", "10000002"}, {"role", "1"}});
    members.push_back({{"user_id", "10000001"}, {"role", "3"}});
    devhost::Json shares = devhost::Json::array();
    for (int i = 0; i < kReceivers; ++i) {
        const std::string id = std::to_string(10010000 + i);
        s["users"].push_back({{"user_id", id},
                              {"zv_id", "M00" + std::to_string(1010000 + i)},
                              {"user_name", "成员" + std::to_string(i)}});
        members.push_back({{"user_id", id}, {"role", "3"}});
        shares.push_back({{"amount", "1.00"}, {"taker", id}, {"age_ms", 29000 - i * 20}});
    }
    s["groups"] = devhost::Json::array();
    s["groups"].push_back({{"group_id", "2000000001"}, {"members", members}});
    s["messages"].push_back(
        {{"chatroom", "2000000001"},
         {"sender", "10000002"},
         {"msg_type", "groupRed"},
         {"body", {{"remark", "一起抢"}, {"id", "R000000000002"}, {"user_id", "10000002"}}},
         {"age_ms", 30000}});
    s["money"].push_back({{"record_id", "R000000000002"},
                          {"kind", "normal"},
                          {"sender", "10000002"},
                          {"chatroom", "2000000001"},
                          {"total", "1000.00"},
                          {"age_ms", 30000},
                          {"shares", shares}});
}

bool ensureEnvironment() {
    if (harness) return bool(server);
    ::setenv("PHONECLIENT_RESOURCES", PC_RESOURCES_DIR, 0);
    ::setenv(RXTransportSettings::kRandomEnv, "a0123456789", 1);
    harness = std::make_unique<platform::testing::Harness>();
    devhost::ServerOptions options;
    options.seed = seed();
    addBigGroupPacket(options.seed);
    options.controls = true;  // the burst's messages come through the host's control
    std::string error;
    server = devhost::Server::start(options, &error);
    if (!server) {
        std::fprintf(stderr, "service host: %s\n", error.c_str());
        return false;
    }
    ::setenv(AppConfig::kHostEnvironmentKey,
             ("http://127.0.0.1:" + std::to_string(server->port())).c_str(), 1);
    std::string token;
    server->withState(
        [&](devhost::State& st) { token = st.createSession("10000001", std::nullopt).token; });
    sessionToken = token;
    auto me = alloc<KBAccountGetModel>();
    me->user_id = "10000001";
    me->user_name = "Alice";
    RXLogonSingleton::shared()->setToken(token);
    RXLogonSingleton::shared()->setUserModel(me);
    return true;
}

// Alice's room with Bob in the conversation list.
Ref<KBMSGConversation> bobsRoom() {
    for (const auto& item : KBChatManager::sharedManager()->allItems()) {
        auto conversation = std::dynamic_pointer_cast<KBMSGConversation>(item);
        if (conversation && conversation->chatroom == std::string(kRoom)) return conversation;
    }
    return nullptr;
}

// The chat engine signed in as Alice with her push socket connected and
// her room with Bob listed, as while the app runs.
bool ensureEngine(std::string* why) {
    if (engineStarted) return true;
    if (!ensureEnvironment()) {
        *why = "the service host did not start";
        return false;
    }
    const std::string host = "http://127.0.0.1:" + std::to_string(server->port());
    KBChatEngine::start();
    auto me = alloc<KBAccountGetModel>();
    me->user_id = "10000001";
    me->user_name = "Alice";
    me->zv_id = "M000000001";
    me->saveData();
    RXLogonSingleton::shared()->setUserModel(me);
    RXLogonSingleton::shared()->setZv_id(me->zv_id);
    // Alice's stored room with Bob, loaded into the list as at start-up.
    auto bob = alloc<KBMSGConversation>();
    bob->chatroom = kRoom;
    bob->conversationType = 1;
    bob->mapping_key = "10000002";
    bob->title = "Bob";
    bob->name = "Bob";
    bob->msg_type = "msg";
    bob->msg = "你好";
    bob->time = 1768442400000.0 - 1000.0;
    bob->unread = "0";
    bob->sender = "10000002";
    bob->is_top = "0";
    bob->is_mute = "0";
    bob->loginState = "M000000001";
    chat::store::BGStore::shared()->writeAll("M000000001", {bob},
                                             chat::store::BGWriteMode::InsertOrUpdate);
    auto socket = KBMessage::setupKBMessageForChannel(KBMessage::channelURL(host, sessionToken));
    socket->connectServer();
    engineStarted = true;
    if (!platform::testing::waitFor([&] { return socket->socketStatus() == 1; }, 20)) {
        *why = "the push socket did not connect";
        return false;
    }
    platform::testing::runUntilIdle();
    KBChatManager::sharedManager()->getAllConversationFromDBComplete({});
    if (!platform::testing::waitFor([] { return bobsRoom() != nullptr; }, 20)) {
        *why = "the stored conversation did not load";
        return false;
    }
    return true;
}

struct Screen {
    Ref<UIWindow> window;
    Ref<UINavigationController> nav;
};

Screen openWindow() {
    Screen s;
    s.window = alloc<UIWindow>();
    s.window->initWithFrame(UIScreen::mainScreen()->bounds());
    auto root = alloc<UIViewController>();
    root->init();
    s.nav = alloc<UINavigationController>();
    s.nav->initWithRootViewController(root);
    s.window->setRootViewController(s.nav);
    s.window->makeKeyAndVisible();
    s.window->layoutIfNeeded();
    return s;
}

void close(Screen& s) {
    s.window->setRootViewController(nullptr);
    s = {};
    platform::testing::runUntilIdle();
}

double msSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

double percentile95(std::vector<double> ms) {
    if (ms.empty()) return 0;
    std::sort(ms.begin(), ms.end());
    return ms[std::min(ms.size() - 1, size_t(double(ms.size()) * 0.95))];
}

// One digit typed into an amount field that holds "12.3" → "12.34" is
// refused (third decimal) half the time; the other half types into an
// emptied field, so both the accepted and the refused path are timed.
void BM_AmountFieldKeystroke(benchmark::State& state) {
    if (!ensureEnvironment()) {
        state.SkipWithError("the service host did not start");
        return;
    }
    Screen s = openWindow();
    auto vc = alloc<KBSendMoneyViewController>();
    vc->init();
    vc->chatRoom = "1000000110000002";
    vc->type = 1;
    vc->foimid = "10000002";
    vc->peopleCount = 2;
    s.nav->topViewController()->presentViewController(vc, false);
    platform::testing::advance(0.1);
    if (!platform::testing::waitFor(
            [&] { return vc->stage() == KBSendMoneyViewController::Stage::Ready; }, 10)) {
        state.SkipWithError("the limits did not arrive");
        close(s);
        return;
    }
    auto field = vc->moneyTextView();
    field->becomeFirstResponder();
    s.window->layoutIfNeeded();
    const char* typed[] = {"8", "4"};
    const char* before[] = {"", "12.3"};
    // The keystrokes must reach the field: one accepted, one refused.
    field->setText("");
    automation::typeText("8");
    if (field->text() != "8" || vc->moneyCenterLabel()->text() != "¥ 8") {
        state.SkipWithError("the keystroke did not reach the amount field");
        close(s);
        return;
    }
    size_t i = 0;
    std::vector<double> keys;
    for (auto _ : state) {
        state.PauseTiming();
        field->setText(before[i % 2]);
        s.window->layoutIfNeeded();
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        automation::typeText(typed[i % 2]);
        s.window->layoutIfNeeded();
        keys.push_back(msSince(start));
        ++i;
    }
    state.counters["p95_ms"] = percentile95(keys);
    benchmark::DoNotOptimize(vc->moneyCenterLabel()->text());
    close(s);
}

// The card from show() until its slide has ended, every frame drawn.
void BM_RedCardSlideFrames(benchmark::State& state) {
    if (!ensureEnvironment()) {
        state.SkipWithError("the service host did not start");
        return;
    }
    Screen s = openWindow();
    KBChatUtManage::shared()->setChatMode(1);
    auto message = alloc<KBChatBaseMessage>();
    message->owner = 3;
    message->nickname = "Bob";
    message->msg = JsonValue{{"id", "R000000000001"}, {"remark", "周末快乐"}}.dump();
    const auto config =
        KBQueryTransfConfigDataModel::from(JsonValue{{"state", 1}, {"sendMuid", "10000002"}});
    std::vector<double> frames;
    double slowest = 0;
    for (auto _ : state) {
        auto card = alloc<KBRedGetView>();
        card->initWithChatMessage(message, config);
        card->show();
        for (int f = 0; f < 19; ++f) {  // 0.3 s and one frame more, at 60 Hz
            const auto start = std::chrono::steady_clock::now();
            platform::testing::advance(1.0 / 60);
            s.window->layoutIfNeeded();
            benchmark::DoNotOptimize(Renderer::renderWindow(s.window));
            const double ms = msSince(start);
            frames.push_back(ms);
            slowest = std::max(slowest, ms);
        }
        state.PauseTiming();
        card->dismiss();
        platform::testing::advance(0.4);
        state.ResumeTiming();
    }
    state.counters["p95_ms"] = percentile95(frames);
    state.counters["max_frame_ms"] = slowest;
    KBChatUtManage::shared()->setChatMode(KBChatModeNone);
    close(s);
}

// The receivers list of the big packet, its first page shown.
Ref<KBRedListViewController> openReceivers(Screen& s) {
    KBChatUtManage::shared()->setChatMode(2);
    auto message = alloc<KBChatBaseMessage>();
    message->owner = 3;
    message->nickname = "Bob";
    message->msg = JsonValue{{"id", "R000000000002"}, {"remark", "一起抢"}}.dump();
    auto vc = alloc<KBRedListViewController>();
    vc->init();
    vc->setModel(message->getContextModel());
    vc->setMessage(message);
    s.nav->pushViewController(vc, false);
    s.window->layoutIfNeeded();
    (void)platform::testing::waitFor([&] { return vc->footer() != nullptr; }, 10);
    s.window->layoutIfNeeded();
    benchmark::DoNotOptimize(Renderer::renderWindow(s.window));
    return vc;
}

// One more page of receivers: asked for on loopback, appended, the table
// scrolled to its end and drawn.
bool appendReceivers(Screen& s, const Ref<KBRedListViewController>& vc) {
    const size_t before = vc->kbArry().size();
    vc->loadMoreData();
    if (!platform::testing::waitFor([&] { return !vc->loading(); }, 10)) return false;
    auto table = vc->tableView();
    table->setContentOffset(CGPointMake(0, table->maximumContentOffset().y), false);
    s.window->layoutIfNeeded();
    benchmark::DoNotOptimize(Renderer::renderWindow(s.window));
    return vc->kbArry().size() > before;
}

void BM_AppendPageOfReceivers(benchmark::State& state) {
    if (!ensureEnvironment()) {
        state.SkipWithError("the service host did not start");
        return;
    }
    Screen s = openWindow();
    auto vc = openReceivers(s);
    std::vector<double> pages;
    for (auto _ : state) {
        if (vc->kbArry().size() >= size_t(kReceivers)) {
            state.PauseTiming();
            close(s);
            s = openWindow();
            vc = openReceivers(s);
            state.ResumeTiming();
        }
        const auto start = std::chrono::steady_clock::now();
        if (!appendReceivers(s, vc)) {
            state.SkipWithError("a page did not arrive");
            break;
        }
        pages.push_back(msSince(start));
    }
    state.counters["p95_ms"] = percentile95(pages);
    vc = nullptr;
    KBChatUtManage::shared()->setChatMode(KBChatModeNone);
    close(s);
}

void BM_ScrollFrameOf1000Receivers(benchmark::State& state) {
    if (!ensureEnvironment()) {
        state.SkipWithError("the service host did not start");
        return;
    }
    Screen s = openWindow();
    auto vc = openReceivers(s);
    while (vc->kbArry().size() < size_t(kReceivers))
        if (!appendReceivers(s, vc)) {
            state.SkipWithError("a page did not arrive");
            vc = nullptr;
            close(s);
            return;
        }
    auto table = vc->tableView();
    CGFloat y = 0;
    std::vector<double> frames;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        y += kFlingStep;
        if (y > table->maximumContentOffset().y) y = 0;
        table->setContentOffset(CGPointMake(0, y), false);
        s.window->layoutIfNeeded();
        benchmark::DoNotOptimize(Renderer::renderWindow(s.window));
        frames.push_back(msSince(start));
    }
    state.counters["p95_ms"] = percentile95(frames);
    state.counters["rows"] = double(vc->kbArry().size());
    table = nullptr;
    vc = nullptr;
    KBChatUtManage::shared()->setChatMode(KBChatModeNone);
    close(s);
}

// Bob writes `text` into his room with Alice through the host's control.
bool bobSends(const std::string& text) {
    devhost::testing::TestClient client(server->port());
    devhost::Json body{
        {"sender", "10000002"}, {"msg", text}, {"private", devhost::Json::array({"10000001", "10000002"})}};
    auto reply =
        client.send("POST", "/__dev/message", body.dump(), {{"Content-Type", "application/json"}});
    return reply.ok && reply.status == 200;
}

// The engine has taken the pushed message into Alice's conversation list.
bool listed(const std::string& text) {
    auto c = bobsRoom();
    return c && c->msg == text;
}

void report(benchmark::State& state, const std::vector<double>& ms, const std::string& prefix) {
    if (ms.empty()) return;
    std::vector<double> sorted = ms;
    std::sort(sorted.begin(), sorted.end());
    state.counters[prefix + "median_ms"] = sorted[sorted.size() / 2];
    state.counters[prefix + "p95_ms"] = percentile95(ms);
    state.counters[prefix + "max_ms"] = sorted.back();
}

// The red packet screen presented over the chats tab while Bob's 300
// messages come in by push: each arrival is followed by one keystroke in
// the amount field and one drawn frame.
void BM_Burst300PushesWhileSendScreenOpen(benchmark::State& state) {
    std::string why;
    if (!ensureEngine(&why)) {
        state.SkipWithError(why.c_str());
        return;
    }
    Screen s;
    s.window = alloc<UIWindow>();
    s.window->initWithFrame(UIScreen::mainScreen()->bounds());
    auto tab = alloc<ZVChatRootVc>();
    tab->init();
    s.nav = alloc<UINavigationController>();
    s.nav->initWithRootViewController(tab);
    s.window->setRootViewController(s.nav);
    s.window->makeKeyAndVisible();
    s.window->layoutIfNeeded();

    KBChatUtManage::shared()->setChatMode(1);
    auto vc = alloc<KBSendMoneyViewController>();
    vc->init();
    vc->chatRoom = kRoom;
    vc->type = 1;
    vc->foimid = "10000002";
    vc->peopleCount = 2;
    s.nav->topViewController()->presentViewController(vc, false);
    platform::testing::advance(0.1);
    if (!platform::testing::waitFor(
            [&] { return vc->stage() == KBSendMoneyViewController::Stage::Ready; }, 10)) {
        state.SkipWithError("the limits did not arrive");
        KBChatUtManage::shared()->setChatMode(KBChatModeNone);
        close(s);
        return;
    }
    auto field = vc->moneyTextView();
    field->becomeFirstResponder();
    s.window->layoutIfNeeded();
    benchmark::DoNotOptimize(Renderer::renderWindow(s.window));

    std::vector<double> frames, keys;
    static int sent = 0;
    bool typed = true;
    for (auto _ : state) {
        for (int i = 0; i < kBurst; ++i) {
            const std::string text = "一阵消息 " + std::to_string(++sent);
            if (!bobSends(text)) {
                state.SkipWithError("the host refused a message");
                break;
            }
            // A digit typed while the message is on its way in.
            field->setText(i % 2 ? "12" : "");
            const auto key = std::chrono::steady_clock::now();
            automation::typeText("5");
            s.window->layoutIfNeeded();
            keys.push_back(msSince(key));
            typed = typed && field->text() == (i % 2 ? "125" : "5");
            if (!platform::testing::waitFor([&] { return listed(text); }, 10)) {
                state.SkipWithError("a pushed message was not listed");
                break;
            }
            const auto start = std::chrono::steady_clock::now();
            s.window->layoutIfNeeded();
            benchmark::DoNotOptimize(Renderer::renderWindow(s.window));
            frames.push_back(msSince(start));
        }
    }
    if (!typed) state.SkipWithError("a keystroke did not reach the amount field");
    report(state, frames, "frame_");
    report(state, keys, "key_");
    // The first frame after the first push draws the new row's text for the
    // first time; it is counted in "frame_max_ms" and shown on its own.
    if (!frames.empty()) state.counters["frame_first_ms"] = frames.front();
    state.counters["frames"] = double(frames.size());
    field = nullptr;
    vc = nullptr;
    KBChatUtManage::shared()->setChatMode(KBChatModeNone);
    close(s);
}

}  // namespace

BENCHMARK(BM_AmountFieldKeystroke)->Unit(benchmark::kMicrosecond)->Iterations(500);
BENCHMARK(BM_RedCardSlideFrames)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_AppendPageOfReceivers)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(BM_ScrollFrameOf1000Receivers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Burst300PushesWhileSendScreenOpen)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (engineStarted) {
        KBMessage::shared()->webSocketClose();
        platform::testing::runUntilIdle();
    }
    if (server) server->stop();
    server.reset();
    harness.reset();
    return 0;
}
