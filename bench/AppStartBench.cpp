// The app as a person meets it. BM_ColdStartToLogin: from nothing to the
// login screen's first picture — a fresh sandbox home and runtime, the
// application and its delegate's launch (window, root screen, keyboard
// manager, the store opened), the first layout and a render of the window.
// BM_SignInToTabShell: from a tap on the login button with the seeded
// account typed to the five-tab shell laid out, against the local service
// host in this process on loopback (key request, login, session set-up).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

#include "Render/RenderHooks.h"
#include "Render/Renderer.h"
#include "Testing/Harness.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UITextField.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UIWindow.h"
#include "Vessa/Networking/Config/AppConfig.h"
#include "app/AppDelegate/AppDelegate.h"
#include "app/Login/ZVLoginVc.h"
#include "app/Login/ZVLonginTexFileView.h"
#include "app/TabBar/ZVTabBarController.h"
#include "devhost/Server.h"

namespace {

// One launched app in a fresh harness; the delegate goes before the
// application and the runtime do.
class LaunchedApp {
  public:
    LaunchedApp() {
        ::setenv("PHONECLIENT_RESOURCES", PC_RESOURCES_DIR, 1);
        platform::render::install();
        application_ = UIApplication::sharedApplication();
        delegate_ = alloc<AppDelegate>();
        application_->setDelegate(delegate_);
        delegate_->didFinishLaunchingWithOptions(*application_, JsonValue::object());
    }
    ~LaunchedApp() {
        application_->setDelegate(nullptr);
        delegate_.reset();
    }
    Ref<UIWindow> window() const { return delegate_->window(); }
    Ref<ZVLoginVc> loginScreen() const {
        auto nav =
            std::dynamic_pointer_cast<UINavigationController>(window()->rootViewController());
        if (!nav || nav->viewControllers().empty()) return nullptr;
        return std::dynamic_pointer_cast<ZVLoginVc>(nav->viewControllers().front());
    }
    bool showsTabs() const {
        return std::dynamic_pointer_cast<ZVTabBarController>(window()->rootViewController()) !=
               nullptr;
    }
    // Lays the window out and paints it, as the first frame on screen.
    void drawFrame() const { benchmark::DoNotOptimize(Renderer::renderApplication()); }

  private:
    Ref<UIApplication> application_;
    Ref<AppDelegate> delegate_;
};

void BM_ColdStartToLogin(benchmark::State& state) {
    for (auto _ : state) {
        auto harness = std::make_unique<platform::testing::Harness>();
        auto app = std::make_unique<LaunchedApp>();
        app->drawFrame();
        state.PauseTiming();
        if (!app->loginScreen()) state.SkipWithError("no login screen after the launch");
        app.reset();
        harness.reset();
        state.ResumeTiming();
    }
}

// The seed a person signs in with (the run command's default).
devhost::Json defaultSeed() {
    std::ifstream in(PC_SOURCE_DIR "/devhost/seed/default.json");
    std::stringstream text;
    text << in.rdbuf();
    return devhost::Json::parse(text.str());
}

void BM_SignInToTabShell(benchmark::State& state) {
    devhost::ServerOptions options;
    options.seed = defaultSeed();
    std::string error;
    auto server = devhost::Server::start(options, &error);
    if (!server) {
        state.SkipWithError(error.c_str());
        return;
    }
    const std::string host = "http://127.0.0.1:" + std::to_string(server->port());
    ::setenv(AppConfig::kHostEnvironmentKey, host.c_str(), 1);
    for (auto _ : state) {
        state.PauseTiming();
        {
            platform::testing::Harness harness;
            LaunchedApp app;
            app.drawFrame();
            auto login = app.loginScreen();
            login->acccountFile()->textFileld()->setText("M000000004");
            login->pwdFile()->textFileld()->setText("test-only-4");
            state.ResumeTiming();

            login->loginBtn()->sendActionsForControlEvents(UIControlEvents::TouchUpInside);
            const bool in = platform::testing::waitFor([&] { return app.showsTabs(); }, 10);
            if (in) app.drawFrame();
            state.PauseTiming();
            if (!in) state.SkipWithError("the sign-in did not reach the tab shell");
        }
        state.ResumeTiming();
    }
    ::unsetenv(AppConfig::kHostEnvironmentKey);
    server->stop();
}

}  // namespace

BENCHMARK(BM_ColdStartToLogin)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SignInToTabShell)->Unit(benchmark::kMillisecond);
