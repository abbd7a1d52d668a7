// The API-host switch: only a URL the configuration would use is taken;
// an accepted one drops the token at once, is stored as the cached host,
// and 1.5 s later the socket and the database are closed and the process
// asked to end. The exit is the test's own hook.
#include <filesystem>
#include <fstream>

#include "Automation/Typing.h"
#include "PhoneClient/Modules/Chat/M/Store/BGStore.h"
#include "UIKit/UITabBar.h"
#include "Vessa/Cache/JTCache.h"
#include "Vessa/Cache/JTCacheKeys.h"
#include "Vessa/Networking/Config/AppConfig.h"
#include "Vessa/Networking/Session/KBAccountGetModel.h"
#include "Vessa/Networking/Session/RXLogonSingleton.h"
#include "app/BackDoor/MJBackDoorExit.h"
#include "app/BackDoor/MJBackDoorVc.h"
#include "tests/app/Password/PasswordFixture.h"

namespace pwdtest {
namespace {

constexpr const char* kOtherPreset = "http://127.0.0.1:1";

std::optional<std::string> storedHost() {
    const JsonValue v = JTCache::sharedCache()->objectForKey(JTCacheKeys::kConfigAppHost).json();
    if (!v.is_string()) return std::nullopt;
    return v.get<std::string>();
}

class BackDoorTest : public PasswordTest {
  protected:
    void SetUp() override {
        std::ofstream(resources() + "/backdoor.plist")
            << R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>presetHosts</key><array>
<string>)"
            << "%HOST%"
            << R"(</string><string>)" << kOtherPreset << "</string></array></dict></plist>";
        PasswordTest::SetUp();
        // The first preset is the host the client runs against.
        std::string text;
        {
            std::ifstream in(resources() + "/backdoor.plist");
            text.assign(std::istreambuf_iterator<char>(in), {});
        }
        text.replace(text.find("%HOST%"), 6, apiHost());
        std::ofstream(resources() + "/backdoor.plist") << text;

        backdoor::setExitHook([this](int status) {
            exits.push_back(status);
            // The database's log is folded in and removed when its last
            // connection closes.
            walAtExit = std::filesystem::exists(chat::store::BGStore::defaultPath() + "-wal");
        });
        signIn(shelltest::kAlice, shelltest::kAlicePassword);
    }

    Ref<MJBackDoorVc> open() {
        auto screen = alloc<MJBackDoorVc>();
        screen->init();
        nav()->pushViewController(screen, false);
        settle();
        return screen;
    }

    void typeHost(const Ref<MJBackDoorVc>& screen, const std::string& host) {
        tap(screen->tx());
        ASSERT_TRUE(screen->tx()->isFirstResponder());
        if (!host.empty()) {
            ASSERT_TRUE(automation::typeText(host));
        }
        settle(0.2);
        tap(screen->doneButton());
    }

    std::vector<int> exits;
    bool walAtExit = true;
};

TEST_F(BackDoorTest, RefusedHostsChangeNothing) {
    const std::vector<std::string> refused = {
        "",
        "127.0.0.1:8086",
        "ftp://example.com",
        "http://",
        "http://exa mple.com",
        "http://user@example.com",
        "javascript:alert(1)",
        "http://example.com/?q=1",
    };
    auto screen = open();
    for (const auto& host : refused) {
        SCOPED_TRACE(host);
        tap(screen->tx());
        screen->tx()->setText("");
        typeHost(screen, host);
        EXPECT_TRUE(shows(MJBackDoorVc::kInvalidHost));
        EXPECT_EQ(closeBoxes(), 1);
    }
    settle(3);
    EXPECT_TRUE(exits.empty());
    EXPECT_EQ(storedHost(), std::nullopt);
    EXPECT_TRUE(RXLogonSingleton::shared()->hasLogin());
    EXPECT_EQ(requests("/api/srvc/v1/userLogout"), 0u);
}

TEST_F(BackDoorTest, TypedHostSignsOutStoresItAndEndsAfterTheDelayWithTheStoreClosed) {
    // A row written in this session: the database is open, its log beside
    // it, until the exit closes it.
    auto profile = alloc<KBAccountGetModel>();
    profile->zv_id = shelltest::kAlice;
    ASSERT_TRUE(chat::store::BGStore::shared()->save("probe", profile.get()));
    ASSERT_TRUE(std::filesystem::exists(chat::store::BGStore::defaultPath() + "-wal"));
    auto screen = open();
    EXPECT_EQ(screen->title(), MJBackDoorVc::kTitle);
    EXPECT_TRUE(tabBar()->tabBar()->isHidden());
    typeHost(screen, "https://api.example.com:8443");
    // The token goes at once, before the reply and before the exit.
    EXPECT_FALSE(RXLogonSingleton::shared()->hasLogin());
    EXPECT_FALSE(JTCache::sharedCache()->containsObjectForKey(JTCacheKeys::kToken));
    EXPECT_EQ(storedHost(), std::optional<std::string>("https://api.example.com:8443"));
    EXPECT_EQ(AppConfig::shared()->apiHost(), "https://api.example.com:8443");
    // The tap settled 0.5 s of the 1.5 s delay.
    platform::testing::advance(0.9);
    EXPECT_TRUE(exits.empty());
    platform::testing::advance(0.2);
    ASSERT_EQ(exits, std::vector<int>{0});
    EXPECT_FALSE(walAtExit);
    auto reopened = chat::store::BGStore::open(chat::store::BGStore::defaultPath());
    ASSERT_TRUE(reopened);
    EXPECT_EQ(reopened->query("probe", KBAccountGetModel::classInfo()).size(), 1u);
}

TEST_F(BackDoorTest, CurrentPresetIsRedAndTappingItStillSwitches) {
    auto screen = open();
    screenshot("backdoor_host_switch.png");
    EXPECT_EQ(screen->b1()->titleForState(UIControlState::Normal), apiHost());
    EXPECT_EQ(screen->b1()->titleColorForState(UIControlState::Normal), UIColor::redColor());
    EXPECT_NE(screen->b2()->titleColorForState(UIControlState::Normal), UIColor::redColor());
    EXPECT_EQ(screen->tx()->text(), "");
    tap(screen->b1());
    EXPECT_EQ(storedHost(), std::optional<std::string>(apiHost()));
    EXPECT_FALSE(RXLogonSingleton::shared()->hasLogin());
    settle(2);
    EXPECT_EQ(exits, std::vector<int>{0});
    EXPECT_EQ(requests("/api/srvc/v1/userLogout"), 1u);
}

TEST_F(BackDoorTest, AcceptedHostsAreStoredAsTyped) {
    const std::vector<std::string> accepted = {
        "http://127.0.0.1:9",
        "https://api.example.com",
        "http://[::1]:8080",
        "https://a.b.example.org/api",
    };
    for (const auto& host : accepted) {
        SCOPED_TRACE(host);
        auto screen = open();
        typeHost(screen, host);
        EXPECT_EQ(storedHost(), std::optional<std::string>(host));
        nav()->popViewControllerAnimated(false);
        settle(2);
    }
    EXPECT_EQ(exits.size(), accepted.size());
}

}  // namespace
}  // namespace pwdtest
