// The desktop window under a virtual X server, driven with real X input:
// a click focuses the field, typed keys, Backspace and Return reach it, a
// click presses the button, the window's screenshot shows the renderer's
// picture, and a quit request runs the close handler.
#include <cairo.h>
#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <string>

#include "Automation/ClockPump.h"
#include "Display/Display.h"
#include "Foundation/RunLoop/NSRunLoop.h"
#include "Render/RenderHooks.h"
#include "Testing/Golden/GoldenImage.h"
#include "Testing/Harness.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIButton.h"
#include "UIKit/UITextField.h"
#include "UIKit/UIWindow.h"
#include "XServer.h"

namespace {

using platform::testing::testOutputPath;

class Presses : public NSObject {
    PF_CLASS(Presses, NSObject)
  public:
    int pressed = 0;
    int returned = 0;
    void press() { ++pressed; }
    void didReturn() { ++returned; }
};

class DisplayWindowTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        server_ = new displaytest::XServer;
        if (!server_->start()) skipReason_ = server_->whyNot();
    }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }

    void SetUp() override {
        if (!skipReason_.empty()) GTEST_SKIP() << "no virtual X server: " << skipReason_;
        ::setenv("PHONECLIENT_RESOURCES",
                 (platform::testing::repositoryRoot() + "/resources").c_str(), 1);
        ::setenv("SDL_VIDEODRIVER", "x11", 1);
        platform::render::install();

        window->initWithFrame(CGRectMake(0, 0, 375, 667));
        window->setBackgroundColor(UIColor(1, 1, 1, 1));
        field->initWithFrame(CGRectMake(20, 100, 335, 40));
        field->setBorderStyle(UITextBorderStyle::RoundedRect);
        field->setPlaceholder("手机号");
        field->addTarget(presses, &Presses::didReturn, UIControlEvents::EditingDidEndOnExit);
        window->addSubview(field);
        button = UIButton::buttonWithType(UIButtonType::System);
        button->setFrame(CGRectMake(20, 160, 335, 44));
        button->setTitle("登录", UIControlState::Normal);
        button->setBackgroundColor(UIColor(0.94, 0.94, 0.96, 1));
        button->addTarget(presses, &Presses::press, UIControlEvents::TouchUpInside);
        window->addSubview(button);
        window->makeKeyAndVisible();

        if (!display->open(window, 1))
            GTEST_SKIP() << "the window cannot open: " << display->lastError();
        ASSERT_TRUE(run([&] { return display->framesShown() > 0; }));
        windowId = std::to_string(display->nativeWindowId());
        ASSERT_NE(windowId, "0");
    }

    // Runs the main loop (the window's frames among it) until `until`.
    static bool run(const std::function<bool()>& until) { return automation::runFor(5, until); }

    // xdotool against the window; the pointer and keys go through XTEST,
    // as a person's would.
    void click(int x, int y) {
        ASSERT_EQ(displaytest::runProgram({"xdotool", "mousemove", "--sync", "--window", windowId,
                                           std::to_string(x), std::to_string(y), "click", "1"}),
                  0);
    }
    void xdotool(const std::vector<std::string>& args) {
        std::vector<std::string> argv{"xdotool"};
        argv.insert(argv.end(), args.begin(), args.end());
        ASSERT_EQ(displaytest::runProgram(argv), 0);
    }

    static inline displaytest::XServer* server_ = nullptr;
    static inline std::string skipReason_;

    platform::testing::Harness harness;
    Ref<UIWindow> window = alloc<UIWindow>();
    Ref<UITextField> field = alloc<UITextField>();
    Ref<UIButton> button;
    Ref<Presses> presses = alloc<Presses>();
    std::unique_ptr<platform::Display> display = std::make_unique<platform::Display>();
    std::string windowId;
};

TEST_F(DisplayWindowTest, ClicksAndKeysReachTheScreenAndTheWindowShowsItsPicture) {
    click(100, 120);
    ASSERT_TRUE(run([&] { return field->isFirstResponder(); }));

    xdotool({"type", "--delay", "5", "M1234x"});
    xdotool({"key", "BackSpace"});
    EXPECT_TRUE(run([&] { return field->text() == "M1234"; })) << field->text();
    xdotool({"key", "Return"});
    EXPECT_TRUE(run([&] { return presses->returned == 1; }));
    EXPECT_EQ(field->text(), "M1234");  // the field never holds a line break

    click(187, 182);
    EXPECT_TRUE(run([&] { return presses->pressed == 1; }));
    EXPECT_EQ(presses->pressed, 1);

    // The window shows the screen as it is now.
    display->update();
    const std::string xwdFile = testOutputPath("display_window.xwd");
    const std::string shot = testOutputPath("display_window.png");
    const std::string rendered = testOutputPath("display_renderer.png");
    ASSERT_EQ(displaytest::runProgram({"xwd", "-silent", "-id", windowId, "-out", xwdFile}), 0);
    ASSERT_EQ(displaytest::runProgram({"convert", "xwd:" + xwdFile, "png:" + shot}), 0);
    UISnapshotOptions options;
    options.scale = 1;
    ASSERT_TRUE(UIApplication::sharedApplication()->snapshotPNG(rendered, options));

    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> picture(
        cairo_image_surface_create_from_png(shot.c_str()), &cairo_surface_destroy);
    ASSERT_EQ(cairo_surface_status(picture.get()), CAIRO_STATUS_SUCCESS);
    platform::testing::GoldenOptions tolerant;
    tolerant.update = false;
    const auto result = platform::testing::compareWithGolden(picture.get(), rendered, tolerant);
    if (result.outcome == platform::testing::GoldenResult::Outcome::Skipped)
        GTEST_SKIP() << result.message;
    EXPECT_EQ(result.outcome, platform::testing::GoldenResult::Outcome::Matched) << result.message;
    // The window shows the renderer's pixels one to one; the share the
    // comparison allows would still pass a frame missing a typed character
    // (a few hundred pixels), so the count is held tighter too.
    EXPECT_LE(result.differing, 40u) << result.message;
}

TEST_F(DisplayWindowTest, TypingReachesOnlyAFocusedTextInput) {
    // Nothing has the focus: keys pressed over the window go nowhere.
    xdotool({"mousemove", "--sync", "--window", windowId, "187", "400"});
    xdotool({"type", "--delay", "5", "abc"});
    EXPECT_EQ(field->text(), "");

    // X delivers in order: by the time "ok" arrives, "abc" was dropped.
    click(100, 120);
    ASSERT_TRUE(run([&] { return field->isFirstResponder(); }));
    xdotool({"type", "--delay", "5", "ok"});
    EXPECT_TRUE(run([&] { return field->text().size() >= 2; }));
    EXPECT_EQ(field->text(), "ok");
}

TEST_F(DisplayWindowTest, AQuitRequestRunsTheCloseHandler) {
    int closed = 0;
    display->setCloseHandler([&] {
        ++closed;
        display->close();
    });
    // SIGINT becomes the desktop's quit event while the window is open.
    struct sigaction current {};
    ASSERT_EQ(::sigaction(SIGINT, nullptr, &current), 0);
    ASSERT_NE(current.sa_handler, SIG_DFL) << "the window did not take over SIGINT";
    ::raise(SIGINT);
    EXPECT_TRUE(run([&] { return closed == 1; }));
    EXPECT_FALSE(display->isOpen());
    EXPECT_FALSE(platform::terminationCode().has_value());
}

TEST_F(DisplayWindowTest, WithoutAHandlerClosingStopsTheMainLoop) {
    ::raise(SIGINT);
    EXPECT_TRUE(run([&] { return platform::terminationCode().has_value(); }));
    EXPECT_EQ(platform::terminationCode(), 0);
    EXPECT_FALSE(display->isOpen());
}

}  // namespace
