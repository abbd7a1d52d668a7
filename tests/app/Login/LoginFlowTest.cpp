// The two sign-in flows against the local service host: the digests, the
// saved records, the slider when the host asks for it, and the partner
// token handed from step 1 to step 2 without being stored.
#include <set>

#include "Automation/Typing.h"
#include "Foundation/NSUserDefaults.h"
#include "Kits/Logging/LogCapture.h"
#include "Vessa/Cache/JTCache.h"
#include "Vessa/Cache/JTCacheKeys.h"
#include "Vessa/Networking/Login/KBLoginRequest.h"
#include "Vessa/Networking/Requests/RXRequestBase.h"
#include "Vessa/Networking/Session/RXLogonSingleton.h"
#include "WebKit/FakeWebEngine.h"
#include "WebKit/WKWebView.h"
#include "app/Login/ZVLoginSettings.h"
#include "app/Slider/ZVAliSilderVerifyView.h"
#include "app/Tools/ZVStringTools.h"
#include "tests/app/Shell/AppShellFixture.h"

namespace shelltest {
namespace {

using platform::webkit::FakeWebEngine;

// Collects the field names that the host logged for a request, without their values. An entry with
// no "fields" gives an empty set. Comparing whole sets catches an extra field as well as a missing
// one, whatever the order sent.
std::set<std::string> fields(const devhost::LogEntry& e) {
    std::set<std::string> out;
    if (auto f = e.body.find("fields"); f != e.body.end())
        for (const auto& k : *f) out.insert(k.get<std::string>());
    return out;
}

// Starts each test on a freshly launched login screen and drives it by typing and tapping. The
// results are read from three sides: the screen, the saved records and the host's request log.
class LoginFlowTest : public AppShellTest {
  protected:
    void SetUp() override {
        AppShellTest::SetUp();
        launch();
        login = loginScreen();
        ASSERT_TRUE(login);
    }
    // Taps the mode label by whatever text it shows now, so the helper does not depend on the
    // wording. A failed ASSERT leaves only this helper; the test itself carries on.
    void toPartnerMode() { ASSERT_TRUE(tapText(login->typeButton()->text())); }
    // Plays the user's part of the check by triggering "verify" in the fake web engine behind the
    // slider, then allows time for the result to reach the screen. The slider page must be loaded
    // first, so tests call this once the slider has appeared.
    void passSlider() {
        auto* fake = FakeWebEngine::of(*login->sliderView()->webView());
        ASSERT_TRUE(fake);
        ASSERT_TRUE(fake->trigger("verify"));
        settle(0.2);
        ASSERT_TRUE(login->sliderSuccess());
    }
    Ref<ZVLoginVc> login;
};

TEST_F(LoginFlowTest, DigestsMatchFixedVectors) {
    // Own login: only the account is upper-cased; the key follows the inner
    // digest. Partner login: the account is lower-cased, the salt follows.
    EXPECT_EQ(KBLoginRequest::hashForLoginKey("k3y", "abc12345", "m000000001"),
              "5d042051aa9c9781752af94a82579676");
    EXPECT_EQ(ZVLoginVc::partnerPasswordDigest("ALICE_P", "p@ss1234", "testsaltw_7"),
              "db42469860fc2d17b7aec1f616dd57e0");
    // The first nine bytes, "testsaltw", fill exactly three base64 groups, "dGVzdHNhbHR3". That
    // start stays the same whatever number follows the word, and the partner test searches the
    // logs for it.
    EXPECT_EQ(base64EncodeString("testsaltw_7"), "dGVzdHNhbHR3Xzc=");
    // The draw is random, so only its range of 0 to 99 is checked, over enough draws to make a
    // stray value likely to show.
    for (int i = 0; i < 200; ++i) {
        const int64_t n = ZVLoginSettings::drawSaltNumber();
        ASSERT_GE(n, 0);
        ASSERT_LE(n, 99);
    }
    EXPECT_EQ(ZVLoginSettings::partnerSalt("testsaltw", 0), "testsaltw_0");
    EXPECT_EQ(ZVLoginSettings::partnerSaltWord(), kSaltWord);
}

TEST_F(LoginFlowTest, OwnAccountSignInWithALowerCaseAccountReachesTheTabs) {
    signInThroughScreen("m000000001", kAlicePassword);
    ASSERT_TRUE(waitUntil([&] { return tabBar() != nullptr; }));
    settle();
    const auto logins = requestLog("/api/srvc/v2/login");
    ASSERT_EQ(logins.size(), 1u);
    // Exactly three fields: without a slider check, none of its fields may be sent.
    EXPECT_EQ(fields(logins[0]), (std::set<std::string>{"zvid", "key", "hash"}));
    EXPECT_TRUE(RXLogonSingleton::shared()->hasLogin());
    EXPECT_EQ(RXLogonSingleton::shared()->zv_id(), std::optional<std::string>("m000000001"));
    auto defaults = NSUserDefaults::standardUserDefaults();
    const JsonValue info = defaults->objectForKey(kMyUserInforKey);
    EXPECT_EQ(info.value("zvid", ""), "m000000001");
    EXPECT_EQ(info.value("key", "").size(), 32u);
    EXPECT_EQ(
        defaults->objectForKey(kLoginAccountKey),
        (JsonValue{{"loginType", "1"}, {"loginAccount", "m000000001"}, {"loginKey", "翎岚乐汇"}}));
    // The token goes to the cache, while the user record and the account record above are in the
    // defaults.
    EXPECT_TRUE(JTCache::sharedCache()->objectForKey(JTCacheKeys::kToken));
}

TEST_F(LoginFlowTest, ReturnKeySignsInOnceTheButtonIsEnabled) {
    typeInto(login->acccountFile(), kAlice);
    typeInto(login->pwdFile(), kAlicePassword);
    ASSERT_TRUE(automation::pressReturn());
    ASSERT_TRUE(waitUntil([&] { return tabBar() != nullptr; }));
    // Exactly one request: the return key must not submit twice.
    EXPECT_EQ(requestLog("/api/srvc/v2/login").size(), 1u);
}

TEST_F(LoginFlowTest, OwnAccountRefusalShowsTheBoxAndKeepsTheTyping) {
    signInThroughScreen(kAlice, "wrong1234");
    ASSERT_TRUE(waitUntil([&] { return shows("账号或密码错误"); }));
    // The same object, not merely another login screen, so the screen was neither left nor
    // rebuilt.
    EXPECT_EQ(loginScreen(), login);
    EXPECT_EQ(login->acccountFile()->textFileld()->text(), kAlice);
    EXPECT_EQ(login->pwdFile()->textFileld()->text(), "wrong1234");
    EXPECT_TRUE(login->sliderView()->isHidden());
    EXPECT_FALSE(RXLogonSingleton::shared()->hasLogin());
}

TEST_F(LoginFlowTest, ServerAskingForTheSliderGatesTheNextAttempt) {
    // Plants the slider demand for the first attempt; the last one in this test has to get the
    // host's own answer to reach the tabs.
    fault("POST", "/api/srvc/v2/login", {{"reply", {{"s", "-2"}, {"m", "请完成滑动验证"}}}});
    signInThroughScreen(kAlice, kAlicePassword);
    ASSERT_TRUE(waitUntil([&] { return shows("请完成滑动验证"); }));
    EXPECT_FALSE(login->sliderView()->isHidden());
    EXPECT_FALSE(login->sliderSuccess());
    auto* fake = FakeWebEngine::of(*login->sliderView()->webView());
    ASSERT_TRUE(fake && fake->currentURL());
    EXPECT_EQ(fake->currentURL()->path(), resources() + "/zv_slider.html");
    ASSERT_TRUE(tapText("确定"));
    screenshot("appshell-login-slider.png");
    // As wide as the screen, 40 points high, 5 points under the mode label.
    const CGRect frame = login->sliderView()->frame();
    EXPECT_EQ(frame.size, CGSizeMake(375, 40));
    EXPECT_EQ(frame.origin.x, 0);
    EXPECT_EQ(frame.origin.y, CGRectGetMaxY(login->typeButton()->frame()) + 5);

    // Not passed yet: refused locally.
    const size_t keys = requestLog("/api/srvc/v1/loginkeyget").size();
    ASSERT_TRUE(tapText("登 录"));
    EXPECT_TRUE(shows(ZVLoginVc::kSliderFirst));
    EXPECT_EQ(requestLog("/api/srvc/v1/loginkeyget").size(), keys);
    ASSERT_TRUE(tapText("确定"));

    passSlider();
    EXPECT_EQ(login->zvSliderData()->value("extra", ""), "x");
    ASSERT_TRUE(tapText("登 录"));
    ASSERT_TRUE(waitUntil([&] { return tabBar() != nullptr; }));
    const auto logins = requestLog("/api/srvc/v2/login");
    // The newest entry is the attempt made after the check; earlier ones may be in the log too.
    ASSERT_FALSE(logins.empty());
    EXPECT_EQ(fields(logins.back()),
              (std::set<std::string>{"zvid", "key", "hash", "scene", "sig", "sessionId", "token"}));
}

TEST_F(LoginFlowTest, RefusalOtherThanTheSliderForgetsAPassedCheck) {
    fault("POST", "/api/srvc/v2/login", {{"reply", {{"s", "-2"}, {"m", "请完成滑动验证"}}}});
    // The wrong password matters later: once the check is passed, the host's own refusal is what
    // the second attempt must meet.
    signInThroughScreen(kAlice, "wrong1234");
    ASSERT_TRUE(waitUntil([&] { return shows("请完成滑动验证"); }));
    ASSERT_TRUE(tapText("确定"));
    passSlider();
    ASSERT_TRUE(tapText("登 录"));
    ASSERT_TRUE(waitUntil([&] { return shows("账号或密码错误"); }));
    // The check was used up by the refused attempt, so both its data and the passed state are gone
    // and the user has to slide again.
    EXPECT_FALSE(login->zvSliderData());
    EXPECT_FALSE(login->sliderSuccess());
    ASSERT_TRUE(tapText("确定"));
    // Passed a second time so that the mode switch has a check to forget.
    passSlider();
    // A mode switch hides the slider and forgets the check.
    toPartnerMode();
    EXPECT_TRUE(login->sliderView()->isHidden());
    EXPECT_FALSE(login->sliderSuccess());
    EXPECT_FALSE(login->zvSliderData());
}

TEST_F(LoginFlowTest, PartnerSignInTradesTheTokenInMemoryOnce) {
    // Capturing starts before anything is typed, so the search at the end covers the whole
    // sign-in.
    kits::testing::LogCapture logs;
    toPartnerMode();
    // Nothing in the defaults may carry a partner token into a later GET.
    auto defaults = NSUserDefaults::standardUserDefaults();
    signInThroughScreen("ALICE_P", kPartnerPassword);
    ASSERT_TRUE(waitUntil([&] { return tabBar() != nullptr; }));
    settle();
    const auto step1 = requestLog("/v1/users/login");
    ASSERT_EQ(step1.size(), 1u);
    EXPECT_EQ(fields(step1[0]), (std::set<std::string>{"userName", "random", "password"}));
    const auto step2 = requestLog("/v1/users/vantrelLogin");
    ASSERT_EQ(step2.size(), 1u);
    EXPECT_TRUE(step2[0].xToken);
    // A null JsonValue here means that nothing is stored under the key, even though step 2 carried
    // the token.
    EXPECT_EQ(defaults->objectForKey(RXAccountTokenDefaultsKey), JsonValue());
    // The account is saved as typed, in upper case, although the partner digest lower-cases it.
    EXPECT_EQ(
        defaults->objectForKey(kLoginAccountKey),
        (JsonValue{{"loginType", "2"}, {"loginAccount", "ALICE_P"}, {"loginKey", "翎岚乐汇"}}));
    EXPECT_TRUE(RXLogonSingleton::shared()->hasLogin());
    for (const auto& e : requestLog()) {
        // Matches on the start of the target, so a query string after the path does not matter.
        // Every request but step 2 must go without the token.
        if (e.target.rfind("/v1/users/vantrelLogin", 0) != 0) {
            EXPECT_FALSE(e.xToken) << e.target;
        }
    }
    // Neither the salt word nor the password or its digest reaches a log.
    for (const auto& m : logs.messages()) {
        EXPECT_EQ(m.text.find(kSaltWord), std::string::npos) << m.text;
        EXPECT_EQ(m.text.find(kPartnerPassword), std::string::npos) << m.text;
        EXPECT_EQ(m.text.find("dGVzdHNhbHR3"), std::string::npos) << m.text;
    }
}

TEST_F(LoginFlowTest, PartnerRefusalAskingForTheSliderShowsIt) {
    toPartnerMode();
    fault("POST", "/v1/users/login",
          {{"reply", {{"code", "0"}, {"msg", ZVLoginVc::kSliderFirst}, {"data", nullptr}}}});
    signInThroughScreen(kPartnerName, kPartnerPassword);
    ASSERT_TRUE(waitUntil([&] { return !login->sliderView()->isHidden(); }));
    settle();
    EXPECT_TRUE(shows(ZVLoginVc::kSliderFirst));
    auto* fake = FakeWebEngine::of(*login->sliderView()->webView());
    ASSERT_TRUE(fake && fake->currentURL());
    // The partner mode loads its own slider page, not the zv_slider.html of the own login.
    EXPECT_EQ(fake->currentURL()->path(), resources() + "/app_slider.html");
    ASSERT_TRUE(tapText("确定"));
    passSlider();
    // The partner check is kept apart from zvSliderData(), which belongs to the own login.
    ASSERT_TRUE(login->appSliderData());
    ASSERT_TRUE(tapText("登 录"));
    ASSERT_TRUE(waitUntil([&] { return tabBar() != nullptr; }));
    const auto step1 = requestLog("/v1/users/login");
    ASSERT_FALSE(step1.empty());
    // The slider adds four fields to the usual three, and two have other names than in the own
    // login: aliyunToken and aliyunSessionId.
    EXPECT_EQ(fields(step1.back()),
              (std::set<std::string>{"userName", "random", "password", "aliyunToken", "sig",
                                     "aliyunSessionId", "scene"}));
}

TEST_F(LoginFlowTest, PartnerRefusalOtherwiseIsAToast) {
    toPartnerMode();
    signInThroughScreen(kPartnerName, "wrong-pass");
    ASSERT_TRUE(waitUntil([&] { return shows("账号或密码错误"); }));
    EXPECT_TRUE(login->sliderView()->isHidden());
    // A refusal at step 1 ends the flow: step 2 is not sent.
    EXPECT_TRUE(requestLog("/v1/users/vantrelLogin").empty());
    EXPECT_EQ(loginScreen(), login);
}

}  // namespace
}  // namespace shelltest
