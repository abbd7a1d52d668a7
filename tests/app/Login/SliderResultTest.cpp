// The slider check's result reaches the host whichever name its session id
// comes under: "sid" (the check vendor's script) or "sessionId" (the app's
// own slider pages). The host refuses a login whose slider fields are empty,
// so a dropped id keeps the user out for good.
#include "Automation/Typing.h"
#include "WebKit/FakeWebEngine.h"
#include "WebKit/WKWebView.h"
#include "app/Slider/ZVAliSilderVerifyView.h"
#include "tests/app/Shell/AppShellFixture.h"

namespace shelltest {
namespace {

using platform::webkit::FakeWebEngine;

struct SliderCase {
    const char* name;
    bool partner;
    const char* sessionKey;
};

class SliderResultTest : public AppShellTest, public ::testing::WithParamInterface<SliderCase> {};

TEST_P(SliderResultTest, PassedCheckSignsInThroughAHostThatRequiresIt) {
    const SliderCase& c = GetParam();
    server_->withState([](devhost::State& st) { st.userById("10000001")->sliderRequired = true; });
    launch();
    auto login = loginScreen();
    ASSERT_TRUE(login);
    if (c.partner) {
        ASSERT_TRUE(tapText(login->typeButton()->text()));
        signInThroughScreen(kPartnerName, kPartnerPassword);
    } else {
        signInThroughScreen(kAlice, kAlicePassword);
    }
    ASSERT_TRUE(waitUntil([&] { return !login->sliderView()->isHidden() && shows("确定"); }));
    ASSERT_TRUE(tapText("确定"));

    auto* fake = FakeWebEngine::of(*login->sliderView()->webView());
    ASSERT_TRUE(fake);
    fake->simulateScriptMessage(
        "successCallback", {{"sig", "sig-1"}, {c.sessionKey, "session-1"}, {"token", "tok-1"}});
    settle(0.2);
    ASSERT_TRUE(login->sliderSuccess());
    ASSERT_TRUE(tapText("登 录"));
    EXPECT_TRUE(waitUntil([&] { return tabBar() != nullptr; }))
        << "the host refused the slider fields";
}

INSTANTIATE_TEST_SUITE_P(SessionIdNames, SliderResultTest,
                         ::testing::Values(SliderCase{"OwnVendorSid", false, "sid"},
                                           SliderCase{"OwnPageSessionId", false, "sessionId"},
                                           SliderCase{"PartnerVendorSid", true, "sid"},
                                           SliderCase{"PartnerPageSessionId", true, "sessionId"}),
                         [](const ::testing::TestParamInfo<SliderCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace shelltest
