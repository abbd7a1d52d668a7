/*
 * Runs the real app shell against a local service host on the loopback address and drives it with
 * simulated touches. The constructor lays out a resource folder and points the environment at it,
 * SetUp starts the host and publishes its address, and launch() then starts the app delegate and
 * creates the finger that taps its window. Tests act through the tap and typing helpers, look at
 * the result with shows(), loginScreen() and tabBar(), and use the host's shared state to read its
 * request log or plant faults. The destructor takes the app down before it stops the host.
 */
#include "tests/app/Shell/AppShellFixture.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "Automation/Query.h"
#include "Automation/Typing.h"
#include "Testing/Golden/GoldenImage.h"
#include "UIKit/Image/UIImageCatalogue.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UILabel.h"
#include "UIKit/UINavigationController.h"
#include "Vessa/Networking/Config/AppConfig.h"
#include "Vessa/Networking/Transport/RXTransportSettings.h"
#include "app/Login/ZVLoginSettings.h"
#include "platform/Render/RenderTestSupport.h"

namespace shelltest {

namespace {

// A slider page for the deterministic engine: "verify" posts a result with
// one key beyond the three the login reads.
constexpr const char* kSliderPage = R"(<!doctype html><html><head><title>%TITLE%</title>
<script type="application/x-pf-fake">
{"triggers": {"verify": [{"postMessage": "successCallback",
   "body": {"sig": "sig-1", "sid": "sid-1", "token": "tok-1", "extra": "x"}}],
  "text": [{"postMessage": "successCallback", "body": "not a dictionary"}],
  "alert": [{"alert": "请拖动滑块"}]}}
</script></head><body>slider</body></html>)";

void writePage(const std::string& path, const std::string& title) {
    std::string html = kSliderPage;
    // The 7 is the length of "%TITLE%". The marker must be in the page: without it find() returns
    // npos and replace() throws.
    html.replace(html.find("%TITLE%"), 7, title);
    std::ofstream(path) << html;
}

}  // namespace

// Parsed anew on each call, so a caller can add settings to its own copy. Only the first user has
// a partner account, and the last one is frozen.
devhost::Json seed() {
    return devhost::Json::parse(R"({
    "version": 1,
    "settings": {"random_header": "a0123456789", "partner_salt_word": "testsaltw",
                 "limits": {"tag_max": "31"}},
    "users": [
      {"user_id": "10000001", "zv_id": "M000000001", "password": "abc12345", "user_name": "Alice",
       "partner": {"userName": "alice_p", "password": "p@ss1234"}},
      {"user_id": "10000002", "zv_id": "M000000002", "password": "abc12345", "user_name": "Bob"},
      {"user_id": "10000004", "zv_id": "M000000004", "password": "abc12345", "user_name": "Dave",
       "frozen": true}
    ]
  })");
}

// Keeps the name as a pointer, so it must outlive the object; a string literal or constant does.
ScopedEnv::ScopedEnv(const char* name, const std::string& value) : name_(name) {
    // The old value is copied before setenv() can overwrite it. An unset variable leaves saved_
    // empty, and the destructor then removes the variable instead of setting it to an empty
    // string.
    if (const char* v = std::getenv(name)) saved_ = v;
    ::setenv(name, value.c_str(), 1);
}

ScopedEnv::~ScopedEnv() {
    if (saved_)
        ::setenv(name_, saved_->c_str(), 1);
    else
        ::unsetenv(name_);
}

// The folder is filled before its path goes into the environment, and all of this happens before
// launch(), so the app never meets a half-built bundle.
AppShellTest::AppShellTest() {
    std::filesystem::create_directories(resources());
    writePage(resources() + "/zv_slider.html", "zv_slider");
    writePage(resources() + "/app_slider.html", "app_slider");
    std::ofstream(resources() + "/newmsg.mp3") << "sound";
    // The app's own pictures and fonts (copies: the bundle follows no link
    // out of itself).
    const std::filesystem::path repository =
        std::filesystem::absolute(platform::testing::repositoryRoot()) / "resources";
    // copy() without an overwrite option throws on a file that already exists, so each test needs
    // a fresh resource folder.
    for (const char* folder : {"images", "fonts"})
        std::filesystem::copy(repository / folder, resources() + "/" + folder,
                              std::filesystem::copy_options::recursive);
    resourcesEnv_.emplace("PHONECLIENT_RESOURCES", resources());
    randomEnv_.emplace(RXTransportSettings::kRandomEnv, kRandom);
    saltEnv_.emplace(ZVLoginSettings::kPartnerSaltEnv, kSaltWord);
}

AppShellTest::~AppShellTest() {
    // Every picture a screen asked for exists.
    EXPECT_EQ(platform::testing::imageNamedMisses(), std::vector<std::string>{});
    // The finger was built around the delegate's window, so it goes before the delegate that owns
    // the window.
    finger_.reset();
    // The delegate (and its window) go before the application does.
    if (auto app = UIApplication::existingApplication()) app->setDelegate(nullptr);
    delegate_.reset();
    // Stopped after the app is gone, so nothing is left to call it. It is null when the host
    // failed to start or SetUp never ran.
    if (server_) server_->stop();
}

// Starts the host but not the app, so a test can plant faults or change the environment before it
// calls launch().
void AppShellTest::SetUp() {
    devhost::ServerOptions options;
    options.seed = seed();
    options.controls = true;
    std::string error;
    server_ = devhost::Server::start(options, &error);
    ASSERT_TRUE(server_) << error;
    hostEnv_.emplace(AppConfig::kHostEnvironmentKey, apiHost());
}

// Reads the port from the running host, so it can be called only after the host has started.
std::string AppShellTest::apiHost() const {
    return "http://127.0.0.1:" + std::to_string(server_->port());
}

void AppShellTest::launch() {
    auto app = UIApplication::sharedApplication();
    delegate_ = alloc<AppDelegate>();
    app->setDelegate(delegate_);
    ASSERT_TRUE(delegate_->didFinishLaunchingWithOptions(*app, nullptr));
    // Made after the launch, because it needs the delegate's window. The waits inside a gesture
    // move the harness's clock through the callback.
    finger_ = std::make_unique<platform::Automation>(
        delegate_->window(), [](double s) { platform::testing::advance(s); });
    settle();
}

Ref<ZVLoginVc> AppShellTest::loginScreen() const {
    auto w = window();
    auto nav =
        w ? std::dynamic_pointer_cast<UINavigationController>(w->rootViewController()) : nullptr;
    if (!nav || nav->viewControllers().empty()) return nullptr;
    // Takes the bottom of the stack, not the top, so the login screen is found even while another
    // screen is pushed over it. The result is null once the tab shell is the root.
    return std::dynamic_pointer_cast<ZVLoginVc>(nav->viewControllers().front());
}

Ref<ZVTabBarController> AppShellTest::tabBar() const {
    auto w = window();
    return w ? std::dynamic_pointer_cast<ZVTabBarController>(w->rootViewController()) : nullptr;
}

// Time moves first, then layout runs, so that positions read afterwards include what timers and
// animations have changed.
void AppShellTest::settle(double seconds) {
    platform::testing::advance(seconds);
    if (auto w = window()) w->layoutIfNeeded();
}

bool AppShellTest::waitUntil(const std::function<bool()>& pred, double seconds) {
    return platform::testing::waitFor(pred, seconds);
}

void AppShellTest::tap(const Ref<UIView>& view) {
    ASSERT_TRUE(view);
    // The touch goes to a point in the window, not to the view itself, so a view lying on top
    // would receive it instead.
    finger_->tap(automation::centreInWindow(view));
    settle(0.5);
}

// Reports a missing text as false instead of failing, so the caller decides whether that matters.
bool AppShellTest::tapText(const std::string& text) {
    automation::Query q;
    q.text = text;
    auto v = automation::find(q);
    if (!v) return false;
    tap(v);
    return true;
}

// Tries the ordinary query first and walks the view trees of all windows only when that finds
// nothing. Both look for the whole text of a view, not a part of it.
bool AppShellTest::shows(const std::string& text) const {
    automation::Query q;
    q.text = text;
    if (automation::find(q)) return true;
    // Overlay messages fade in and out: a label on screen with the text.
    std::function<bool(const Ref<UIView>&)> walk = [&](const Ref<UIView>& v) {
        // A hidden view rules out everything inside it. Opacity is not looked at, so a label in
        // the middle of a fade still counts.
        if (v->isHidden()) return false;
        if (auto label = std::dynamic_pointer_cast<UILabel>(v); label && label->text() == text)
            return true;
        for (const auto& sub : v->subviews())
            if (walk(sub)) return true;
        return false;
    };
    auto app = UIApplication::existingApplication();
    if (!app) return false;
    for (const auto& w : app->windows())
        if (walk(w)) return true;
    return false;
}

void AppShellTest::typeInto(const Ref<ZVLonginTexFileView>& row, const std::string& text) {
    tap(row->textFileld());
    ASSERT_TRUE(row->textFileld()->isFirstResponder());
    ASSERT_TRUE(automation::typeText(text));
    settle(0.2);
}

// Does not wait for the outcome, so it serves refused sign-ins too. Only the account row is
// emptied beforehand; after a refusal the caller has to clear the password row.
void AppShellTest::signInThroughScreen(const std::string& account, const std::string& password) {
    auto login = loginScreen();
    ASSERT_TRUE(login);
    // The field may offer the last profile's number: typed over, as a
    // person would.
    login->acccountFile()->textFileld()->setText("");
    typeInto(login->acccountFile(), account);
    typeInto(login->pwdFile(), password);
    ASSERT_TRUE(tapText("登 录"));
}

std::vector<devhost::LogEntry> AppShellTest::requestLog(const std::string& path) const {
    std::vector<devhost::LogEntry> out;
    // Entries are copied out while the state is held, so the returned list stays valid as the host
    // takes more requests.
    server_->withState([&](devhost::State& st) {
        for (const auto& e : st.requests) {
            // Cuts off the query, so "/a?b=1" is compared as "/a". Without a "?" find() returns
            // npos and the whole target is kept.
            const std::string target = e.target.substr(0, e.target.find('?'));
            // An empty path matches every request.
            if (path.empty() || target == path) out.push_back(e);
        }
    });
    return out;
}

void AppShellTest::fault(const std::string& method, const std::string& path, devhost::Json action,
                         int count) {
    devhost::FaultRule rule;
    rule.method = method;
    rule.path = path;
    rule.remaining = count;
    rule.action = std::move(action);
    // The rule applies to requests that arrive after this call, so it has to be planted before the
    // step that sends them.
    server_->withState([&](devhost::State& st) { st.faults.push_back(rule); });
}

void AppShellTest::screenshot(const std::string& file) {
    auto w = window();
    ASSERT_TRUE(w);
    w->layoutIfNeeded();
    // Only the writing of the picture is checked; its content is not compared with anything.
    EXPECT_TRUE(w->snapshotPNG(rendertest::outputPath(file))) << file;
}

}  // namespace shelltest
