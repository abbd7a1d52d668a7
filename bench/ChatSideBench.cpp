// The chat side screens over large lists, in the harness with the local
// service host in-process on a loopback port (default seed), the engine
// signed in as Dave and his push socket connected:
//
// - opening the forwarding chooser with 10,000 conversations listed (it
//   takes a snapshot of the first 20): push to the first drawn frame;
// - opening the name-card picker on 5,000 cached friends: push, the list
//   request's round trip, the merge with the cache and the first drawn
//   frame;
// - one search keystroke in that picker, and one scrolling frame of its
//   5,000 rows, each up to the drawn window;
// - one keystroke in the mass-send composer holding 2,000 characters: the
//   text changes, the bar is sized again, the window is drawn;
// - a burst of 300 messages pushed by Eve while the chooser or the composer
//   is open over the chats tab: each frame from the moment the engine has listed the message
//   to the drawn window ("frame_*"), and from the host's answer to the
//   drawn window ("arrival_*", the push socket's delivery included).
//
// Each benchmark reports "min_ms", "median_ms" and "p95_ms" (and "max_ms"
// where every frame counts) over its timed steps.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "PhoneClient/Modules/Chat/C/Side/KBChatConversationViewController.h"
#include "PhoneClient/Modules/Chat/C/ZVChatRootVc.h"
#include "PhoneClient/Modules/Chat/C/Side/KBForwardingViewController.h"
#include "PhoneClient/Modules/Chat/C/Side/ZVChatFriendSearchVc.h"
#include "PhoneClient/Modules/Chat/M/Contacts/ZVFriendListModel.h"
#include "PhoneClient/Modules/Chat/M/Conversations/KBChatManager.h"
#include "PhoneClient/Modules/Chat/M/Conversations/KBMSGConversation.h"
#include "PhoneClient/Modules/Chat/M/Engine/KBChatEngine.h"
#include "PhoneClient/Modules/Chat/M/Messages/KBChatBaseMessage.h"
#include "PhoneClient/Modules/Chat/M/Socket/KBMessage.h"
#include "PhoneClient/Modules/Chat/M/Store/BGStore.h"
#include "PhoneClient/Modules/Chat/V/KBChatBar/KBChatBar.h"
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
#include "devhost/TestClient.h"

namespace {

// Joined in this order, Dave's and Eve's ids form their room id, "1000000410000005". The seeding,
// the composer and listed() all build it this way.
constexpr const char* kDave = "10000004";
constexpr const char* kDaveAccount = "M000000004";
constexpr const char* kEve = "10000005";
constexpr int kConversations = 10000;
constexpr size_t kFriends = 5000;
constexpr int kBurst = 300;

std::unique_ptr<platform::testing::Harness> harness;
std::unique_ptr<devhost::Server> server;

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Takes the element at p times the count, rounded down and held to the last index. With 15
// samples, 0.5 gives index 7, the true middle, and 0.95 gives index 14, which is the largest
// sample. No samples give 0.
double percentile(std::vector<double> ms, double p) {
    if (ms.empty()) return 0;
    std::sort(ms.begin(), ms.end());
    return ms[std::min(ms.size() - 1, size_t(double(ms.size()) * p))];
}

// Without samples no counters are added, so a run that was skipped early shows none instead of
// zeros. The prefix lets one benchmark report two series side by side.
void report(benchmark::State& state, const std::vector<double>& ms,
            const std::string& prefix = "") {
    if (ms.empty()) return;
    state.counters[prefix + "min_ms"] = *std::min_element(ms.begin(), ms.end());
    state.counters[prefix + "median_ms"] = percentile(ms, 0.5);
    state.counters[prefix + "p95_ms"] = percentile(ms, 0.95);
    state.counters[prefix + "max_ms"] = *std::max_element(ms.begin(), ms.end());
}

// Builds the same friends on every call, with ids that count up from i and so never repeat. Every
// tenth has a Latin name; the others take a surname from the last digit of i and two given
// characters from the next two digits. Friend 123 gets surname 3, then given 2 and 1: 赵娜芳.
std::vector<Ref<ZVFriendListModel>> friends(size_t count) {
    const char* const surnames[] = {"张", "王", "李", "赵", "刘", "陈", "杨", "黄", "欧阳", "林"};
    const char* const given[] = {"伟", "芳", "娜", "敏", "静", "丽", "强", "磊", "军", "洋"};
    std::vector<Ref<ZVFriendListModel>> out;
    for (size_t i = 0; i < count; ++i) {
        auto f = alloc<ZVFriendListModel>();
        f->user_id = std::to_string(30000000 + i);
        f->zv_id = "M" + std::to_string(300000000 + i);
        f->user_name = i % 10 == 0 ? "Friend" + std::to_string(i)
                                   : std::string(surnames[i % 10]) + given[(i / 10) % 10] +
                                         given[(i / 100) % 10];
        // Friends 0, 7, 14 and so on have an alias as well, so the list mixes entries with and
        // without one; the rest leave the field unset.
        if (i % 7 == 0) f->user_alias = "备注" + std::to_string(i);
        f->status = "1";
        f->is_blacklist = "0";
        out.push_back(f);
    }
    return out;
}

// Brings up, in this order, the host, the harness and engine, the signed-in session, the stored
// conversations, the push socket and the loaded list. On failure it returns false with the reason
// in `why`, which the benchmarks pass on as their skip message.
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
    // The port is known only once the server runs, so the address is put together here. It has to
    // be in the environment before the harness and the engine start.
    const std::string host = "http://127.0.0.1:" + std::to_string(server->port());
    ::setenv(AppConfig::kHostEnvironmentKey, host.c_str(), 1);
    harness = std::make_unique<platform::testing::Harness>();
    KBChatEngine::start();

    std::string token;
    // The session is created directly in the host's state, so no sign-in request is needed. The
    // same token then serves the app's session and the address of the push socket.
    server->withState(
        [&](devhost::State& st) { token = st.createSession(kDave, std::nullopt).token; });
    auto me = alloc<KBAccountGetModel>();
    me->user_id = kDave;
    me->zv_id = kDaveAccount;
    me->saveData();
    auto session = RXLogonSingleton::shared();
    session->setToken(token);
    session->setUserModel(me);
    session->setZv_id(me->zv_id);

    // 10,000 stored conversations, loaded into the list as at start-up.
    std::vector<Ref<NSObject>> rows;
    for (int i = 0; i < kConversations; ++i) {
        auto c = alloc<KBMSGConversation>();
        // Every fifth conversation is a group, 2,000 in all. A group uses its room id as mapping
        // key too: row 5 has 2100000005 for both. A single chat puts Dave's id before the other's:
        // row 6 has room 1000000440000006 and key 40000006.
        const bool group = i % 5 == 0;
        c->chatroom = group ? std::to_string(2100000000 + i)
                            : std::string(kDave) + std::to_string(40000000 + i);
        c->conversationType = group ? 2 : 1;
        c->mapping_key = group ? *c->chatroom : std::to_string(40000000 + i);
        c->title = "会话 " + std::to_string(i);
        c->name = c->title;
        c->msg_type = "msg";
        c->msg = "第 " + std::to_string(i) + " 条消息";
        // Each conversation is one minute older than the one before it, so row 0 is the newest of
        // them and the 10,000 rows reach back almost seven days.
        c->time = 1767225600000.0 - double(i) * 60000.0;
        c->unread = "0";
        c->sender = "30000000";
        c->is_top = "0";
        c->is_mute = "0";
        c->loginState = kDaveAccount;
        rows.push_back(c);
    }
    // Dave's room with Eve, where the bursts come in.
    auto eve = alloc<KBMSGConversation>();
    eve->chatroom = std::string(kDave) + kEve;
    eve->conversationType = 1;
    eve->mapping_key = kEve;
    eve->title = "小E";
    eve->name = "Eve";
    eve->msg_type = "msg";
    eve->msg = "你好";
    // One second later than row 0, which makes Eve's room the newest conversation of all.
    eve->time = 1767225600000.0 + 1000.0;
    eve->unread = "0";
    eve->sender = kEve;
    eve->is_top = "0";
    eve->is_mute = "0";
    eve->loginState = kDaveAccount;
    rows.push_back(eve);
    // The table is named by the account id, unlike the message rows of a room, and Eve's row
    // brings it to 10,001.
    chat::store::BGStore::shared()->writeAll(kDaveAccount, rows,
                                             chat::store::BGWriteMode::InsertOrUpdate);
    // Needs the host's address and the token from above, so it can't be moved before the server
    // start or the session.
    auto socket = KBMessage::setupKBMessageForChannel(KBMessage::channelURL(host, token));
    socket->connectServer();
    if (!platform::testing::waitFor([&] { return socket->socketStatus() == 1; }, 20)) {
        *why = "the push socket did not connect";
        return false;
    }
    // Loaded once the sign-in's own work has settled (it may reset the list).
    platform::testing::runUntilIdle();
    // The completion handler is left empty; the wait below sees the end of the load by the size of
    // the list.
    KBChatManager::sharedManager()->getAllConversationFromDBComplete({});
    if (!platform::testing::waitFor(
            [] {
                // More than 10,000, because Eve's row has to be there as well: the bursts look for
                // her conversation in this list.
                return KBChatManager::sharedManager()->allItems().size() > size_t(kConversations);
            },
            60)) {
        *why = "the stored conversations did not load";
        return false;
    }
    return true;
}

// Holds only the window and the stack. The pushed controller stays in the caller's own variable,
// so closing the screen doesn't drop that reference.
struct Screen {
    Ref<UIWindow> window;
    Ref<UINavigationController> nav;
};

// A navigation stack in a window; the bursts put the chats tab at its root,
// which follows the conversation list as pushes arrive.
Screen showRoot(bool chatsTab = false) {
    Screen s;
    s.window = alloc<UIWindow>();
    s.window->initWithFrame(UIScreen::mainScreen()->bounds());
    Ref<UIViewController> root;
    if (chatsTab) {
        auto tab = alloc<ZVChatRootVc>();
        tab->init();
        root = tab;
    } else {
        root = alloc<UIViewController>();
        root->init();
    }
    s.nav = alloc<UINavigationController>();
    s.nav->initWithRootViewController(root);
    zv::styleNavigationBar(s.nav);
    s.window->setRootViewController(s.nav);
    s.window->makeKeyAndVisible();
    // Laying out the root now keeps that work out of the first timed frame.
    s.window->layoutIfNeeded();
    return s;
}

// Turns the main loop until the pushed screen is in the window (the
// navigation controller shows it on its next turn).
bool shown(const Ref<UIViewController>& vc) {
    return platform::testing::waitFor(
        [&] { return vc->isViewLoaded() && vc->view()->window() != nullptr; }, 10);
}

void drawFrame(const Ref<UIWindow>& window) {
    window->layoutIfNeeded();
    benchmark::DoNotOptimize(Renderer::renderWindow(window));
}

// Empties the caller's Screen, so nothing may be drawn through it afterwards; read any counters
// from the pushed controller before this. Running the loop until idle lets work left by the screen
// finish outside the next measurement.
void closeScreen(Screen& s) {
    s.window->setRootViewController(nullptr);
    s = {};
    platform::testing::runUntilIdle();
}

Ref<KBChatBaseMessage> textMessage() {
    return KBChatBaseMessage::initWithContent("转发这一条", KBChatMessageTypeText,
                                              KBChatMessageStateDone, KBChatMessageOwnerSelf);
}

// The message is set before the caller pushes the controller, so it is already there when the view
// loads.
Ref<KBForwardingViewController> chooser() {
    auto vc = alloc<KBForwardingViewController>();
    vc->init();
    vc->setMessage(textMessage());
    return vc;
}

Ref<KBChatConversationViewController> composer() {
    auto vc = alloc<KBChatConversationViewController>();
    vc->init();
    vc->type = 4;
    // Rooms and titles are matched by position: the room with Eve goes with 小E, the one with
    // 10000006 with Frank. Keep both lists the same length.
    vc->chatRoomArry = {std::string(kDave) + kEve, std::string(kDave) + "10000006"};
    vc->titleArry = {"小E", "Frank"};
    return vc;
}

void BM_ChooserFirstFrame10000Conversations(benchmark::State& state) {
    std::string why;
    if (!ensureEnvironment(&why)) {
        state.SkipWithError(why.c_str());
        return;
    }
    std::vector<double> ms;
    for (auto _ : state) {
        state.PauseTiming();
        Screen s = showRoot();
        state.ResumeTiming();
        const auto start = Clock::now();
        auto vc = chooser();
        s.nav->pushViewController(vc, false);
        // The result is only kept here and judged after the sample is taken, so the check adds
        // nothing to the measured time.
        const bool appeared = shown(vc);
        drawFrame(s.window);
        ms.push_back(msSince(start));
        state.PauseTiming();
        state.counters["recent"] = double(vc->zvArry().size());
        // Worked out before the screen is closed. A chooser that never appeared or listed another
        // number of chats would give a time for the wrong work, so the run is then marked as
        // failed.
        const bool listedAll =
            appeared && vc->zvArry().size() == KBForwardingViewController::kRecentMax;
        closeScreen(s);
        // The timer is started again before the check, so that the next pass finds it running when
        // it pauses it.
        state.ResumeTiming();
        if (!listedAll) {
            state.SkipWithError("the chooser did not list 20 recent chats");
            // SkipWithError only marks the run; the loop has to be left by hand.
            break;
        }
    }
    report(state, ms);
    state.counters["conversations"] = double(KBChatManager::sharedManager()->allItems().size());
}

// Seeds the cache with 5,000 friends for Dave; the picker's list request
// then brings Dave's seeded friends to merge in.
void cacheFriends() {
    auto cached = alloc<ZVFriendListArarryModel>();
    cached->s = "1";
    cached->t = "1";
    cached->dataAr = friends(kFriends);
    // Display names are filled in before saving, so the cached entries already carry them when the
    // picker reads them.
    for (const auto& f : cached->dataAr) f->giveDisplayName();
    cached->saveData();
}

// Returns right after the push, before anything is listed. Callers have to wait for the rows
// before they draw or search.
Ref<ZVChatFriendSearchVc> openPicker(Screen& s) {
    auto vc = alloc<ZVChatFriendSearchVc>();
    vc->init();
    vc->myType = 0;
    s.nav->pushViewController(vc, false);
    return vc;
}

void BM_NameCardPickerOpen5000Friends(benchmark::State& state) {
    std::string why;
    if (!ensureEnvironment(&why)) {
        state.SkipWithError(why.c_str());
        return;
    }
    std::vector<double> ms;
    for (auto _ : state) {
        state.PauseTiming();
        // Written anew before each opening and outside the timing, so each one starts from the
        // same 5,000 friends whatever the last one left in the cache.
        cacheFriends();
        Screen s = showRoot();
        state.ResumeTiming();
        const auto start = Clock::now();
        auto vc = openPicker(s);
        // At least 5,000 and not exactly, because friends merged in from the host can make the
        // list longer than the cache.
        if (!platform::testing::waitFor([&] { return vc->dataAr().size() >= kFriends; }, 20)) {
            state.SkipWithError("the picker did not list the cached friends");
            break;
        }
        drawFrame(s.window);
        ms.push_back(msSince(start));
        state.PauseTiming();
        closeScreen(s);
        state.ResumeTiming();
    }
    report(state, ms);
}

void BM_NameCardPickerSearchKeystroke(benchmark::State& state) {
    std::string why;
    if (!ensureEnvironment(&why)) {
        state.SkipWithError(why.c_str());
        return;
    }
    cacheFriends();
    Screen s = showRoot();
    auto vc = openPicker(s);
    if (!platform::testing::waitFor([&] { return vc->dataAr().size() >= kFriends; }, 20)) {
        state.SkipWithError("the picker did not list the cached friends");
        return;
    }
    drawFrame(s.window);
    // Types "zhang" letter by letter, deletes it again and starts another word, so the result list
    // both narrows and widens. No two neighbours are equal, not even the last and the first, so
    // each step changes the query. The 120 iterations make ten full rounds of these 12 entries.
    const std::vector<std::string> typing = {"z",   "zh", "zha", "zhan", "zhang", "zhan",
                                             "zha", "zh", "z",   "w",    "wa",    "wan"};
    vc->shearchAtion("z");  // the names' pinyin is prepared once
    std::vector<double> ms;
    size_t i = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        vc->shearchAtion(typing[i++ % typing.size()]);
        drawFrame(s.window);
        ms.push_back(msSince(start));
    }
    report(state, ms);
    closeScreen(s);
}

void BM_NameCardPickerScrollFrame(benchmark::State& state) {
    std::string why;
    if (!ensureEnvironment(&why)) {
        state.SkipWithError(why.c_str());
        return;
    }
    cacheFriends();
    Screen s = showRoot();
    auto vc = openPicker(s);
    if (!platform::testing::waitFor([&] { return vc->dataAr().size() >= kFriends; }, 20)) {
        state.SkipWithError("the picker did not list the cached friends");
        return;
    }
    // The first full draw is done here, so the timed steps measure only a change to a picker
    // already on screen.
    drawFrame(s.window);
    auto table = vc->myTableView();
    CGFloat y = 0;
    std::vector<double> ms;
    for (auto _ : state) {
        const auto start = Clock::now();
        y += 40;
        // Goes back to the top once the next offset would pass the end. Without a wrap, 600 frames
        // of 40 points cover 24,000 points. The limit is read on each frame and not stored.
        if (y > table->maximumContentOffset().y) y = 0;
        table->setContentOffset(CGPointMake(0, y), false);
        drawFrame(s.window);
        ms.push_back(msSince(start));
    }
    report(state, ms);
    closeScreen(s);
}

void BM_ComposerKeystrokeIn2000Characters(benchmark::State& state) {
    std::string why;
    if (!ensureEnvironment(&why)) {
        state.SkipWithError(why.c_str());
        return;
    }
    Screen s = showRoot();
    auto vc = composer();
    s.nav->pushViewController(vc, false);
    if (!shown(vc)) {
        state.SkipWithError("the composer did not appear");
        return;
    }
    drawFrame(s.window);
    auto input = vc->chatBar()->textView();
    std::string base;
    for (int i = 0; i < 200; ++i) base += "周末去爬山吧 ok";  // 10 characters each
    input->setText(base);
    // The change is reported by hand after the text is set, so the bar is sized for the long text
    // before the first timed key.
    vc->textViewDidChange(*input);
    vc->chatBarShowingViewDidChanged(4);
    (void)platform::testing::waitFor([] { return false; }, 0.5);
    // The condition of the wait above is never true, so it just turns the main loop for its full
    // time. This draw then takes in whatever changed meanwhile, ahead of the timing.
    drawFrame(s.window);
    std::vector<double> ms;
    int typed = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        // Alternates one Latin and one Chinese character, beginning with "a", so both kinds of
        // text are measured.
        input->insertText(typed++ % 2 ? "好" : "a");
        vc->textViewDidChange(*input);
        drawFrame(s.window);
        ms.push_back(msSince(start));
        // After every 50 keys the text goes back to its starting length with the timer paused, so
        // it never grows by more than 50 characters and late samples stay comparable with early
        // ones. The sample for this key has already been taken.
        if (typed % 50 == 0) {
            state.PauseTiming();
            input->setText(base);
            vc->textViewDidChange(*input);
            state.ResumeTiming();
        }
    }
    report(state, ms);
    // Read while the screen is still open, as closeScreen() takes it down.
    state.counters["bar_height"] = vc->barHeight();
    closeScreen(s);
}

// Eve sends `text` into her room with Dave through the host's control.
bool eveSends(const std::string& text) {
    // Each message has its own client, and the call returns with the host's reply. Success only
    // means that the host took the message; whether it reached the app is for listed() to find
    // out.
    devhost::testing::TestClient client(server->port());
    devhost::Json body{
        {"sender", kEve}, {"msg", text}, {"private", devhost::Json::array({kDave, kEve})}};
    auto reply =
        client.send("POST", "/__dev/message", body.dump(), {{"Content-Type", "application/json"}});
    return reply.ok && reply.status == 200;
}

// True once the newest message of Eve's room is `text`. It first asks the manager for the
// conversation by id; if that has no match, it walks the list and lets the first entry for the
// room decide. Only the latest message can be found, so a burst must wait for each one before
// sending the next.
bool listed(const std::string& text) {
    auto c = KBChatManager::sharedManager()->conversationModelForConversationId(std::string(kDave) +
                                                                                kEve);
    if (c && c->msg == text) return true;
    for (const auto& item : KBChatManager::sharedManager()->allItems()) {
        auto conversation = std::dynamic_pointer_cast<KBMSGConversation>(item);
        if (conversation && conversation->chatroom == std::string(kDave) + kEve)
            return conversation->msg == text;
    }
    return false;
}

// Shared by both burst benchmarks: opens `screen` over the chats tab, then sends the messages one
// by one, each listed and drawn before the next goes out. It closes the screen itself, also when a
// message fails on the way.
void burst(benchmark::State& state, const Ref<UIViewController>& screen) {
    std::string why;
    if (!ensureEnvironment(&why)) {
        state.SkipWithError(why.c_str());
        return;
    }
    Screen s = showRoot(true);
    s.nav->pushViewController(screen, false);
    if (!shown(screen)) {
        state.SkipWithError("the screen did not appear");
        return;
    }
    drawFrame(s.window);
    std::vector<double> frames, arrivals;
    // Static, so that numbering goes on from one burst to the next: the first sends 1 to 300, the
    // second 301 to 600. A repeated text could match a message already listed and end the wait at
    // once.
    static int sent = 0;
    for (auto _ : state) {
        for (int i = 0; i < kBurst; ++i) {
            const std::string text = "一阵消息 " + std::to_string(++sent);
            if (!eveSends(text)) {
                state.SkipWithError("the host refused a message");
                closeScreen(s);
                return;
            }
            // Started when the host has answered, so the cost of sending isn't counted. The wait
            // that follows, with the push socket's delivery, falls into the arrival time only.
            const auto answered = Clock::now();
            if (!platform::testing::waitFor([&] { return listed(text); }, 10)) {
                state.SkipWithError("a pushed message was not listed");
                closeScreen(s);
                return;
            }
            const auto start = Clock::now();
            drawFrame(s.window);
            frames.push_back(msSince(start));
            // Ends after the same draw as the frame sample but began earlier, so an arrival is
            // never shorter than its frame.
            arrivals.push_back(msSince(answered));
        }
    }
    report(state, frames, "frame_");
    report(state, arrivals, "arrival_");
    state.counters["frames"] = double(frames.size());
    closeScreen(s);
}

void BM_Burst300PushesWhileChooserOpen(benchmark::State& state) {
    burst(state, chooser());
}

void BM_Burst300PushesWhileComposerOpen(benchmark::State& state) {
    burst(state, composer());
}

}  // namespace

BENCHMARK(BM_ChooserFirstFrame10000Conversations)->Unit(benchmark::kMillisecond)->Iterations(30);
// With 15 samples the 95th percentile is the slowest opening, the same value as the maximum.
BENCHMARK(BM_NameCardPickerOpen5000Friends)->Unit(benchmark::kMillisecond)->Iterations(15);
BENCHMARK(BM_NameCardPickerSearchKeystroke)->Unit(benchmark::kMillisecond)->Iterations(120);
BENCHMARK(BM_NameCardPickerScrollFrame)->Unit(benchmark::kMillisecond)->Iterations(600);
BENCHMARK(BM_ComposerKeystrokeIn2000Characters)->Unit(benchmark::kMillisecond)->Iterations(200);
// One iteration is already a whole burst and gives 300 samples. The library's own time covers the
// entire burst, sending included, so the figures to read are the "frame_" and "arrival_" counters.
BENCHMARK(BM_Burst300PushesWhileChooserOpen)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Burst300PushesWhileComposerOpen)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The client side goes down before the host: the socket is closed, the loop runs until that is
    // dealt with, and the harness is dropped while the server still answers.
    KBMessage::shared()->webSocketClose();
    platform::testing::runUntilIdle();
    harness.reset();
    // Null when no benchmark got as far as starting the host, for instance when a filter matched
    // none.
    if (server) server->stop();
    return 0;
}
