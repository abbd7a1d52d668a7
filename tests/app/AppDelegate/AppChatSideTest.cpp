// The chat side of the launched app against the local service host: the
// messaging engine the launch starts stores what the host pushes and shows
// a friend by the remark the user gave him, and a push socket whose token
// the host refuses ends the session once, the way a refused request does,
// unless the service had only replaced the token.
#include <memory>
#include <string>
#include <vector>

#include "Foundation/NSNotificationCenter.h"
#include "PhoneClient/Modules/Chat/M/Contacts/ZVFriendListModel.h"
#include "PhoneClient/Modules/Chat/M/Conversations/KBChatSync.h"
#include "PhoneClient/Modules/Chat/M/Conversations/KBMSGConversation.h"
#include "PhoneClient/Modules/Chat/M/Engine/KBChatEngine.h"
#include "PhoneClient/Modules/Chat/M/Messages/KBChatBaseMessage.h"
#include "PhoneClient/Modules/Chat/M/Socket/KBMessage.h"
#include "Vessa/Cache/JTCache.h"
#include "Vessa/Cache/JTCacheKeys.h"
#include "Vessa/Networking/Session/RXLogonSingleton.h"
#include "Vessa/Networking/Transport/RXSessionManager.h"
#include "devhost/PushHub.h"
#include "devhost/State.h"
#include "tests/app/Shell/AppShellFixture.h"

namespace shelltest {
namespace {

constexpr const char* kAliceId = "10000001";
constexpr const char* kBobId = "10000002";
constexpr const char* kAliceBob = "1000000110000002";
constexpr const char* kRemark = "老鲍";

struct Shown : KBMSGMessageDelegate {
    std::vector<Ref<KBChatBaseMessage>> received;
    void onReceiveMessage(const Ref<NSObject>& message) override {
        received.push_back(std::dynamic_pointer_cast<KBChatBaseMessage>(message));
    }
};

class AppChatSideTest : public AppShellTest {
  protected:
    void SetUp() override {
        AppShellTest::SetUp();
        if (HasFatalFailure()) return;
        // Alice calls her friend Bob by a remark of her own.
        devhost::Json s = seed();
        s["friends"] =
            devhost::Json::array({{{"a", kAliceId}, {"b", kBobId}, {"a_alias", kRemark}}});
        server_->withState([&](devhost::State& st) { ASSERT_FALSE(st.load(s)); });
        notices_.emplace(NSNotificationCenter::defaultCenter()->addObserverForName(
            kTokenFailureNotice, nullptr, nullptr, [this](const NSNotification&) { ++failures_; }));
    }

    void signInAlice() {
        launch();
        signInThroughScreen(kAlice, kAlicePassword);
        ASSERT_TRUE(waitUntil([&] { return tabBar() != nullptr; }));
        ASSERT_TRUE(waitUntil([&] { return openSockets(kAliceId) == 1; }))
            << "the chats tab opened the push socket";
    }

    size_t openSockets(const std::string& userId) {
        size_t n = 0;
        server_->withState([&](devhost::State& st) {
            for (const auto& s : st.hub->sessions())
                if (s.value("user_id", "") == userId) ++n;
        });
        return n;
    }
    // Upgrades of the push socket the host answered so far.
    size_t upgrades() const { return requestLog("/ws/v3").size(); }

    // Bob's message to Alice, stored and pushed by the host; its id.
    std::string bobSends(const std::string& text) {
        std::string id;
        server_->withState([&](devhost::State& st) {
            devhost::Message* m = st.storeMessage(kAliceBob, kBobId, "msg", text, "",
                                                  devhost::Json::array(), st.tick());
            ASSERT_TRUE(m);
            st.pushMessage(*m);
            id = std::to_string(m->msg_id);
        });
        return id;
    }

    // Lets many back-off steps of the socket pass: virtual time for the
    // delays, real time for the host's answers.
    void letBackOffRun() {
        for (int i = 0; i < 12; ++i) {
            settle(30);
            (void)waitUntil([] { return false; }, 0.05);
        }
    }

    std::shared_ptr<Shown> shown_ = std::make_shared<Shown>();
    std::optional<NotificationToken> notices_;
    int failures_ = 0;
};

TEST_F(AppChatSideTest, LaunchStartsTheEngineThatStoresPushesAndShowsTheFriendsRemark) {
    signInAlice();
    EXPECT_TRUE(KBChatEngine::started());
    // The friend list as the friends tab caches it when it loads.
    bool synced = false;
    ZVFriendListArarryModel::onlyGetFriendListData([&](bool) { synced = true; });
    ASSERT_TRUE(waitUntil([&] { return synced; }));
    KBMessage::shared()->addDelegate(shown_, std::nullopt);

    const std::string id = bobSends("在吗");
    ASSERT_TRUE(waitUntil([&] {
        return KBMSGConversation::conversationWithTarget(kAliceBob)->loadMessageWithId(id) !=
               nullptr;
    })) << "the pushed message is stored";
    ASSERT_TRUE(waitUntil([&] { return !shown_->received.empty(); }));
    ASSERT_TRUE(shown_->received.front());
    EXPECT_EQ(shown_->received.front()->msgID, id);
    EXPECT_EQ(shown_->received.front()->nickname, kRemark);
    EXPECT_EQ(failures_, 0);
}

// Either way the host stops knowing the session, the socket's refused
// upgrade brings back the login screen, with one token failure and no
// upgrade after it however long the app stays up.
TEST_F(AppChatSideTest, RefusedSocketTokenReturnsToTheLoginScreenOnce) {
    struct Road {
        const char* name;
        bool cachedDeadToken;  // else revoked while signed in
    };
    // The restart road (a cached token the host no longer knows) runs end
    // to end through the run command, with everything a real run leaves in
    // the home; here the session is revoked while signed in.
    const Road roads[] = {{"revoked while signed in", false}};
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        failures_ = 0;
        if (road.cachedDeadToken) {
            // What a previous run left in the home.
            JTCache::sharedCache()->setObject(std::string("0123456789abcdef0123456789abcdef"),
                                              JTCacheKeys::kToken);
            launch();
            ASSERT_TRUE(tabBar());
        } else {
            signInAlice();
            server_->withState(
                [&](devhost::State& st) { st.revokeAll(kAliceId, 4001, "token revoked"); });
        }
        for (int i = 0; i < 10 && !loginScreen(); ++i) {
            settle(1);
            (void)waitUntil([&] { return loginScreen() != nullptr; }, 1.0);
        }
        ASSERT_TRUE(loginScreen()) << "upgrades: " << upgrades() << ", failures: " << failures_;
        const size_t refused = upgrades();
        letBackOffRun();
        // The socket reports it once; after a restart the chats tab's first
        // request may be refused as well and report it too.
        if (road.cachedDeadToken) {
            EXPECT_GE(failures_, 1);
            EXPECT_LE(failures_, 2);
        } else {
            EXPECT_EQ(failures_, 1);
        }
        EXPECT_EQ(upgrades(), refused) << "no upgrade after the refusal";
        EXPECT_TRUE(loginScreen());
        EXPECT_FALSE(RXLogonSingleton::shared()->hasLogin());
        EXPECT_EQ(KBMessage::shared()->webScoket(), nullptr);
    }
}

// A token the service replaced (a "-3" reply) is no end of the session: the
// socket that was set up with the old one opens again with the new one.
TEST_F(AppChatSideTest, SocketRefusedAfterATokenReplacementReopensWithTheNewToken) {
    signInAlice();
    const std::string old = RXLogonSingleton::shared()->token().value_or("");
    server_->withState([&](devhost::State& st) {
        for (auto& [token, s] : st.sessions)
            if (token == old) s.rotateArmed = true;
    });
    bool done = false;
    KBChatSync::syncUnread([&](bool) { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }));
    const std::string fresh = RXLogonSingleton::shared()->token().value_or("");
    ASSERT_FALSE(fresh.empty());
    ASSERT_NE(fresh, old);

    server_->withState([&](devhost::State& st) { st.hub->abort(kAliceId); });
    ASSERT_TRUE(waitUntil([&] { return openSockets(kAliceId) == 0; }));
    bool reopened = false;
    for (int i = 0; i < 20 && !reopened; ++i) {
        settle(5);
        reopened = waitUntil([&] { return openSockets(kAliceId) == 1; }, 0.5);
    }
    EXPECT_TRUE(reopened);
    EXPECT_EQ(KBMessage::tokenOfChannel(KBMessage::shared()->urlString()), fresh);
    EXPECT_EQ(failures_, 0);
    EXPECT_TRUE(tabBar());
}

}  // namespace
}  // namespace shelltest
