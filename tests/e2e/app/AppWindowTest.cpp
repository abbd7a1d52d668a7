// The run command in a window under a virtual X server, driven as a person
// would with the X pointer and keyboard: a click into the account field,
// typing, the password likewise, a click on the login button; the window's
// own picture (xwd) then matches the renderer's picture of the same moment.
// On the real web engine, the partner sign-in's slider is dragged with the
// mouse. Skipped, saying why, without Xvfb and the X tools.
#include <gtest/gtest.h>

#include <cairo.h>
#include <signal.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Testing/Golden/GoldenImage.h"
#include "Testing/Harness.h"
#include "platform/Automation/ControlClient.h"
#include "platform/Display/XServer.h"
#include "devhost/TestClient.h"
#include "tests/app/Main/SpawnedProgram.h"
#include "tests/e2e/app/SliderPicture.h"

namespace {

namespace fs = std::filesystem;
using apptest::Program;
using platform::testing::testOutputPath;

class AppWindowTest : public ::testing::Test {
  protected:
    // The web engine the app runs pages on.
    virtual const char* webEngine() const { return "fake"; }

    void SetUp() override {
        if (!x_.start()) GTEST_SKIP() << "no virtual X server: " << x_.whyNot();
        // DISPLAY is set: the run command opens a window.
        ASSERT_TRUE(run_.spawn({"/bin/bash", PC_SOURCE_DIR "/scripts/run.sh", "--skip-setup",
                                "--no-build", "--build-dir", PC_BINARY_DIR, "--port", "0", "--home",
                                home_, "--control", socket_, "--web-engine", webEngine()}));
        port_ = std::stoi(run_.lineStartingWith("devhost: http://127.0.0.1:")
                              .substr(std::string("devhost: http://127.0.0.1:").size()));
        const std::string ready = run_.lineStartingWith("PHONECLIENT_READY");
        ASSERT_NE(ready.find("window=1"), std::string::npos) << ready << run_.errors();
        client_ = std::make_unique<automationtest::ControlClient>(socket_);
        ASSERT_TRUE(client_->connected());
        // The window maps shortly after the start; each round trip lets the
        // app's loop turn before the X server is asked again.
        for (int i = 0; i < 50 && windowId_.empty(); ++i) {
            client_->ok(JsonValue{{"cmd", "dump"}});
            windowId_ = visibleWindow();
        }
        ASSERT_FALSE(windowId_.empty()) << "a visible window on the X server";
    }
    void TearDown() override {
        client_.reset();
        if (run_.pid() <= 0) return;
        ASSERT_EQ(::kill(run_.pid(), SIGTERM), 0);
        EXPECT_EQ(run_.wait(), 0) << run_.errors();
    }

    // The id of the app's visible window, "" while there is none.
    static std::string visibleWindow() {
        Program search;
        if (!search.spawn(
                {"/usr/bin/env", "xdotool", "search", "--onlyvisible", "--name", "PhoneClient"}))
            return {};
        std::string id = search.firstLine(5);
        search.wait();
        return id;
    }
    void xdotool(const std::vector<std::string>& args) {
        std::vector<std::string> argv{"xdotool"};
        argv.insert(argv.end(), args.begin(), args.end());
        ASSERT_EQ(displaytest::runProgram(argv), 0);
    }
    // Clicks the middle of the view the query names, at the place the
    // control socket reports for it (window points are window pixels at
    // zoom 1).
    void clickOn(const JsonValue& query) {
        JsonValue cmd = query;
        cmd["cmd"] = "wait";
        cmd["timeout"] = kWaitSeconds;
        const JsonValue frame = client_->ok(cmd)["view"]["frame"];
        ASSERT_EQ(frame.size(), 4u);
        const long x = std::lround(frame[0].get<double>() + frame[2].get<double>() / 2);
        const long y = std::lround(frame[1].get<double>() + frame[3].get<double>() / 2);
        xdotool({"mousemove", "--sync", "--window", windowId_, std::to_string(x), std::to_string(y),
                 "click", "1"});
    }
    // A person taps beside the fields to put the keyboard away when it
    // covers the login button (on a 375x667 screen it does); waits until it
    // has gone.
    void dismissKeyboard() {
        xdotool({"mousemove", "--sync", "--window", windowId_, "20", "230", "click", "1"});
        const bool gone = platform::testing::waitFor(
            [&] { return tree().find("UIKeyboardPanelView") == std::string::npos; }, kWaitSeconds);
        ASSERT_TRUE(gone) << "the keyboard went away:\n" << tree();
    }
    void typeKeys(const std::string& text) { xdotool({"type", "--delay", "25", text}); }
    // Waits until the field showing `hint` holds the focus: a click becomes a
    // tap only when the app's loop handles it, and keys typed before that
    // would reach no field.
    void waitFocused(const std::string& hint) {
        const bool focused = platform::testing::waitFor(
            [&] {
                std::istringstream tree(
                    client_->ok(JsonValue{{"cmd", "dump"}})["tree"].get<std::string>());
                for (std::string line; std::getline(tree, line);)
                    if (line.find("\"" + hint + "\"") != std::string::npos &&
                        line.find(" first") != std::string::npos)
                        return true;
                return false;
            },
            kWaitSeconds);
        ASSERT_TRUE(focused) << hint;
    }
    std::string tree() {
        return client_->ok(JsonValue{{"cmd", "dump"}})["tree"].get<std::string>();
    }
    bool waitFor(const JsonValue& query) {
        JsonValue cmd = query;
        cmd["cmd"] = "wait";
        cmd["timeout"] = kWaitSeconds;
        return client_->command(cmd).value("ok", false);
    }

    // Generous: a sanitizer build on a busy machine; a wait ends as soon as
    // its view is there.
    static constexpr int kWaitSeconds = 40;

    int port_ = 0;
    displaytest::XServer x_;
    platform::testing::Harness harness_;
    std::string home_ = harness_.home() + "/app";
    std::string socket_ = harness_.home() + "/c.sock";
    Program run_;
    std::unique_ptr<automationtest::ControlClient> client_;
    std::string windowId_;
};

TEST_F(AppWindowTest, ClicksAndKeysSignInAndTheWindowShowsTheRenderersPicture) {
    clickOn({{"text", "请填写佐维号"}});
    waitFocused("请填写佐维号");
    typeKeys("M000000004");
    ASSERT_TRUE(waitFor({{"text", "M000000004"}})) << "the typed account reached the field:\n"
                                                   << tree();
    clickOn({{"text", "请填写佐维密码"}});
    waitFocused("请填写佐维密码");
    typeKeys("test-only-4");
    // The login button is enabled only once the app has taken every key; the
    // password shows as one dot per character.
    std::string dots;
    for (int i = 0; i < 11; ++i) dots += "\u2022";
    ASSERT_TRUE(waitFor({{"text", dots}})) << "the typed password reached the field:\n" << tree();
    dismissKeyboard();
    clickOn({{"text", "登 录"}});
    ASSERT_TRUE(waitFor({{"className", "UITabBarButton"}})) << "signed in to the tab shell:\n"
                                                            << tree();
    // Let the tab shell's frame reach the window: a few loop turns.
    for (int i = 0; i < 5; ++i) client_->ok(JsonValue{{"cmd", "dump"}});

    const std::string xwdFile = testOutputPath("e2e_window.xwd");
    const std::string shot = testOutputPath("e2e_window.png");
    const std::string rendered = testOutputPath("e2e_window_renderer.png");
    fs::remove(rendered);
    client_->ok(JsonValue{{"cmd", "screenshot"}, {"path", rendered}, {"scale", 1}});
    ASSERT_EQ(displaytest::runProgram({"xwd", "-silent", "-id", windowId_, "-out", xwdFile}), 0);
    ASSERT_EQ(displaytest::runProgram({"convert", "xwd:" + xwdFile, "png:" + shot}), 0);

    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> picture(
        cairo_image_surface_create_from_png(shot.c_str()), &cairo_surface_destroy);
    ASSERT_EQ(cairo_surface_status(picture.get()), CAIRO_STATUS_SUCCESS);
    EXPECT_EQ(cairo_image_surface_get_width(picture.get()), 375);
    EXPECT_EQ(cairo_image_surface_get_height(picture.get()), 667);
    platform::testing::GoldenOptions tolerant;
    tolerant.update = false;
    const auto result = platform::testing::compareWithGolden(picture.get(), rendered, tolerant);
    if (result.outcome == platform::testing::GoldenResult::Outcome::Skipped)
        GTEST_SKIP() << result.message;
    EXPECT_EQ(result.outcome, platform::testing::GoldenResult::Outcome::Matched) << result.message;
    EXPECT_LE(result.differing, 40u) << result.message;
}

class RealWebEngineWindowTest : public AppWindowTest {
  protected:
    const char* webEngine() const override { return "wpe"; }
    // The renderer's picture at one pixel a point: the window's pixels.
    void shot(const std::string& path) {
        fs::remove(path);
        client_->ok(JsonValue{{"cmd", "screenshot"}, {"path", path}, {"scale", 1}});
    }
    // The window's own picture, as the X server shows it.
    void windowShot(const std::string& name) {
        const std::string xwdFile = testOutputPath(name + ".xwd");
        ASSERT_EQ(displaytest::runProgram({"xwd", "-silent", "-id", windowId_, "-out", xwdFile}),
                  0);
        ASSERT_EQ(displaytest::runProgram(
                      {"convert", "xwd:" + xwdFile, "png:" + testOutputPath(name + ".png")}),
                  0);
    }
};

// The partner sign-in in the window on the real engine: the slider's knob is
// pressed, moved and let go with the X pointer, the page passes the check,
// and the login then goes through.
TEST_F(RealWebEngineWindowTest, TheSliderIsDraggedWithTheMouseAndTheSignInCompletes) {
    auto r = devhost::testing::TestClient(uint16_t(port_))
                 .send("POST", "/__dev/slider",
                       JsonValue{{"partner_userName", "dave_p"}, {"required", true}}.dump());
    ASSERT_TRUE(r.ok && r.status == 200) << r.error << " " << r.body;
    clickOn({{"text", "用翎岚乐汇账号登录"}});
    clickOn({{"text", "请填写翎岚乐汇账号"}});
    waitFocused("请填写翎岚乐汇账号");
    typeKeys("dave_p");
    ASSERT_TRUE(waitFor({{"text", "dave_p"}})) << tree();
    clickOn({{"text", "请填写翎岚乐汇密码"}});
    waitFocused("请填写翎岚乐汇密码");
    typeKeys("test-only-p4");
    std::string dots;
    for (int i = 0; i < 12; ++i) dots += "\u2022";
    ASSERT_TRUE(waitFor({{"text", dots}})) << tree();
    dismissKeyboard();
    clickOn({{"text", "登 录"}});
    clickOn({{"text", "确定"}});  // the notice that the slider comes first
    JsonValue wait = {{"cmd", "wait"}, {"className", "WKWebView"}, {"timeout", kWaitSeconds}};
    const JsonValue frame = client_->ok(wait)["view"]["frame"];
    ASSERT_EQ(frame.size(), 4u) << frame.dump();
    const slidertest::SliderPlace slider(frame);

    const std::string before = testOutputPath("e2e_window_slider_before.png");
    ASSERT_TRUE(slidertest::waitForPicture([&](const std::string& p) { shot(p); }, before, slider,
                                           slidertest::showsTrack, 60))
        << "the slider page was drawn: " << before;
    windowShot("e2e_window_slider_before_x");

    // Press on the knob, move right in steps, let go past the end.
    const auto px = [](double v) { return std::to_string(std::lround(v)); };
    std::vector<std::string> drag{"mousemove",       "--sync",          "--window",  windowId_,
                                  px(slider.knob.x), px(slider.knob.y), "mousedown", "1"};
    for (int i = 1; i <= 10; ++i) {
        const double x = slider.knob.x + (slider.end.x - slider.knob.x) * i / 10;
        for (const std::string& a :
             {std::string("mousemove"), std::string("--sync"), std::string("--window"), windowId_,
              px(x), px(slider.knob.y), std::string("sleep"), std::string("0.03")})
            drag.push_back(a);
    }
    drag.push_back("mouseup");
    drag.push_back("1");
    xdotool(drag);

    const std::string after = testOutputPath("e2e_window_slider_after.png");
    ASSERT_TRUE(slidertest::waitForPicture([&](const std::string& p) { shot(p); }, after, slider,
                                           slidertest::showsPassed, 40))
        << "the page passed the check: " << after;
    windowShot("e2e_window_slider_after_x");
    // The page's message travels beside its picture: let it land.
    for (int i = 0; i < 5; ++i) client_->ok(JsonValue{{"cmd", "dump"}});
    clickOn({{"text", "登 录"}});
    ASSERT_TRUE(waitFor({{"className", "UITabBarButton"}})) << "signed in to the tab shell:\n"
                                                            << tree();
}

}  // namespace
