/*
 * Runs the chats tab against a development host started inside the test. SetUp starts the host and
 * points the client at its port, signIn opens a session in the host's state and gives the token to
 * the client, and showTab puts the tab in a window. The other helpers then read the table, or ask
 * the host for its request log and unread counts. Client state lives in shared singletons, so the
 * destructor and relaunch take the screens down, close the socket and let pending work run, in
 * that order.
 */
#include "tests/PhoneClient/Modules/Chat/C/ChatsTabFixture.h"

#include "Core/Runtime.h"
#include "Foundation/NSNotificationCenter.h"
#include "PhoneClient/Modules/Chat/M/Contacts/ZVFriendListModel.h"
#include "PhoneClient/Modules/Chat/M/Contacts/ZVGroupListModel.h"
#include "PhoneClient/Modules/Chat/M/Conversations/KBChatManager.h"
#include "PhoneClient/Modules/Chat/M/Engine/KBChatEngine.h"
#include "PhoneClient/Modules/Chat/M/Store/BGStore.h"
#include "Render/RenderHooks.h"
#include "Testing/Golden/GoldenImage.h"
#include "UIKit/Image/UIImageCatalogue.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UILabel.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UITabBarItem.h"
#include "UIKit/UIScreen.h"
#include "Vessa/Networking/Config/AppConfig.h"
#include "app/Base/ZVNavigationStyle.h"
#include "Vessa/Networking/Session/KBAccountGetModel.h"
#include "Vessa/Networking/Session/KBLoginModel.h"
#include "Vessa/Networking/Session/RXLogonSingleton.h"
#include "Vessa/Networking/Transport/RXTransportSettings.h"
#include "devhost/TestClient.h"

namespace chatstab {

using devhost::Json;

// One account with four friends and a group, each with at least one message, which makes five
// conversations. Messages are listed oldest first and a smaller age_ms is newer, so by latest
// message the order is Grace, Eve, Frank, the group, Heidi. Eve and Frank have two private
// messages each, of which the later one counts. The bodies differ in msg_type so that previews of
// several kinds are covered.
Json seed() {
    return Json::parse(R"({
    "version": 1,
    "settings": {"random_header": "a0123456789", "strict": false},
    "users": [
      {"user_id": "10000004", "zv_id": "M000000004", "password": "test-only-4", "user_name": "Dave"},
      {"user_id": "10000005", "zv_id": "M000000005", "password": "test-only-5", "user_name": "Eve"},
      {"user_id": "10000006", "zv_id": "M000000006", "password": "test-only-6", "user_name": "Frank"},
      {"user_id": "10000007", "zv_id": "M000000007", "password": "test-only-7", "user_name": "Grace"},
      {"user_id": "10000008", "zv_id": "M000000008", "password": "test-only-8", "user_name": "Heidi"}
    ],
    "friends": [{"a": "10000004", "b": "10000005", "a_alias": "小E", "a_top": "1"},
                {"a": "10000004", "b": "10000006"},
                {"a": "10000004", "b": "10000007"},
                {"a": "10000004", "b": "10000008", "a_mute": "1"}],
    "groups": [{"group_id": "2000000002", "group_no": "600002", "group_name": "周末徒步",
                "members": [{"user_id": "10000004", "role": "1"},
                            {"user_id": "10000005", "role": "3"},
                            {"user_id": "10000006", "role": "3"}]}],
    "messages": [
      {"private": ["10000004", "10000008"], "sender": "10000008", "msg_type": "audio",
       "body": {"src": "voice-1", "time": "3"}, "age_ms": 4000000},
      {"private": ["10000004", "10000006"], "sender": "10000006", "msg_type": "img",
       "body": {"src": "img-1", "width": 640, "height": 480}, "age_ms": 3500000},
      {"chatroom": "2000000002", "sender": "10000005", "msg_type": "friendCard",
       "body": {"user_name": "Grace", "zv_id": "M000000007", "user_id": "10000007"},
       "age_ms": 3000000},
      {"private": ["10000004", "10000005"], "sender": "10000005", "msg": "在吗", "age_ms": 2500000},
      {"chatroom": "2000000002", "sender": "10000006", "msg_type": "red",
       "body": {"id": "r-1", "remark": "周末快乐"}, "age_ms": 2000000},
      {"private": ["10000004", "10000006"], "sender": "10000006", "msg_type": "video",
       "body": {"src": "video-1", "time": "00:03", "width": 640, "height": 360, "size": "1024"},
       "age_ms": 1500000},
      {"private": ["10000004", "10000005"], "sender": "10000005", "msg": "晚上吃饭？", "age_ms": 1000000},
      {"private": ["10000004", "10000007"], "sender": "10000004", "msg": "路上注意安全", "age_ms": 100000}
    ]
  })");
}

// Set up before SetUp starts the engine, so that the client finds both variables. The random value
// equals random_header in seed() and the header hostUnread sends; keep the three alike.
ChatsTabTest::ChatsTabTest() {
    platform::render::install();
    const std::string resources = chatscreens::makeBundle(harness_.home());
    resourcesEnv_.emplace("PHONECLIENT_RESOURCES", resources);
    randomEnv_.emplace(RXTransportSettings::kRandomEnv, "a0123456789");
}

ChatsTabTest::~ChatsTabTest() {
    // Every picture the screens asked for exists.
    EXPECT_EQ(platform::testing::imageNamedMisses(), std::vector<std::string>{});
    // Screens go first, then the socket, then a run of the pending work while the host is still
    // up; the host stops last. It may be null when SetUp failed to start it.
    tab_.reset();
    tabs_.reset();
    window_.reset();
    KBMessage::shared()->webSocketClose();
    platform::testing::runUntilIdle();
    if (server_) server_->stop();
}

void ChatsTabTest::SetUp() {
    devhost::ServerOptions options;
    options.seed = hostSeed();
    options.controls = true;
    std::string error;
    server_ = devhost::Server::start(options, &error);
    ASSERT_TRUE(server_) << error;
    // The port is known only once the host runs, and the engine starts after this, so the order of
    // these steps matters.
    hostEnv_.emplace(AppConfig::kHostEnvironmentKey, apiHost());
    KBChatEngine::start();
}

std::string ChatsTabTest::apiHost() const {
    return "http://127.0.0.1:" + std::to_string(server_->port());
}

// Makes the session directly in the host's state, without a login request. token_ is kept because
// hostUnread sends it too. With profile false the account has a token but no profile yet, and a
// test can call profileArrives later.
void ChatsTabTest::signIn(bool profile) {
    server_->withState(
        [&](devhost::State& st) { token_ = st.createSession(kDave, std::nullopt).token; });
    auto login = alloc<KBLoginModel>();
    login->token = token_;
    RXLogonSingleton::shared()->updataByModel(login);
    if (profile) profileArrives();
}

void ChatsTabTest::profileArrives() {
    auto me = alloc<KBAccountGetModel>();
    me->user_id = kDave;
    me->zv_id = kDaveAccount;
    me->user_name = "Dave";
    me->saveData();
    auto session = RXLogonSingleton::shared();
    session->setUserModel(me);
    // Read before setZv_id below, which would make it false every time. The notification therefore
    // goes out only when the account id was missing, not on a repeated call.
    const bool wasEmpty = !session->zv_id() || session->zv_id()->empty();
    session->setZv_id(me->zv_id);
    if (wasEmpty)
        NSNotificationCenter::defaultCenter()->postNotificationName(kChangeLoginList, nullptr);
}

// Fetches friends and groups and waits for both, in whichever order they answer. The success flag
// is ignored, so a fetch that failed also counts as done.
void ChatsTabTest::syncContacts() {
    int done = 0;
    ZVFriendListArarryModel::onlyGetFriendListData([&](bool) { ++done; });
    ZVGroupListArarryModel::onlyGetGroupData([&](bool) { ++done; });
    ASSERT_TRUE(waitUntil([&] { return done == 2; }));
}

// Needs signIn first if rows are expected. With expectedRows it waits until that many cells can be
// read; without it, it returns after one settle and rows may still be on their way.
void ChatsTabTest::showTab(std::optional<size_t> expectedRows) {
    window_ = alloc<UIWindow>();
    window_->initWithFrame(UIScreen::mainScreen()->bounds());
    tabs_ = alloc<UITabBarController>();
    tabs_->init();
    tab_ = alloc<ZVChatRootVc>();
    tab_->init();
    auto nav = alloc<UINavigationController>();
    nav->initWithRootViewController(tab_);
    zv::styleNavigationBar(nav);
    tabs_->setViewControllers({nav});
    window_->setRootViewController(tabs_);
    window_->makeKeyAndVisible();
    settle();
    ASSERT_TRUE(tab_->isViewLoaded());
    if (expectedRows) {
        ASSERT_TRUE(waitUntil([&] { return rows().size() == *expectedRows; }))
            << "rows: " << rows().size();
    }
}

// Restarts the client alone: the host, its data and the environment stay. No window is built
// again, so call showTab afterwards to see the tab.
void ChatsTabTest::relaunch() {
    tab_.reset();
    tabs_.reset();
    window_.reset();
    KBMessage::shared()->webSocketClose();
    platform::testing::runUntilIdle();
    // As a new process would: nothing of the old one's memory stays.
    platform::Runtime::current().clear();
    KBChatEngine::start();
    // Comes after the clear, so it works on a session object that holds nothing from before.
    RXLogonSingleton::shared()->checkOldData();
}

std::vector<Ref<ZVChatRootCell>> ChatsTabTest::rows() const {
    std::vector<Ref<ZVChatRootCell>> out;
    if (!tab_ || !tab_->chatView()) return out;
    auto table = tab_->chatView();
    // Laid out first, so that the cells for the current data exist when they are asked for.
    table->layoutIfNeeded();
    const int64_t n = table->numberOfRowsInSection(0);
    for (int64_t i = 0; i < n; ++i) {
        auto cell = std::dynamic_pointer_cast<ZVChatRootCell>(
            table->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(i, 0)));
        // A missing cell or one of another class is left out, so the result can be shorter than
        // rowCount().
        if (cell) out.push_back(cell);
    }
    return out;
}

// Asks the table for its count without touching cells; zero while no tab is shown.
int64_t ChatsTabTest::rowCount() const {
    return tab_ && tab_->chatView() ? tab_->chatView()->numberOfRowsInSection(0) : 0;
}

// The first match from the top, or null when no row has that title.
Ref<ZVChatRootCell> ChatsTabTest::rowTitled(const std::string& title) const {
    for (const auto& cell : rows())
        if (cell->nameLabel()->text() == title) return cell;
    return nullptr;
}

std::vector<std::string> ChatsTabTest::titles() const {
    std::vector<std::string> out;
    for (const auto& cell : rows()) out.push_back(cell->nameLabel()->text());
    return out;
}

// No value means either that there is no badge or that the tab is not in a navigation controller.
std::optional<std::string> ChatsTabTest::tabBadge() const {
    return tab_ && tab_->navigationController()
               ? tab_->navigationController()->tabBarItem()->badgeValue()
               : std::nullopt;
}

// Moves the virtual clock, then lays the window out so that changes made meanwhile reach the
// views.
void ChatsTabTest::settle(double seconds) {
    platform::testing::advance(seconds);
    if (window_) window_->layoutIfNeeded();
}

bool ChatsTabTest::waitUntil(const std::function<bool()>& pred, double seconds) {
    return platform::testing::waitFor(pred, seconds);
}

std::vector<devhost::LogEntry> ChatsTabTest::requestLog(const std::string& path) const {
    std::vector<devhost::LogEntry> out;
    server_->withState([&](devhost::State& st) {
        for (const auto& e : st.requests) {
            // Compares the path alone: the query is cut at the question mark, and a target without
            // one is compared whole. Entries are copied, so the result can be used after withState
            // returns.
            if (e.target.substr(0, e.target.find('?')) == path) out.push_back(e);
        }
    });
    return out;
}

void ChatsTabTest::sends(const std::string& sender, const std::string& room,
                         const std::string& text) {
    devhost::testing::TestClient client(server_->port());
    Json body{{"sender", sender}, {"msg", text}};
    // Tells the two kinds of room apart by length. A private room is two user ids of eight
    // characters joined, so 1000000410000005 becomes 10000004 and 10000005; a group id such as
    // 2000000002 has ten and is sent as it is.
    if (room.size() > 10)
        body["private"] = Json::array({room.substr(0, 8), room.substr(8)});
    else
        body["chatroom"] = room;
    auto reply =
        client.send("POST", "/__dev/message", body.dump(), {{"Content-Type", "application/json"}});
    ASSERT_TRUE(reply.ok) << reply.error;
    ASSERT_EQ(reply.status, 200) << reply.body;
}

// Asks as the signed-in account, so signIn must have run. An empty string stands for any failure:
// no reply, a body of another shape, or no row for the room.
std::string ChatsTabTest::hostUnread(const std::string& room) const {
    devhost::testing::TestClient client(server_->port());
    auto reply =
        client.send("POST", "/api/srvc/v2/unreadListGet", Json{{"d", Json::object()}}.dump(),
                    {{"Content-Type", "application/json"},
                     {"random", "a0123456789"},
                     {"pAuthorization", token_}});
    if (!reply.ok) return "";
    // With exceptions off, a body that is not JSON gives a discarded value, which the object test
    // below turns away.
    auto body = Json::parse(reply.body, nullptr, false);
    if (!body.is_object() || !body.contains("d") || !body["d"].is_array()) return "";
    for (const auto& row : body["d"]) {
        if (row.value("chatroom", "") == room) {
            const auto& unread = row["unread"];
            // The count may come as text or as a number; both give the same string, so "2" and 2
            // compare alike.
            return unread.is_string() ? unread.get<std::string>() : unread.dump();
        }
    }
    return "";
}

// Needs the window from showTab. The layout pass makes the picture show the current state.
void ChatsTabTest::screenshot(const std::string& file) {
    ASSERT_TRUE(window_);
    window_->layoutIfNeeded();
    EXPECT_TRUE(window_->snapshotPNG(platform::testing::testOutputPath(file))) << file;
}

}  // namespace chatstab
