/*
 * Runs the app against a local host whose seed carries the identity salt, and drives the password
 * screens by touch and typing. The constructor gives the client the same salt through the
 * environment; SetUp then starts the host, publishes its address and launches, in that order, so
 * the app finds both when it starts. A test usually signs in, lets openChange() push a screen onto
 * the stack that nav() finds, fills its rows and closes the boxes that result.
 */
#include "tests/app/Password/PasswordFixture.h"

#include "Automation/Typing.h"
#include "UIKit/UIWindow.h"
#include "Vessa/Networking/Config/AppConfig.h"
#include "app/Login/ZVLoginSettings.h"
#include "ui/ZVShowBoxView/ZVShowBoxView.h"

namespace pwdtest {

namespace {

// Extends the shell's seed with the constant the client also gets, because a digest made with a
// different salt would never match.
devhost::Json passwordSeed() {
    auto seed = shelltest::seed();
    seed["settings"]["identity_salt"] = kIdentitySalt;
    return seed;
}

}  // namespace

PasswordTest::PasswordTest() {
    identityEnv_.emplace(ZVLoginSettings::kIdentitySaltEnv, kIdentitySalt);
}

// Does not call the base SetUp, which would start a host without the salt. Unlike the base, it
// also launches the app, so each test begins on the login screen.
void PasswordTest::SetUp() {
    devhost::ServerOptions options;
    options.seed = passwordSeed();
    options.controls = true;
    std::string error;
    server_ = devhost::Server::start(options, &error);
    ASSERT_TRUE(server_) << error;
    hostEnv_.emplace(AppConfig::kHostEnvironmentKey, apiHost());
    launch();
    ASSERT_TRUE(loginScreen());
}

void PasswordTest::signIn(const std::string& account, const std::string& password) {
    signInThroughScreen(account, password);
    ASSERT_TRUE(waitUntil([&] { return tabBar() != nullptr; }));
    settle();
}

// The tab shell is tried first, then the login screen's own stack. Null when neither is on the
// window.
Ref<UINavigationController> PasswordTest::nav() const {
    if (auto tabs = tabBar())
        return std::dynamic_pointer_cast<UINavigationController>(tabs->selectedViewController());
    auto login = loginScreen();
    return login ? login->navigationController() : nullptr;
}

Ref<ZVSettingPwdVc> PasswordTest::openChange() {
    auto screen = alloc<ZVSettingPwdVc>();
    screen->init();
    screen->setMyType(2);
    auto navigation = nav();
    EXPECT_TRUE(navigation);
    if (!navigation) return nullptr;
    navigation->pushViewController(screen, false);
    settle();
    // The button appears only after the status reply, so waiting for it means that the rows exist
    // too. On a timeout the failure is recorded and the unfinished screen is still returned.
    EXPECT_TRUE(waitUntil([&] { return screen->QD() != nullptr; }));
    settle();
    return screen;
}

void PasswordTest::typeRow(const Ref<ZVSettingPwdView>& row, const std::string& text) {
    ASSERT_TRUE(row);
    tap(row->textFileld());
    // Typed text goes to the focused field, so a tap that missed would otherwise fill another row.
    ASSERT_TRUE(row->textFileld()->isFirstResponder());
    ASSERT_TRUE(automation::typeText(text));
    settle(0.2);
}

int PasswordTest::closeBoxes() {
    int closed = 0;
    auto w = window();
    if (!w) return 0;
    // Works on a copy of the list, since a box's action can take views off the window during the
    // loop.
    const auto subviews = w->subviews();
    for (const auto& sub : subviews) {
        if (auto box = std::dynamic_pointer_cast<ZVShowBoxView>(sub)) {
            box->rightAction();
            ++closed;
        }
    }
    settle(0.5);
    return closed;
}

}  // namespace pwdtest
