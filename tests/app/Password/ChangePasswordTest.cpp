// The change-password screen against the local service host: the rows'
// 16-unit cap and clear icon, the enable rule as the rows report it (before
// each keystroke lands), the local checks, a change that really changes
// the password, a wrong old password, and the refusal when the session's
// own account number is unknown.
#include "Automation/Typing.h"
#include "Render/Renderer.h"
#include "Testing/Golden/GoldenImage.h"
#include "Vessa/Networking/Login/KBLoginRequest.h"
#include "Vessa/Networking/Session/RXLogonSingleton.h"
#include "app/Password/ZVSettingPwdVc.h"
#include "platform/Render/RenderTestSupport.h"
#include "tests/app/Password/PasswordFixture.h"
#include "ui/Category/UIColorHex.h"

namespace pwdtest {
namespace {

using shelltest::kAlice;
using shelltest::kAlicePassword;

constexpr const char* kStatus = "/api/srvc/v1/passwordStatusGet";
constexpr const char* kUpdate = "/api/srvc/v1/pwdUpdate";

// Reads the interaction flag, because that is how the screen switches its button off: a view
// without it takes no touch.
bool enabled(const Ref<ZVSettingPwdVc>& screen) {
    return screen->QD()->isUserInteractionEnabled();
}

class ChangePasswordTest : public PasswordTest {
  protected:
    // The host answers the status with no password: no old-password row.
    void withoutPassword() {
        // The rule has to be in place before the screen opens, since the screen decides on its
        // rows from this reply.
        fault("POST", kStatus, {{"reply", {{"s", "1"}, {"m", ""}, {"d", {{"pwd_status", "0"}}}}}});
    }
};

// Pasting 20 characters keeps the first 16, "abcdefghij012345", and one more typed character
// changes nothing. The clear icon follows the text: hidden on an empty row, shown on a filled one.
TEST_F(ChangePasswordTest, RowsCapAtSixteenUnitsAndTheClearIconEmptiesTheRow) {
    signIn(kAlice, kAlicePassword);
    auto screen = openChange();
    ASSERT_TRUE(screen && screen->pwd());
    const auto& row = screen->pwdView();
    EXPECT_TRUE(row->but()->isHidden());

    tap(row->textFileld());
    ASSERT_TRUE(automation::paste("abcdefghij0123456789"));
    settle(0.2);
    EXPECT_EQ(row->textFileld()->text(), "abcdefghij012345");
    ASSERT_TRUE(automation::typeText("x"));
    settle(0.2);
    EXPECT_EQ(row->textFileld()->text(), "abcdefghij012345");
    EXPECT_FALSE(row->but()->isHidden());

    // The new-password row still holds its 16 characters, so an old password of 8 and a
    // confirmation of 9 are enough to turn the button on. Emptying the new row must then turn it
    // off without another keystroke.
    typeRow(screen->pwd(), "abc12345");
    typeRow(screen->aPwdView(), "abcdefgh1");
    ASSERT_TRUE(enabled(screen));
    tap(row->but());
    EXPECT_EQ(row->textFileld()->text(), "");
    EXPECT_TRUE(row->but()->isHidden());
    EXPECT_FALSE(enabled(screen)) << "the clear icon re-applies the enable rule";
}

// Typed in the order given; the rule sees each row as it stood before the
// keystroke being typed.
struct EnableCase {
    const char* name;
    bool oldRow;
    std::vector<std::pair<int, std::string>> steps;  // 0 old, 1 new, 2 confirmation
    bool enabled;
};

TEST_F(ChangePasswordTest, EnableRuleCountsTheRowsBeforeTheLastKeystroke) {
    // The cases fit these least lengths as the rule sees them: 8 for the new password, 7 for the
    // confirmation, 7 for the old one. In "eight and eight" the last keystroke sees 8 and 7, so
    // the button is on; in "eight and seven" it sees 8 and 6, so it is off. "ninth new over seven"
    // sees 8 and 7 again, while "eighth new over seven" sees 7 and 7.
    const std::vector<EnableCase> cases = {
        {"eight and eight", false, {{1, "abcd1234"}, {2, "abcd1234"}}, true},
        {"eight and seven", false, {{1, "abcd1234"}, {2, "abcd123"}}, false},
        {"seven and eight", false, {{1, "abcd123"}, {2, "abcd1234"}}, false},
        {"ninth new over seven", false, {{2, "abcd123"}, {1, "abcd12345"}}, true},
        {"eighth new over seven", false, {{2, "abcd123"}, {1, "abcd1234"}}, false},
        {"old of seven", true, {{0, "abc1234"}, {1, "abcd1234"}, {2, "abcd1234"}}, true},
        {"old of six", true, {{0, "abc123"}, {1, "abcd1234"}, {2, "abcd1234"}}, false},
        {"old typed last", true, {{1, "abcd1234"}, {2, "abcd1234"}, {0, "abc12345"}}, true},
        {"old typed last, seven", true, {{1, "abcd1234"}, {2, "abcd1234"}, {0, "abc1234"}}, false},
    };
    signIn(kAlice, kAlicePassword);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Registered before each opening that needs it, because every pass pushes a new screen
        // that asks for the status again.
        if (!c.oldRow) withoutPassword();
        auto screen = openChange();
        ASSERT_TRUE(screen);
        ASSERT_EQ(screen->pwd() != nullptr, c.oldRow);
        EXPECT_FALSE(enabled(screen));
        // The order matches the step numbers. rows[0] is null when there is no old-password row,
        // and the cases without that row have no step 0.
        const Ref<ZVSettingPwdView> rows[] = {screen->pwd(), screen->pwdView(), screen->aPwdView()};
        for (const auto& [row, text] : c.steps) typeRow(rows[row], text);
        EXPECT_EQ(enabled(screen), c.enabled);
        // Colour and touch are set by the same rule, so the button must not look live while it
        // ignores taps, or the reverse.
        EXPECT_EQ(screen->QD()->backgroundColor(),
                  ColorWithHexString(c.enabled ? "#32CD5A" : "#999999"));
        // Returns to the screen below, so the next case starts with empty rows and a button that
        // is off.
        nav()->popViewControllerAnimated(false);
        settle();
    }
    EXPECT_EQ(requests(kUpdate), 0u);
}

// One set of row texts and the single prompt it must raise. An empty text means that the row is
// left untouched.
struct CheckCase {
    const char* name;
    bool oldRow;
    std::string oldText, fresh, again;
    const char* prompt;
};

TEST_F(ChangePasswordTest, LocalChecksPromptAndSendNothing) {
    // The cases also pin the order of the checks: empty, then different, then the password rule,
    // then same as the old one. An empty confirmation also differs from "abcd1234", yet the empty
    // prompt wins; "abcdefghi" and "abcdefghij" both lack digits, yet the mismatch wins. "abc1234"
    // mixes letters and digits, so only its length of seven can fail.
    const std::vector<CheckCase> cases = {
        {"both empty", true, "abc12345", "", "", ZVSettingPwdVc::kEmptyPassword},
        {"confirmation empty", false, "", "abcd1234", "", ZVSettingPwdVc::kEmptyPassword},
        {"different", false, "", "abcd12345", "abcd1234", ZVSettingPwdVc::kMismatch},
        {"different, both breaking the rule", true, "abc12345", "abcdefghi", "abcdefghij",
         ZVSettingPwdVc::kMismatch},
        {"letters only", true, "abc12345", "abcdefghij", "abcdefghij",
         ZVSettingPwdVc::kPasswordRule},
        {"digits only", false, "", "1234567890", "1234567890", ZVSettingPwdVc::kPasswordRule},
        {"seven characters", false, "", "abc1234", "abc1234", ZVSettingPwdVc::kPasswordRule},
        {"same as the old one", true, "abc12345", "abc12345", "abc12345",
         ZVSettingPwdVc::kSameAsOld},
    };
    signIn(kAlice, kAlicePassword);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.oldRow) withoutPassword();
        auto screen = openChange();
        ASSERT_TRUE(screen);
        if (c.oldRow) typeRow(screen->pwd(), c.oldText);
        if (!c.fresh.empty()) typeRow(screen->pwdView(), c.fresh);
        if (!c.again.empty()) typeRow(screen->aPwdView(), c.again);
        // A disabled button takes no touch; its action still checks.
        if (enabled(screen))
            tap(screen->QD());
        else
            screen->QDAction();
        settle();
        EXPECT_TRUE(shows(c.prompt));
        // Exactly one box per attempt: the first failed check stops the others. Closing it also
        // keeps its text from answering shows() in the next case.
        EXPECT_EQ(closeBoxes(), 1);
        nav()->popViewControllerAnimated(false);
        settle();
    }
    EXPECT_EQ(requests(kUpdate), 0u);
}

// The whole road: digest, update, logout, box, login screen, and a sign-in with the new password.
TEST_F(ChangePasswordTest, ChangeUsesTheAccountNumberSignsOutAndTheNewPasswordSignsIn) {
    // Fixed vectors: md5(zv_id + password).
    EXPECT_EQ(KBLoginRequest::pwdMD5("newpass99", "M000000001"),
              "d6a5f34b56d20865057a3ce96f18253d");
    // The password is the first argument, but the number comes first in the digested text. For the
    // vector above, that text is "M000000001newpass99".
    EXPECT_EQ(KBLoginRequest::pwdMD5(kAlicePassword, "M000000001"),
              "9f345c2741262436369e99ac0affb677");

    signIn(kAlice, kAlicePassword);
    // The digests are salted with this number, so the session must know it before the screen can
    // send a change.
    EXPECT_EQ(ZVSettingPwdVc::sessionAccountNumber(), std::optional<std::string>(kAlice));
    auto screen = openChange();
    ASSERT_TRUE(screen && screen->pwd());
    EXPECT_EQ(screen->title(), "设置密码");
    screenshot("password_change.png");
    typeRow(screen->pwd(), kAlicePassword);
    typeRow(screen->pwdView(), "newpass99");
    typeRow(screen->aPwdView(), "newpass99");
    ASSERT_TRUE(enabled(screen));
    tap(screen->QD());
    ASSERT_TRUE(waitUntil([&] { return shows(ZVSettingPwdVc::kChangedTitle); }));
    settle();
    EXPECT_TRUE(shows(ZVSettingPwdVc::kChangedDetail));
    // One update and one logout, as counted by the host: a repeated tap or retry would show up
    // here.
    EXPECT_EQ(requests(kUpdate), 1u);
    EXPECT_EQ(requests("/api/srvc/v1/userLogout"), 1u);
    // The session is already over while the tab shell is still on the window behind the box.
    EXPECT_FALSE(RXLogonSingleton::shared()->hasLogin());
    // The box waits for the user; only then the login screen.
    EXPECT_TRUE(tabBar());
    // Closing runs the box's own action, and that is what brings up the login screen.
    EXPECT_EQ(closeBoxes(), 1);
    settle();
    ASSERT_TRUE(loginScreen());

    // Signing in again shows that the host really stored the new password, beyond having answered
    // the update with success.
    signInThroughScreen(kAlice, "newpass99");
    ASSERT_TRUE(waitUntil([&] { return tabBar() != nullptr; }));
}

TEST_F(ChangePasswordTest, WrongOldPasswordShowsTheHostsMessageAndKeepsTheFields) {
    signIn(kAlice, kAlicePassword);
    auto screen = openChange();
    ASSERT_TRUE(screen && screen->pwd());
    // "wrong1234" is long enough and differs from the new password, so the local checks let it
    // through and the refusal has to come from the host.
    typeRow(screen->pwd(), "wrong1234");
    typeRow(screen->pwdView(), "newpass99");
    typeRow(screen->aPwdView(), "newpass99");
    tap(screen->QD());
    ASSERT_TRUE(waitUntil([&] { return shows("原密码错误"); }));
    // A refused change leaves both the typed text and the session alone, so the user can correct
    // the old password and try again.
    EXPECT_EQ(screen->pwdView()->textFileld()->text(), "newpass99");
    EXPECT_TRUE(RXLogonSingleton::shared()->hasLogin());
    EXPECT_EQ(requests("/api/srvc/v1/userLogout"), 0u);
}

TEST_F(ChangePasswordTest, UnknownAccountNumberAfterAPartnerSignInIsRefusedWithABox) {
    // An own-account sign-in first leaves its number in memory; the partner
    // sign-in after it must not reuse it for the digests.
    signIn(kAlice, kAlicePassword);
    ZVLoginVc::userLogout();
    ASSERT_TRUE(waitUntil([&] { return loginScreen() != nullptr; }));
    settle();
    auto login = loginScreen();
    // Switches the login screen to the partner sign-in by tapping the button through whatever text
    // it carries.
    ASSERT_TRUE(tapText(login->typeButton()->text()));
    // The session's own profile never arrives, so nothing tells its number.
    fault("POST", "/api/srvc/v1/accountGet", {{"reply", {{"s", "0"}, {"m", "稍后再试"}}}}, -1);
    signIn(shelltest::kPartnerName, shelltest::kPartnerPassword);
    // Must be empty, not the number left by the first sign-in: digests made with another account's
    // number would not match this one's.
    EXPECT_EQ(ZVSettingPwdVc::sessionAccountNumber(), std::nullopt);

    auto screen = openChange();
    ASSERT_TRUE(screen && screen->pwd());
    typeRow(screen->pwd(), kAlicePassword);
    typeRow(screen->pwdView(), "newpass99");
    typeRow(screen->aPwdView(), "newpass99");
    tap(screen->QD());
    settle();
    EXPECT_TRUE(shows(ZVSettingPwdVc::kUnknownAccount));
    EXPECT_EQ(closeBoxes(), 1);
    // The refusal comes before anything is sent, and it does not sign the user out.
    EXPECT_EQ(requests(kUpdate), 0u);
    EXPECT_TRUE(RXLogonSingleton::shared()->hasLogin());
}

TEST_F(ChangePasswordTest, RefusedStatusShowsTheMessageAndBuildsNothing) {
    signIn(kAlice, kAlicePassword);
    fault("POST", kStatus, {{"reply", {{"s", "0"}, {"m", "暂不可用"}}}});
    // Built by hand because openChange() waits for the button, and with a refused status the
    // button never comes.
    auto screen = alloc<ZVSettingPwdVc>();
    screen->init();
    screen->setMyType(2);
    nav()->pushViewController(screen, false);
    ASSERT_TRUE(waitUntil([&] { return shows("暂不可用"); }));
    // Null rather than hidden: the rows and the button are created only once the status has been
    // accepted.
    EXPECT_FALSE(screen->QD());
    EXPECT_FALSE(screen->pwdView());
}

TEST_F(ChangePasswordTest, FindPasswordPushesTheSecurityCheck) {
    signIn(kAlice, kAlicePassword);
    auto screen = openChange();
    ASSERT_TRUE(screen);
    ASSERT_TRUE(tapText("找回密码"));
    settle();
    auto top = std::dynamic_pointer_cast<ZVSettingPwdVc>(nav()->topViewController());
    ASSERT_TRUE(top);
    // The same class serves both screens, so a cast alone proves little. The new instance, its
    // type 1 against the 2 of the change screen, and the title tell them apart.
    EXPECT_NE(top, screen);
    EXPECT_EQ(top->myType(), 1);
    EXPECT_EQ(top->title(), "安全认证");
}

TEST_F(ChangePasswordTest, GoldenOfTheChangeScreenWithAnOldPassword) {
    // The picture depends on the exact glyphs, so without the pinned fonts a comparison would mean
    // nothing.
    if (!rendertest::pinnedFontsPresent()) GTEST_SKIP() << rendertest::kFontsMissing;
    signIn(kAlice, kAlicePassword);
    auto screen = openChange();
    ASSERT_TRUE(screen && screen->pwd());
    // Rendering takes the views as they are, so any pending layout has to be done first.
    window()->layoutIfNeeded();
    RenderOptions options;
    // One pixel per point, so the size of the golden image does not depend on a device scale.
    options.scale = 1;
    auto surface = Renderer::renderWindow(window(), options);
    PC_EXPECT_GOLDEN(surface.get(), "app/password-change.png");
}

}  // namespace
}  // namespace pwdtest
