// The forgotten-password road from the login screen: the partner-account
// security check, the set-new-password screen and the forced reset, after
// which the session is gone and only the new password signs in.
#include "Kits/Logging/LogCapture.h"
#include "Vessa/Cache/JTCache.h"
#include "Vessa/Cache/JTCacheKeys.h"
#include "Vessa/Networking/Session/RXLogonSingleton.h"
#include "app/Password/ZVSettingPwdMiniVc.h"
#include "app/Password/ZVSettingPwdVc.h"
#include "app/Tools/ZVStringTools.h"
#include "tests/app/Password/PasswordFixture.h"

namespace pwdtest {
namespace {

constexpr const char* kIdentity = "/api/srvc/v1/platform/identity";
constexpr const char* kReset = "/api/srvc/v1/platform/pwdResetForce";

class SecurityCheckTest : public PasswordTest {
  protected:
    // Taps the login screen's "找回密码" and returns the screen it opened.
    Ref<ZVSettingPwdVc> openCheck() {
        // Expectation and early return stand in for ASSERT, which cannot be used in a function
        // that returns a value. Callers have to test the result for null.
        auto login = loginScreen();
        EXPECT_TRUE(login);
        if (!login) return nullptr;
        tap(login->findPwdBtn());
        settle();
        return std::dynamic_pointer_cast<ZVSettingPwdVc>(nav()->topViewController());
    }
    // Passes the check with the partner account typed as `account`.
    Ref<ZVSettingPwdMiniVc> passCheck(const std::string& account) {
        // Only the account varies; the password is always the seeded partner's. This lets a test
        // try another letter case of the same name.
        auto check = openCheck();
        EXPECT_TRUE(check);
        if (!check) return nullptr;
        typeRow(check->pwdView(), account);
        typeRow(check->aPwdView(), shelltest::kPartnerPassword);
        tap(check->QD());
        // The set-new-password screen on top is the sign that the host accepted the digest.
        EXPECT_TRUE(waitUntil([&] {
            return std::dynamic_pointer_cast<ZVSettingPwdMiniVc>(nav()->topViewController()) !=
                   nullptr;
        }));
        settle();
        return std::dynamic_pointer_cast<ZVSettingPwdMiniVc>(nav()->topViewController());
    }
};

TEST_F(SecurityCheckTest, IdentityDigestMatchesAFixedVector) {
    // md5( md5( lower(account) + md5(pwd) ) + salt ); only A-Z are lowered.
    EXPECT_EQ(ZVSettingPwdVc::identityDigest("Alice_P", "p@ss1234", kIdentitySalt),
              "e5cedc125a51c82bedda617b4cd3396b");
    // Only the case of the account differs from the call above, and the digest is the same.
    EXPECT_EQ(ZVSettingPwdVc::identityDigest("alice_p", "p@ss1234", kIdentitySalt),
              "e5cedc125a51c82bedda617b4cd3396b");
    // The salt has 14 bytes: four full groups of three and two bytes left over, which gives 20
    // characters with one "=" at the end.
    EXPECT_EQ(base64EncodeString(kIdentitySalt), "dGVzdF9pZGVudGl0eXg=");
}

TEST_F(SecurityCheckTest, CheckThenResetClearsTheSessionAndTheNewPasswordSignsIn) {
    // Created first, so that it records the whole flow for the checks at the end.
    kits::testing::LogCapture logs;
    auto check = openCheck();
    ASSERT_TRUE(check);
    // Type 0 is the check opened from the login screen; the one opened from the change-password
    // screen has type 1.
    EXPECT_EQ(check->myType(), 0);
    EXPECT_EQ(check->title(), "安全认证");
    EXPECT_TRUE(check->aPwdView()->textFileld()->isSecureTextEntry());
    screenshot("password_security_check.png");

    // The account keeps its typed case in "username"; the host compares the
    // digest made over its lower-case form.
    auto reset = passCheck("Alice_P");
    ASSERT_TRUE(reset);
    const auto identity = requestLog(kIdentity);
    ASSERT_EQ(identity.size(), 1u);
    // The check was passed with the partner name, but the reset screen holds the account number
    // that the host sent back. The reset goes by this number and the token.
    EXPECT_EQ(reset->zvId(), shelltest::kAlice);
    EXPECT_EQ(reset->v_token().size(), 32u);
    EXPECT_EQ(reset->title(), "设置密码");
    screenshot("password_set_new.png");

    // A token from an earlier session on this device: the reset ends it.
    RXLogonSingleton::shared()->setToken(std::string("stale-token"));
    typeRow(reset->pwdView(), "reset2024x");
    typeRow(reset->aPwdView(), "reset2024x");
    tap(reset->QD());
    ASSERT_TRUE(waitUntil([&] { return shows(ZVSettingPwdVc::kChangedTitle); }));
    EXPECT_EQ(requests(kReset), 1u);
    // Both places are checked, because a token left in the cache could bring the session back
    // after memory had been cleared.
    EXPECT_FALSE(RXLogonSingleton::shared()->hasLogin());
    EXPECT_FALSE(JTCache::sharedCache()->containsObjectForKey(JTCacheKeys::kToken));
    EXPECT_EQ(closeBoxes(), 1);
    settle();
    ASSERT_TRUE(loginScreen());
    EXPECT_EQ(nav()->viewControllers().size(), 1u) << "a new login screen, alone";

    // Uses signInThroughScreen() rather than signIn(), which would fail the test for not reaching
    // the tab shell.
    signInThroughScreen(shelltest::kAlice, shelltest::kAlicePassword);
    settle();
    EXPECT_FALSE(tabBar()) << "the old password no longer signs in";
    // Closes whatever the refused sign-in raised, so that no box covers the row tapped next. The
    // count does not matter here.
    closeBoxes();
    auto login = loginScreen();
    ASSERT_TRUE(login);
    // The row still holds the refused password, and typeInto() adds to what is there, so it has to
    // be emptied first.
    tap(login->pwdFile()->closeIm());
    typeInto(login->pwdFile(), "reset2024x");
    ASSERT_TRUE(tapText("登 录"));
    ASSERT_TRUE(waitUntil([&] { return tabBar() != nullptr; }));

    // Searches everything logged during the flow for the salt, the identity digest and the reset
    // token, none of which may appear in a log.
    for (const auto& m : logs.messages()) {
        EXPECT_EQ(m.text.find(kIdentitySalt), std::string::npos) << m.text;
        EXPECT_EQ(m.text.find("e5cedc125a51c82bedda617b4cd3396b"), std::string::npos);
        EXPECT_EQ(m.text.find("3f8ee5850577211d46606467f70a6401"), std::string::npos);
        EXPECT_EQ(m.text.find(reset->v_token()), std::string::npos);
    }
}

TEST_F(SecurityCheckTest, WrongPartnerPasswordShowsTheHostsMessage) {
    auto check = openCheck();
    ASSERT_TRUE(check);
    typeRow(check->pwdView(), shelltest::kPartnerName);
    typeRow(check->aPwdView(), "wrong1234");
    tap(check->QD());
    ASSERT_TRUE(waitUntil([&] { return shows("账号或密码错误"); }));
    // The typed account stays and the same screen is still on top, so the user can simply try
    // again.
    EXPECT_EQ(check->pwdView()->textFileld()->text(), shelltest::kPartnerName);
    EXPECT_EQ(nav()->topViewController(), check);
}

TEST_F(SecurityCheckTest, EmptyAccountOrPasswordIsRefusedLocally) {
    auto check = openCheck();
    ASSERT_TRUE(check);
    // The first pass leaves both rows empty; the second fills in the account and leaves only the
    // password missing. Both must give the same prompt.
    for (const char* account : {"", shelltest::kPartnerName}) {
        SCOPED_TRACE(account);
        if (*account) typeRow(check->pwdView(), account);
        tap(check->QD());
        EXPECT_TRUE(shows(ZVSettingPwdVc::kMissingAccount));
        EXPECT_EQ(closeBoxes(), 1);
    }
    EXPECT_EQ(requests(kIdentity), 0u);
}

// The texts of the two rows and the prompt they must raise; an empty text leaves its row
// untouched.
struct ResetCheck {
    const char* name;
    std::string fresh, again;
    const char* prompt;
};

TEST_F(SecurityCheckTest, SetNewPasswordChecksLocallyAndBackSkipsTheCheck) {
    // The order of the checks shows here as well: two empty rows are equal and also break the
    // rule, yet the empty prompt comes first, and "abcdefghij" against "abc" reports the mismatch
    // before the rule.
    const std::vector<ResetCheck> cases = {
        {"both empty", "", "", ZVSettingPwdVc::kEmptyPassword},
        {"seven characters", "abc1234", "abc1234", ZVSettingPwdVc::kPasswordRule},
        {"letters only", "abcdefghij", "abcdefghij", ZVSettingPwdVc::kPasswordRule},
        {"different, both breaking the rule", "abcdefghij", "abc", ZVSettingPwdVc::kMismatch},
    };
    auto reset = passCheck(shelltest::kPartnerName);
    ASSERT_TRUE(reset);
    // Unlike the change-password screen, this one keeps its button on whatever the rows hold, so
    // every case can go through a real tap.
    EXPECT_TRUE(reset->QD()->isUserInteractionEnabled());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Empties what the previous case typed. A hidden icon means that the row is already empty,
        // and there is nothing to tap.
        for (const auto& row : {reset->pwdView(), reset->aPwdView()}) {
            if (!row->but()->isHidden()) tap(row->but());
        }
        if (!c.fresh.empty()) typeRow(reset->pwdView(), c.fresh);
        if (!c.again.empty()) typeRow(reset->aPwdView(), c.again);
        tap(reset->QD());
        EXPECT_TRUE(shows(c.prompt));
        EXPECT_EQ(closeBoxes(), 1);
    }
    // Every case was stopped on the device, so the token from the check is still unused.
    EXPECT_EQ(requests(kReset), 0u);

    tap(reset->backButton());
    settle();
    // Only the login screen is left: going back also removes the security check that lay between,
    // so a passed check is not shown again.
    EXPECT_EQ(nav()->viewControllers().size(), 1u);
    EXPECT_TRUE(std::dynamic_pointer_cast<ZVLoginVc>(nav()->topViewController()));
}

}  // namespace
}  // namespace pwdtest
