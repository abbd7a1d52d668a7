#pragma once
// End-to-end fixture of the app shell: a fresh harness (main thread,
// virtual clock, sandbox home), the local service host on a free loopback
// port with a small seed, the client pointed at it, the app's resources in
// a folder of the sandbox (with test slider pages whose "verify" trigger
// posts a check result), and the application delegate launched as the
// process entry launches it. Screens are driven through touches and typing.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Automation/Automation.h"
#include "Testing/Harness.h"
#include "UIKit/UIWindow.h"
#include "app/AppDelegate/AppDelegate.h"
#include "app/Login/ZVLoginVc.h"
#include "app/TabBar/ZVTabBarController.h"
#include "devhost/Server.h"

namespace shelltest {

inline constexpr const char* kRandom = "a0123456789";
inline constexpr const char* kSaltWord = "testsaltw";
inline constexpr const char* kAlice = "M000000001";
inline constexpr const char* kAlicePassword = "abc12345";
inline constexpr const char* kPartnerName = "alice_p";
inline constexpr const char* kPartnerPassword = "p@ss1234";

devhost::Json seed();

// Sets an environment variable for the life of the object, then restores it.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const std::string& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    const char* name_;
    std::optional<std::string> saved_;
};

class AppShellTest : public ::testing::Test {
  protected:
    AppShellTest();
    ~AppShellTest() override;
    void SetUp() override;

    // Runs the launch of the application delegate.
    void launch();
    Ref<UIWindow> window() const { return delegate_ ? delegate_->window() : nullptr; }
    // The login screen at the root, or nullptr.
    Ref<ZVLoginVc> loginScreen() const;
    Ref<ZVTabBarController> tabBar() const;

    // Lets animations and posted work finish on the virtual clock.
    void settle(double seconds = 1);
    // Runs the main loop until `pred` holds (real time, for host replies).
    bool waitUntil(const std::function<bool()>& pred, double seconds = 10);

    void tap(const Ref<UIView>& view);
    // Taps the visible view showing `text`; false when there is none.
    bool tapText(const std::string& text);
    bool shows(const std::string& text) const;
    // Taps the row's field and types `text`.
    void typeInto(const Ref<ZVLonginTexFileView>& row, const std::string& text);
    // Types account and password and taps "登 录".
    void signInThroughScreen(const std::string& account, const std::string& password);

    // ---- the host ----
    std::vector<devhost::LogEntry> requestLog(const std::string& path = {}) const;
    void fault(const std::string& method, const std::string& path, devhost::Json action,
               int count = 1);
    std::string apiHost() const;

    // Writes the window's picture into the test output folder.
    void screenshot(const std::string& file);

    std::string resources() const { return harness_.home() + "/shell-resources"; }

    platform::testing::Harness harness_;
    std::optional<ScopedEnv> resourcesEnv_, randomEnv_, saltEnv_, hostEnv_;
    std::unique_ptr<devhost::Server> server_;
    Ref<AppDelegate> delegate_;
    std::unique_ptr<platform::Automation> finger_;
};

}  // namespace shelltest
