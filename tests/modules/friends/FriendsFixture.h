#pragma once
// Fixture of the friends screens: the Me screens' window and host fixture
// (375 × 667, virtual clock, signed in as Dave) with the friends' opener
// slots installed, Dave's profile cached, and a seed in which Dave has
// friends under several letters, a blocked friend, and requests in every
// state.
#include <string>

#include "UIKit/UINavigationController.h"
#include "UIKit/UITabBarController.h"
#include "modules/friends/Screens/ZVFriendRootVc.h"
#include "tests/modules/me/MeFixture.h"

namespace friendstest {

inline constexpr const char* kDave = "10000004";
inline constexpr const char* kListGet = "/api/srvc/v1/friendListGet";
inline constexpr const char* kInvitedListGet = "/api/srvc/v1/invitedListGet";

devhost::Json friendsSeed();

class FriendsTest : public metest::MeTest {
  protected:
    void SetUp() override;
    // Lets the replies still on the wire land before the host stops.
    void TearDown() override;
    // The friends tab made as the tab bar makes it, in a tab bar.
    void showTab(const platform::ScreenPreset& screen = platform::Screen375x667);
    // Runs the clock in small steps until `pred` holds (at most 10 s).
    bool until(const std::function<bool()>& pred);
    // Lets replies in flight land.
    void drain(double seconds = 0.5);
    devhost::Json as(const std::string& userId, const std::string& path, devhost::Json params);
    Ref<UIViewController> top() const { return nav->topViewController(); }

    Ref<ZVFriendRootVc> root;
    Ref<UITabBarController> tabs;
};

}  // namespace friendstest
