// The launch of the application delegate: the first screen chosen from the
// cached token (without a request), the reachability posts, the throttle of
// the new-message prompt on the virtual clock, and file URLs.
#include <memory>
#include <string>
#include <vector>

#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSURL.h"
#include "PhoneClient/Modules/Chat/M/Socket/KBMessageFrames.h"
#include "SystemConfiguration/NetworkMonitor.h"
#include "Vessa/Cache/JTCache.h"
#include "Vessa/Cache/JTCacheKeys.h"
#include "Vessa/Networking/Config/AppAudio.h"
#include "Vessa/Networking/Config/AppConfig.h"
#include "app/Base/ZVAppHooks.h"
#include "devhost/State.h"
#include "tests/app/Shell/AppShellFixture.h"

namespace shelltest {
namespace {

// Records what the prompt played.
class RecordingAudio : public AppAudio {
  public:
    std::vector<std::string> played;
    void playSystemSound(const std::string&) override { played.push_back("sound"); }
    void vibrate() override { played.push_back("vibrate"); }
    bool setCategoryPlayback() override { return true; }
    float outputVolume() const override { return 1; }
    bool inputAvailable() const override { return false; }
};

class AppDelegateTest : public AppShellTest {};

TEST_F(AppDelegateTest, LaunchChoosesTheRootFromTheCachedTokenWithoutARequest) {
    struct Case {
        const char* name;
        std::optional<std::string> token;
        bool tabs;
    };
    // A token of a session the host knows: an unknown one would be refused
    // by the push socket the tab bar's chats tab opens, ending the session.
    std::string live;
    server_->withState(
        [&](devhost::State& st) { live = st.createSession("10000001", std::nullopt).token; });
    const Case cases[] = {{"no token", std::nullopt, false},
                          {"empty token", std::string(""), false},
                          {"token", live, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.token)
            JTCache::sharedCache()->setObject(*c.token, JTCacheKeys::kToken);
        else
            JTCache::sharedCache()->removeObjectForKey(JTCacheKeys::kToken);
        launch();
        EXPECT_EQ(tabBar() != nullptr, c.tabs);
        EXPECT_EQ(loginScreen() != nullptr, !c.tabs);
        EXPECT_TRUE(window()->isKeyWindow());
        EXPECT_EQ(UIApplication::sharedApplication()->keyWindow(), window());
    }
    // The root comes from the cache alone: the only traffic is what the
    // tabs ask for when they are made: the chats tab's push socket and
    // unread list, the friends and groups tabs' list synchronisations, the
    // friends tab's count of new friend requests, the groups tab's count of
    // unopened group notices, and
    // what the "me" tab fetches from its creation, the own profile and the
    // limits, with the avatar its header shows.
    for (const auto& entry : requestLog())
        EXPECT_TRUE(
            entry.target.rfind("/ws/v3?", 0) == 0 || entry.target == "/api/srvc/v2/unreadListGet" ||
            entry.target == "/api/srvc/v1/friendListGet" ||
            entry.target == "/api/srvc/v1/invitedListGet" ||
            entry.target == "/api/srvc/v1/groupListGet" ||
            entry.target == "/api/srvc/v1/groupNotiGet" ||
            entry.target == "/api/srvc/v1/accountGet" || entry.target == "/api/app/v1/config" ||
            entry.target.rfind("/api/file/v2/get?", 0) == 0)
            << entry.method << " " << entry.target;
}

TEST_F(AppDelegateTest, EveryReachabilityReportPostsTheOnlineFlag) {
    using platform::NetworkStatus;
    std::vector<std::string> posts;
    auto token = NSNotificationCenter::defaultCenter()->addObserverForName(
        kNetworkHaveChanged, nullptr, nullptr, [&](const NSNotification& note) {
            const auto* object = std::get_if<JsonValue>(&note.object);
            posts.push_back(object ? object->dump() : "no object");
        });
    platform::testing::Network::set(NetworkStatus::ReachableViaWWAN);
    launch();
    EXPECT_FALSE(posts.empty());
    EXPECT_TRUE(delegate_->haveInternet());
    EXPECT_TRUE(ZVAppHooks::haveInternet());
    posts.clear();

    struct Step {
        NetworkStatus status;
        bool online;
    };
    const Step steps[] = {{NetworkStatus::NotReachable, false},
                          {NetworkStatus::ReachableViaWiFi, true},
                          {NetworkStatus::ReachableViaWWAN, true},
                          {NetworkStatus::NotReachable, false}};
    for (const Step& s : steps) {
        platform::testing::Network::set(s.status);
        platform::testing::runUntilIdle();
        ASSERT_FALSE(posts.empty());
        EXPECT_EQ(posts.back(), JsonValue({{"network", s.online}}).dump());
        EXPECT_EQ(delegate_->haveInternet(), s.online);
        // The screens read the same flag.
        EXPECT_EQ(ZVAppHooks::haveInternet(), s.online);
    }
}

TEST_F(AppDelegateTest, NewMessagePromptIsThrottledToOneInTwoSeconds) {
    auto audio = std::make_shared<RecordingAudio>();
    AppConfig::setAudio(audio);
    launch();
    auto post = [] { NSNotificationCenter::defaultCenter()->postNotificationName(kVoicePlay); };
    auto setSwitches = [](const char* voice, const char* vibration) {
        JTCache::sharedCache()->setObject(std::string(voice), JTCacheKeys::kVoiceSetting);
        JTCache::sharedCache()->setObject(std::string(vibration), JTCacheKeys::kVibrationSetting);
    };
    struct Step {
        const char* what;
        double wait;  // virtual seconds before the post
        UIApplicationState state;
        const char* voice;
        const char* vibration;
        std::vector<std::string> played;
    };
    using S = UIApplicationState;
    const std::vector<Step> steps = {
        {"within 2 s of launch", 1.0, S::Active, "1", "1", {}},
        {"after 2 s", 1.5, S::Active, "1", "1", {"sound", "vibrate"}},
        {"1 s later", 1.0, S::Active, "1", "1", {}},
        {"2.5 s after the last prompt", 1.5, S::Active, "1", "0", {"sound"}},
        {"exactly 2 s later", 2.0, S::Active, "1", "1", {}},
        {"just past 2 s, vibration only", 0.1, S::Active, "0", "1", {"vibrate"}},
        {"both off still counts as a prompt", 2.5, S::Inactive, "0", "0", {}},
        {"1 s after a silent prompt", 1.0, S::Active, "1", "1", {}},
        {"in the background", 2.5, S::Background, "1", "1", {}},
        {"1 s after the background post", 1.0, S::Active, "1", "1", {}},
        {"past 2 s in front again", 1.5, S::Inactive, "1", "1", {"sound", "vibrate"}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        platform::testing::advance(s.wait);
        platform::testing::setApplicationState(s.state);
        setSwitches(s.voice, s.vibration);
        audio->played.clear();
        post();
        EXPECT_EQ(audio->played, s.played);
    }
    AppConfig::setAudio(nullptr);
}

TEST_F(AppDelegateTest, OnlyFileURLsAreAccepted) {
    launch();
    auto app = UIApplication::sharedApplication();
    auto root = window()->rootViewController();
    EXPECT_EQ(delegate_->openURL(*app, NSURL::fileURLWithPath("/tmp/a.txt"), nullptr), true);
    EXPECT_EQ(delegate_->openURL(*app, *NSURL::URLWithString("https://example.com/a"), nullptr),
              false);
    EXPECT_EQ(window()->rootViewController(), root);
}

}  // namespace
}  // namespace shelltest
