#pragma once
// The password screens end to end: the app shell's fixture with a seed
// whose service holds the identity salt, and helpers to open the screens
// and drive their rows.
#include <string>

#include "UIKit/UINavigationController.h"
#include "app/Password/ZVSettingPwdView.h"
#include "app/Password/ZVSettingPwdVc.h"
#include "tests/app/Shell/AppShellFixture.h"

namespace pwdtest {

// A test-only value of the fixture, agreed by the client and the host.
inline constexpr const char* kIdentitySalt = "test_identityx";

class PasswordTest : public shelltest::AppShellTest {
  protected:
    PasswordTest();
    void SetUp() override;

    // Signs in through the login screen and waits for the tab shell.
    void signIn(const std::string& account, const std::string& password);
    // The navigation controller on screen (the login's or the tab's).
    Ref<UINavigationController> nav() const;
    // Pushes the change-password screen and waits until it is built.
    Ref<ZVSettingPwdVc> openChange();
    void typeRow(const Ref<ZVSettingPwdView>& row, const std::string& text);
    // Closes every prompt box on the window; returns how many there were.
    int closeBoxes();
    // Requests the host got on `path`.
    size_t requests(const std::string& path) const { return requestLog(path).size(); }

    std::optional<shelltest::ScopedEnv> identityEnv_;
};

}  // namespace pwdtest
