/*
 * Sets up the state the friends screens are tested in: a local host loaded with a seed, Dave's
 * cached account, and a navigation controller inside a tab bar. SetUp starts the host and fills
 * the cache, but leaves the window alone, so a test can change host state before showTab makes the
 * first screen. After that, until and drain move the clock on in small steps so that replies can
 * arrive, and as lets a test act on the host as another user. The window, the host and nav come
 * from the base fixture and are shared with its helpers.
 */
#include "tests/modules/friends/FriendsFixture.h"

#include "Vessa/Networking/Session/KBAccountGetModel.h"
#include "app/Base/ZVNavigationStyle.h"
#include "devhost/TestClient.h"
#include "modules/friends/Screens/ZVFriendsInstall.h"

namespace friendstest {

// The tests' counts come from here. Dave has six friends and blocks 10000009, so five are listed,
// and the three invitations make a badge of "3". A user, edge or invitation added here changes
// those numbers.
devhost::Json friendsSeed() {
    return devhost::Json::parse(R"({
    "version": 1,
    "settings": {"random_header": "a0123456789"},
    "users": [
      {"user_id": "10000004", "zv_id": "M000000004", "user_name": "Dave", "user_sex": "1"},
      {"user_id": "10000005", "zv_id": "M000000005", "user_name": "Eve", "user_sex": "2",
       "user_area": "上海/徐汇", "note": "hello there"},
      {"user_id": "10000006", "zv_id": "M000000006", "user_name": "阿强"},
      {"user_id": "10000007", "zv_id": "M000000007", "user_name": "欧阳娜娜"},
      {"user_id": "10000008", "zv_id": "M000000008", "user_name": "9号"},
      {"user_id": "10000009", "zv_id": "M000000009", "user_name": "Judy"},
      {"user_id": "10000010", "zv_id": "M000000010", "user_name": "李雷"},
      {"user_id": "10000011", "zv_id": "M000000011", "user_name": "张伟", "user_area": "湖北/武汉"},
      {"user_id": "10000012", "zv_id": "M000000012", "user_name": "王芳"},
      {"user_id": "10000013", "zv_id": "M000000013", "user_name": "周杰"},
      {"user_id": "10000014", "zv_id": "M000000014", "user_name": "赵敏",
       "privacy": {"is_manual_validate": "0"}},
      {"user_id": "10000015", "zv_id": "M000000015", "user_name": "孙悟空",
       "privacy": {"is_allow_find_by_id": "0"}}
    ],
    "friends": [
      {"a": "10000004", "b": "10000005", "a_alias": "小E"},
      {"a": "10000004", "b": "10000006"},
      {"a": "10000004", "b": "10000007"},
      {"a": "10000004", "b": "10000008"},
      {"a": "10000004", "b": "10000009"},
      {"a": "10000004", "b": "10000010", "a_alias": "雷哥"}
    ],
    "blocks": [{"owner": "10000004", "target": "10000009"}],
    "invitations": [
      {"from": "10000011", "to": "10000004", "state": "pending", "age_ms": 60000,
       "thread": [{"sender": "10000011", "msgs": ["你好，我是张伟"]}]},
      {"from": "10000012", "to": "10000004", "state": "pending", "age_ms": 90000, "msgs": ["我是王芳"]},
      {"from": "10000004", "to": "10000013", "state": "refused", "age_ms": 120000}
    ]
  })");
}

void FriendsTest::SetUp() {
    startHost(friendsSeed());
    ZVFriendsScreens::install();
    auto own = alloc<KBAccountGetModel>();
    // These three values repeat the seed's first user, so the app's signed-in account and the
    // host's Dave stay the same person.
    own->user_id = std::string(kDave);
    own->zv_id = std::string("M000000004");
    own->user_name = std::string("Dave");
    own->saveData();
}

void FriendsTest::TearDown() {
    // A test that never opened a window skips the wait.
    if (window) drain(1);
    MeTest::TearDown();
}

// May be called again within a test: root, tabs and nav are then replaced by the new ones. nav has
// to be set here because top() and the tests' pops go through it.
void FriendsTest::showTab(const platform::ScreenPreset& screen) {
    startWindow(screen);
    root = alloc<ZVFriendRootVc>();
    root->init();
    auto friendsNav = alloc<UINavigationController>();
    friendsNav->initWithRootViewController(root);
    zv::styleNavigationBar(friendsNav);
    tabs = alloc<UITabBarController>();
    tabs->init();
    tabs->setViewControllers({friendsNav});
    window->setRootViewController(tabs);
    nav = friendsNav;
    settle();
}

// The clock moves before each check, so even a condition that already holds costs one step of
// 0.05. The predicate can run many times and should only look, not act.
bool FriendsTest::until(const std::function<bool()>& pred) {
    return waitUntil([&] {
        settle(0.05);
        return pred();
    });
}

void FriendsTest::drain(double seconds) {
    // The predicate never holds, so the wait lasts the whole time given; its result means nothing
    // here and is dropped.
    waitUntil(
        [&] {
            settle(0.05);
            return false;
        },
        seconds);
}

devhost::Json FriendsTest::as(const std::string& userId, const std::string& path,
                              devhost::Json params) {
    devhost::testing::TestClient client(server_->port());
    auto r =
        client.send("POST", "/__dev/as",
                    devhost::Json{{"user_id", userId}, {"path", path}, {"body", params}}.dump(),
                    {{"Content-Type", "application/json"}});
    // Parsing without exceptions turns a malformed body into a non-object, which the next line
    // maps to a null Json, as it does a missing "reply".
    auto reply = devhost::Json::parse(r.body, nullptr, false);
    return reply.is_object() ? reply.value("reply", devhost::Json()) : devhost::Json();
}

}  // namespace friendstest
