#pragma once
// The chats tab in-process against the local service host: a fresh harness
// (main thread, virtual clock, sandbox home, 375 × 667), the host on a free
// loopback port with a small seed of its own, the app's pictures, the
// engine started as the app starts it, Dave signed in with a live session,
// and the tab's root in a tab bar in the key window, as the app shows it.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Kits/Logging/LogCapture.h"
#include "PhoneClient/Modules/Chat/C/ZVChatRootVc.h"
#include "PhoneClient/Modules/Chat/V/ZVChatRootCell.h"
#include "PhoneClient/Modules/Chat/V/ZVChatRootView.h"
#include "Testing/Harness.h"
#include "UIKit/UITabBarController.h"
#include "UIKit/UIWindow.h"
#include "devhost/Server.h"
#include "tests/PhoneClient/Modules/Chat/ScreenTestKit.h"

namespace chatstab {

inline constexpr const char* kDave = "10000004";
inline constexpr const char* kDaveAccount = "M000000004";
inline constexpr const char* kEve = "10000005";
inline constexpr const char* kFrank = "10000006";
inline constexpr const char* kGrace = "10000007";
inline constexpr const char* kHeidi = "10000008";
inline constexpr const char* kDaveEve = "1000000410000005";
inline constexpr const char* kDaveFrank = "1000000410000006";
inline constexpr const char* kDaveGrace = "1000000410000007";
inline constexpr const char* kDaveHeidi = "1000000410000008";
inline constexpr const char* kHike = "2000000002";

// Dave's rooms: Eve (his remark "小E", pinned) with two texts; Frank with
// an image and a video; Heidi (muted) with a voice clip; Grace, where the
// last message is Dave's own; the group 周末徒步 with a name card and a red
// packet. Nothing is read: unread Eve 2, Frank 2, Heidi 1, group 2.
devhost::Json seed();

using chatscreens::ScopedEnv;

class ChatsTabTest : public ::testing::Test {
  protected:
    ChatsTabTest();
    ~ChatsTabTest() override;
    void SetUp() override;
    // The seed the host starts from (the tab's small seed by default).
    virtual devhost::Json hostSeed() const { return seed(); }

    // A live session for Dave, its token cached as a sign-in caches it. With
    // `profile` the own profile is known (cached and in the session) and
    // with it the own account number; without it neither is, as after a
    // partner sign-in.
    void signIn(bool profile = true);
    // What the me tab does once the profile arrives: the profile in the
    // session and the cache, the account number set, "kChangeLoginList".
    void profileArrives();
    // The friend and group list synchronisations (the friends and groups
    // tabs run them when they load); waits for both.
    void syncContacts();
    // The tab bar in a key window with the chats tab selected; waits until
    // the list shows `rows` rows (when given).
    void showTab(std::optional<size_t> rows = std::nullopt);
    // What a relaunch keeps: the sandbox (store, caches); the runtime starts
    // over and the session is restored from the cache.
    void relaunch();

    // The rows on screen, top first.
    std::vector<Ref<ZVChatRootCell>> rows() const;
    Ref<ZVChatRootCell> rowTitled(const std::string& title) const;
    std::vector<std::string> titles() const;
    std::optional<std::string> tabBadge() const;
    int64_t rowCount() const;

    // Lets posted work and animations finish on the virtual clock.
    void settle(double seconds = 0.5);
    bool waitUntil(const std::function<bool()>& pred, double seconds = 10);

    // ---- the host ----
    std::vector<devhost::LogEntry> requestLog(const std::string& path) const;
    // `sender` sends a text into `room` through the host's own handler.
    void sends(const std::string& sender, const std::string& room, const std::string& text);
    std::string apiHost() const;
    // Dave's unread count of `room` as the host answers it now ("" when
    // the room has no row).
    std::string hostUnread(const std::string& room) const;

    void screenshot(const std::string& file);

    platform::testing::Harness harness_;
    kits::testing::LogCapture logs_;
    std::optional<ScopedEnv> resourcesEnv_, randomEnv_, hostEnv_;
    std::unique_ptr<devhost::Server> server_;
    std::string token_;
    Ref<UIWindow> window_;
    Ref<UITabBarController> tabs_;
    Ref<ZVChatRootVc> tab_;
};

}  // namespace chatstab
