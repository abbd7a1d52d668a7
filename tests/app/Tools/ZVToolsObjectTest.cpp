/*
 * Checks the static helpers of ZVToolsObject: number and trim rules, JSON parsing, host forms, the
 * network watch, the search for the topmost screen, and photo permission. Where a helper depends
 * on the outside, the test installs a source closure or sets the simulated network, then calls the
 * helper and compares the answer. Network statuses are checked after runUntilIdle has let them
 * arrive.
 */
#include <gtest/gtest.h>

#include "SystemConfiguration/NetworkMonitor.h"
#include "Testing/Harness.h"
#include "app/Tools/ZVScreenTree.h"
#include "app/Tools/ZVToolsObject.h"

namespace {

class ZVToolsObjectTest : public ::testing::Test {
  protected:
    platform::testing::Harness harness_;
};

TEST_F(ZVToolsObjectTest, NumberChecks) {
    struct Case {
        const char* text;
        bool account, group;
    };
    // An account number is M or m plus nine more characters, ten in all. The count is in
    // characters, not bytes, and the nine need not all be digits, as the row with 中 shows. A group
    // number needs just four characters or more.
    const Case cases[] = {
        {"M123456789", true, true},  {"m123456789", true, true},   {"M12345678", false, true},
        {"A123456789", false, true}, {"M1234567890", false, true}, {"123", false, false},
        {"1234", false, true},       {"", false, false},           {"M中23456789", true, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ZVToolsObject::judgmentZVIds(c.text), c.account) << c.text;
        EXPECT_EQ(ZVToolsObject::judgmentGroupIds(c.text), c.group) << c.text;
    }
    // Trimming takes spaces, tabs and line ends from both ends and leaves the inner space. A
    // missing text stays missing instead of becoming empty.
    EXPECT_EQ(ZVToolsObject::stringByTrimmingCharactersInSet(std::string(" \t a b\r\n")), "a b");
    EXPECT_EQ(ZVToolsObject::stringByTrimmingCharactersInSet(std::nullopt), std::nullopt);
}

TEST_F(ZVToolsObjectTest, JsonTextToDictionaryAndTheConsoleLineOnFailure) {
    ::testing::internal::CaptureStderr();
    auto dict = ZVToolsObject::dictionaryWithJsonString(std::string(R"({"a":1,"b":{"c":[1]}})"));
    // Missing text yields nullopt without a message, while the broken text below yields nullopt
    // and one line on stderr.
    auto missing = ZVToolsObject::dictionaryWithJsonString(std::nullopt);
    std::string quiet = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(dict);
    EXPECT_EQ((*dict)["a"], 1);
    (*dict)["b"]["c"].push_back(2);  // containers are mutable
    EXPECT_EQ((*dict)["b"]["c"].size(), 2u);
    EXPECT_EQ(missing, std::nullopt);
    EXPECT_EQ(quiet, "");

    ::testing::internal::CaptureStderr();
    auto broken = ZVToolsObject::dictionaryWithJsonString(std::string(R"({"token":"s3cr3t")"));
    std::string console = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(broken, std::nullopt);
    EXPECT_NE(console.find("json解析失败：Error Domain=NSCocoaErrorDomain Code=3840"),
              std::string::npos)
        << console;
    EXPECT_EQ(std::count(console.begin(), console.end(), '\n'), 1);
    // The text itself never reaches the console.
    EXPECT_EQ(console.find("s3cr3t"), std::string::npos);
}

TEST_F(ZVToolsObjectTest, HostForms) {
    struct Case {
        const char* host;
        const char* typeUrl;
        const char* typeComUrl;
    };
    const Case cases[] = {
        {"http://name", "name", "http://name"},
        {"http://a.b.c", "a.b.c", "b.c"},
        {"http://a.b.c:8080", "a.b.c:8080", "b.c:8080"},
        {"https://api.example.com/v1", "api.example.com/v1", "example.com/v1"},
        {"https://127.0.0.1:8443", "127.0.0.1:8443", "0.1:8443"},
        {"http://localhost:8080", "localhost:8080", "http://localhost:8080"},
        {"", "", ""},
    };
    // Default: no source installed, an empty host.
    EXPECT_EQ(ZVToolsObject::apiHost(), "");
    for (const auto& c : cases) {
        ZVToolsObject::setAPIHostSource([&] { return std::string(c.host); });
        EXPECT_EQ(ZVToolsObject::getTypeUrl(), c.typeUrl) << c.host;
        EXPECT_EQ(ZVToolsObject::getTypeComUrl(), c.typeComUrl) << c.host;
    }
}

TEST_F(ZVToolsObjectTest, NetworkWatchDeliversStatusesToTheLatestClosure) {
    using platform::NetworkStatus;
    // The status is set before the watch starts, so the first value delivered is the current
    // state, 2 for WiFi. No network is 0 and mobile data is 1.
    platform::testing::Network::set(NetworkStatus::ReachableViaWiFi);
    std::vector<int64_t> first, second;
    ZVToolsObject::netWorkState([&](int64_t s) { first.push_back(s); });
    platform::testing::runUntilIdle();
    EXPECT_EQ(first, std::vector<int64_t>{2});

    platform::testing::Network::set(NetworkStatus::NotReachable);
    platform::testing::runUntilIdle();
    platform::testing::Network::set(NetworkStatus::ReachableViaWWAN);
    platform::testing::runUntilIdle();
    EXPECT_EQ(first, (std::vector<int64_t>{2, 0, 1}));

    // A later call restarts the watch and replaces the receiver.
    ZVToolsObject::netWorkState([&](int64_t s) { second.push_back(s); });
    platform::testing::runUntilIdle();
    platform::testing::Network::set(NetworkStatus::ReachableViaWiFi);
    platform::testing::runUntilIdle();
    EXPECT_EQ(first, (std::vector<int64_t>{2, 0, 1}));
    // Calling back() on an empty vector is undefined, so the test stops here if nothing arrived.
    // Just the last value is fixed, not how many come.
    ASSERT_FALSE(second.empty());
    EXPECT_EQ(second.back(), 2);
}

// A screen whose answers are plain members, so a test can build a tree and change it between
// calls.
struct FakeScreen : ZVScreenNode {
    std::string name;
    bool tab = false, nav = false;
    std::shared_ptr<ZVScreenNode> selected, visible, presented;
    explicit FakeScreen(std::string n) : name(std::move(n)) {}
    bool isTabBarController() const override { return tab; }
    bool isNavigationController() const override { return nav; }
    std::shared_ptr<ZVScreenNode> selectedViewController() const override { return selected; }
    std::shared_ptr<ZVScreenNode> visibleViewController() const override { return visible; }
    std::shared_ptr<ZVScreenNode> presentedViewController() const override { return presented; }
};

// A null node, or one that is not a FakeScreen, casts to null and reads (none), so a failed search
// shows as text and not as a crash.
std::string nameOf(const std::shared_ptr<ZVScreenNode>& node) {
    auto fake = std::dynamic_pointer_cast<FakeScreen>(node);
    return fake ? fake->name : "(none)";
}

TEST_F(ZVToolsObjectTest, TopMostScreenWalksTabsNavigationAndPresentations) {
    EXPECT_EQ(ZVToolsObject::getCurrentVC(), nullptr);  // no key window yet

    auto tabs = std::make_shared<FakeScreen>("tabs");
    auto nav = std::make_shared<FakeScreen>("nav");
    auto chats = std::make_shared<FakeScreen>("chats");
    auto modal = std::make_shared<FakeScreen>("modal");
    auto modalNav = std::make_shared<FakeScreen>("modalNav");
    auto sheet = std::make_shared<FakeScreen>("sheet");
    tabs->tab = true;
    tabs->selected = nav;
    nav->nav = true;
    nav->visible = chats;
    std::shared_ptr<ZVScreenNode> root = tabs;
    // The closure captures root by reference, so assigning nullptr to root below is seen without
    // installing a new source.
    ZVToolsObject::setKeyWindowRootSource([&] { return root; });

    // The walk goes from tabs to its selected nav and on to the visible chats, which presents
    // nothing yet.
    EXPECT_EQ(nameOf(ZVToolsObject::getCurrentVC()), "chats");
    chats->presented = modal;
    EXPECT_EQ(nameOf(ZVToolsObject::getCurrentVC()), "modal");
    // A presented navigation stack is walked again, down to its own modal.
    chats->presented = modalNav;
    modalNav->nav = true;
    modalNav->visible = sheet;
    EXPECT_EQ(nameOf(ZVToolsObject::getCurrentVC()), "sheet");
    root = nullptr;
    EXPECT_EQ(ZVToolsObject::getCurrentVC(), nullptr);
}

TEST_F(ZVToolsObjectTest, PhotoAlbumPermission) {
    EXPECT_TRUE(ZVToolsObject::isOpenPhotoAlbum());  // not determined by default
    struct Case {
        ZVPhotoAuthorizationStatus status;
        bool open;
    };
    // Not yet determined counts as open, the same as authorized; restricted and denied do not.
    const Case cases[] = {{ZVPhotoAuthorizationStatus::NotDetermined, true},
                          {ZVPhotoAuthorizationStatus::Restricted, false},
                          {ZVPhotoAuthorizationStatus::Denied, false},
                          {ZVPhotoAuthorizationStatus::Authorized, true}};
    for (const auto& c : cases) {
        ZVToolsObject::setPhotoAuthorizationStatusSource([&] { return c.status; });
        EXPECT_EQ(ZVToolsObject::isOpenPhotoAlbum(), c.open) << static_cast<int>(c.status);
    }
}

}  // namespace
