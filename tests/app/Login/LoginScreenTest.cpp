// The login screen without the service: the enabling rule, the 16-unit cap,
// the clear icon, the eye, the pre-fill from the saved login, the mode
// switch and the local checks that send nothing.
#include "Automation/Typing.h"
#include "Render/Renderer.h"
#include "Testing/Golden/GoldenImage.h"
#include "platform/Render/RenderTestSupport.h"
#include "Foundation/NSUserDefaults.h"
#include "UIKit/UINavigationController.h"
#include "Vessa/Cache/JTCache.h"
#include "Vessa/Cache/JTCacheKeys.h"
#include "Vessa/Networking/Session/KBAccountGetModel.h"
#include "app/Slider/ZVAliSilderVerifyView.h"
#include "tests/app/Shell/AppShellFixture.h"
#include "ui/Category/UIColorHex.h"

namespace shelltest {
namespace {

// Drives a freshly launched login screen by typing and tapping, then reads the outcome from its
// rows, button, labels and the request log. SetUp launches the app and stores the screen in login,
// which loginEnabled and clear then work on. That field keeps pointing at the first screen until a
// test assigns it again, even after a new root controller is installed. Tests about saved state
// first write it to NSUserDefaults or JTCache and then install a new controller, since the state
// takes effect as that controller is made and loaded.
class LoginScreenTest : public AppShellTest {
  protected:
    // The base fixture is set up before launch() uses it. A failed ASSERT here keeps the test body
    // from running, so the tests can use login without a null check.
    void SetUp() override {
        AppShellTest::SetUp();
        launch();
        login = loginScreen();
        ASSERT_TRUE(login);
    }
    // Reads the interaction flag and, on each call, also checks that the background colour agrees
    // with it. A wrong colour fails the test but does not stop it; the returned value is the flag
    // alone.
    bool loginEnabled() const {
        const bool on = login->loginBtn()->isUserInteractionEnabled();
        EXPECT_EQ(login->loginBtn()->backgroundColor(),
                  ColorWithHexString(on ? ZVLoginVc::kEnabledColor : ZVLoginVc::kDisabledColor));
        return on;
    }
    // Empties a row the way a user does, through its icon. The icon is hidden while the row is
    // empty, so there would be nothing to tap; the text check makes the call harmless on an empty
    // row.
    void clear(const Ref<ZVLonginTexFileView>& row) {
        if (!row->textFileld()->text().empty()) tap(row->closeIm());
    }
    Ref<ZVLoginVc> login;
};

TEST_F(LoginScreenTest, LoginButtonNeedsFourAccountAndSixPasswordUnits) {
    struct Case {
        const char* account;
        const char* password;
        bool enabled;
    };
    // Rows sit on or just under the limits: "M12" is one unit short of four and "abc12" one short
    // of six, each paired with a long enough partner. The Chinese pair has exactly 4 and 6 units,
    // though it takes 12 and 18 bytes in UTF-8.
    const Case cases[] = {
        {"M123", "abc123", true}, {"M12", "abcdefgh1", false},        {"M1234567", "abc12", false},
        {"", "", false},          {"佐维佐维", "密码密码密码", true}, {"M123", "", false},
    };
    EXPECT_FALSE(loginEnabled());
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.account) + " / " + c.password);
        // All cases share one screen, so text left by the previous case has to go before the next
        // is typed.
        clear(login->acccountFile());
        clear(login->pwdFile());
        if (*c.account) typeInto(login->acccountFile(), c.account);
        if (*c.password) typeInto(login->pwdFile(), c.password);
        EXPECT_EQ(loginEnabled(), c.enabled);
    }
}

TEST_F(LoginScreenTest, RowsKeepAtMostSixteenUnits) {
    const auto& field = login->acccountFile()->textFileld();
    typeInto(login->acccountFile(), "1234567890123456");
    // The row is full and still has the focus, so this seventeenth unit must be dropped and the
    // first sixteen stay as they were.
    ASSERT_TRUE(automation::typeText("7"));
    EXPECT_EQ(field->text(), "1234567890123456");
    tap(login->acccountFile()->closeIm());
    EXPECT_EQ(field->text(), "");
    tap(field);
    // A paste of 20 letters is shortened to its first 16, "a" to "p", not refused as a whole.
    ASSERT_TRUE(automation::paste("abcdefghijklmnopqrst"));
    EXPECT_EQ(field->text(), "abcdefghijklmnop");
    // A character of two units is never cut in half.
    EXPECT_EQ(ZVLonginTexFileView::limited("123456789012345😀x"), "123456789012345");
}

TEST_F(LoginScreenTest, ClearIconEmptiesTheRowAndDisablesLogin) {
    for (bool account : {true, false}) {
        SCOPED_TRACE(account ? "account" : "password");
        // The second pass starts with the password left over from the first, so both rows are
        // emptied again. Each pass then clears one row while the other stays filled, which shows
        // that one empty row is enough to disable login.
        clear(login->acccountFile());
        clear(login->pwdFile());
        typeInto(login->acccountFile(), "M000000001");
        typeInto(login->pwdFile(), "abc12345");
        ASSERT_TRUE(loginEnabled());
        const auto& row = account ? login->acccountFile() : login->pwdFile();
        EXPECT_FALSE(row->closeIm()->isHidden());
        tap(row->closeIm());
        EXPECT_EQ(row->textFileld()->text(), "");
        EXPECT_TRUE(row->closeIm()->isHidden());
        EXPECT_FALSE(loginEnabled());
    }
}

TEST_F(LoginScreenTest, EyeShowsAndHidesThePassword) {
    const auto& field = login->pwdFile()->textFileld();
    const auto closed = UIImage::imageNamed("icon_close_eye"),
               open = UIImage::imageNamed("icon_open_eye");
    // Without this check two missing images would both be null, and the comparisons below could
    // pass without telling the icons apart.
    ASSERT_TRUE(closed && open);
    EXPECT_TRUE(field->isSecureTextEntry());
    EXPECT_EQ(login->iconEye()->currentImage(), closed);
    tap(login->iconEye());
    EXPECT_FALSE(field->isSecureTextEntry());
    EXPECT_TRUE(login->iconEye()->isSelected());
    EXPECT_EQ(login->iconEye()->currentImage(), open);
    tap(login->iconEye());
    EXPECT_TRUE(field->isSecureTextEntry());
    EXPECT_EQ(login->iconEye()->currentImage(), closed);
}

TEST_F(LoginScreenTest, ModeSwitchChangesTextsAndKeepsTheTyping) {
    typeInto(login->acccountFile(), "someone");
    EXPECT_EQ(login->typeButton()->text(), "用翎岚乐汇账号登录");
    screenshot("appshell-login-own.png");
    struct Expect {
        int64_t mode;
        const char* title;
        const char* accountPlaceholder;
        const char* passwordPlaceholder;
        const char* label;
    };
    // The order matters: the screen starts in mode 1, so the first tap leads to mode 2 and the
    // second back. The label names the mode a tap would switch to, not the current one.
    const Expect after[] = {
        {2, "账  号", "请填写翎岚乐汇账号", "请填写翎岚乐汇密码", "用佐维号登录"},
        {1, "佐维号", "请填写佐维账号", "请填写佐维密码", "用翎岚乐汇账号登录"},
    };
    for (const Expect& e : after) {
        // The button is found by the label it shows at this moment, as each switch changes it.
        ASSERT_TRUE(tapText(login->typeButton()->text()));
        EXPECT_EQ(login->longType(), e.mode);
        EXPECT_EQ(login->acccountFile()->titleLa()->text(), e.title);
        EXPECT_EQ(login->acccountFile()->textFileld()->placeholder(), e.accountPlaceholder);
        EXPECT_EQ(login->pwdFile()->textFileld()->placeholder(), e.passwordPlaceholder);
        EXPECT_EQ(login->typeButton()->text(), e.label);
        EXPECT_EQ(login->acccountFile()->textFileld()->text(), "someone");
        if (e.mode == 2) screenshot("appshell-login-partner.png");
    }
}

TEST_F(LoginScreenTest, SavedLoginPrefillsTheScreen) {
    auto profile = alloc<KBAccountGetModel>();
    profile->zv_id = "M000000001";
    profile->user_id = "10000001";
    profile->user_name = "Alice";
    profile->saveData();
    struct Case {
        const char* type;
        int64_t mode;
        const char* account;
        const char* label;
    };
    // Both cases store the same loginAccount, "alice_p". Mode 2 shows it, while mode 1 has to show
    // the zv_id of the saved profile instead, so the two sources cannot be confused.
    const Case cases[] = {{"2", 2, "alice_p", "用佐维号登录"},
                          {"1", 1, "M000000001", "用翎岚乐汇账号登录"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        NSUserDefaults::standardUserDefaults()->setObject(
            JsonValue{{"loginType", c.type}, {"loginAccount", "alice_p"}, {"loginKey", "翎岚乐汇"}},
            kLoginAccountKey);
        // The record must be stored before this line, because the new controller does the
        // pre-fill. The checks below read the local screen, as login still holds the earlier one.
        window()->setRootViewController(ZVLoginVc::initLoginVC());
        settle();
        auto screen = loginScreen();
        ASSERT_TRUE(screen);
        EXPECT_EQ(screen->longType(), c.mode);
        EXPECT_EQ(screen->acccountFile()->textFileld()->text(), c.account);
        EXPECT_EQ(screen->typeButton()->text(), c.label);
        // Text set by the screen itself does not enable the button.
        EXPECT_FALSE(screen->loginBtn()->isUserInteractionEnabled());
    }
}

TEST_F(LoginScreenTest, LocalChecksSendNothing) {
    struct Case {
        int64_t mode;
        const char* password;
        const char* shown;  // nullptr: the flow starts
    };
    // All three passwords are long enough to enable the button, so the tap reaches the check
    // behind it. Mode 1 refuses digits alone and letters alone; mode 2 lets six digits through.
    const Case cases[] = {
        {1, "12345678", ZVLoginVc::kPasswordRule},
        {1, "abcdefgh", ZVLoginVc::kPasswordRule},
        {2, "123456", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.password) + " mode " + std::to_string(c.mode));
        window()->setRootViewController(ZVLoginVc::initLoginVC());
        settle(3);
        login = loginScreen();
        if (c.mode == 2) {
            ASSERT_TRUE(tapText(login->typeButton()->text()));
        }
        // Counted after the screen has settled and before the tap, so earlier requests do not
        // matter and only growth is judged.
        const size_t before = requestLog().size();
        typeInto(login->acccountFile(), "alice_p");
        typeInto(login->pwdFile(), c.password);
        ASSERT_TRUE(tapText("登 录"));
        if (c.shown) {
            EXPECT_TRUE(shows(c.shown));
            EXPECT_EQ(requestLog().size(), before);
        } else {
            // Only the start of a request is awaited here; whether the host accepts the login is
            // not checked.
            EXPECT_TRUE(waitUntil([&] { return requestLog().size() > before; }));
        }
        settle(3);
    }
    // Return with the button disabled does nothing.
    window()->setRootViewController(ZVLoginVc::initLoginVC());
    settle(3);
    login = loginScreen();
    const size_t before = requestLog().size();
    // Two units are below the account minimum of four and the password is empty, so the button
    // stays off when Return is pressed.
    typeInto(login->acccountFile(), "M1");
    ASSERT_TRUE(automation::pressReturn());
    settle();
    EXPECT_EQ(requestLog().size(), before);
}

TEST_F(LoginScreenTest, GoldenOfTheFreshScreen) {
    // Other fonts would draw different glyphs and fail the image comparison, so the test is
    // skipped without the pinned ones.
    if (!rendertest::pinnedFontsPresent()) GTEST_SKIP() << rendertest::kFontsMissing;
    window()->layoutIfNeeded();
    RenderOptions options;
    options.scale = 1;
    auto surface = Renderer::renderWindow(window(), options);
    PC_EXPECT_GOLDEN(surface.get(), "app/login-own.png");
}

TEST_F(LoginScreenTest, EmptyPasswordIsRefusedWithAToast) {
    // The enabling rule keeps the button off, so the check shows only on a
    // direct call.
    login->loginAction();
    settle(0.3);
    EXPECT_TRUE(shows(ZVLoginVc::kEmptyPassword));
    // The whole log is checked, not its growth, so this also needs the launch to have sent
    // nothing.
    EXPECT_TRUE(requestLog().empty());
}

TEST_F(LoginScreenTest, LoadingClearsTheStoredSession) {
    // Stored after SetUp has already loaded one login screen, so only the loading of the next one
    // can account for the keys being gone.
    JTCache::sharedCache()->setObject(std::string("old"), JTCacheKeys::kToken);
    JTCache::sharedCache()->setObject(std::string("[]"), JTCacheKeys::kFriendDataKey);
    window()->setRootViewController(ZVLoginVc::initLoginVC());
    settle();
    EXPECT_FALSE(JTCache::sharedCache()->objectForKey(JTCacheKeys::kToken));
    EXPECT_FALSE(JTCache::sharedCache()->objectForKey(JTCacheKeys::kFriendDataKey));
    EXPECT_FALSE(login->sliderView()->isHidden() == false);
    EXPECT_FALSE(login->sliderSuccess());
}

}  // namespace
}  // namespace shelltest
