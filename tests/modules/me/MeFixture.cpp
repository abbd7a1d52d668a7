/*
 * Builds the stage the Me tests act on and takes it down again. A test starts one API host, which
 * also puts the host address into the shared cache and a token and number into the logon
 * singleton, and then opens a window with a navigation controller over a plain home screen. The
 * host comes first because a screen such as the Me tab root fetches as soon as it is created.
 * After that the tap, wait and text helpers drive the window, while the log, fault and reply
 * helpers work on whichever host was started.
 */
#include "tests/modules/me/MeFixture.h"

#include "Automation/Query.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UILabel.h"
#include "UIKit/UITextView.h"
#include "Vessa/Cache/JTCache.h"
#include "Vessa/Cache/JTCacheKeys.h"
#include "Vessa/Networking/Session/RXLogonSingleton.h"
#include "Vessa/Networking/Transport/RXTransportSettings.h"
#include "app/Base/ZVNavigationStyle.h"

namespace metest {

// Dave has the sex, area and note that the profile tests read back; Eve leaves them out. The
// random_header string is the same one startHost puts in the environment.
devhost::Json smallSeed() {
    return devhost::Json::parse(R"({
    "version": 1,
    "settings": {"random_header": "a0123456789"},
    "users": [
      {"user_id": "10000004", "zv_id": "M000000004", "password": "abc12345", "user_name": "Dave",
       "user_sex": "1", "user_area": "北京/海淀", "note": "hello"},
      {"user_id": "10000005", "zv_id": "M000000005", "password": "abc12345", "user_name": "Eve"}
    ],
    "friends": [{"a": "10000004", "b": "10000005"}]
  })");
}

MeTest::~MeTest() = default;

// Some tests call this at the end of each loop pass and gtest then calls it once more, so every
// step has to stand a second run.
void MeTest::TearDown() {
    // Loads in flight end before the test does.
    platform::testing::runUntilIdle();
    finger.reset();
    if (auto app = UIApplication::existingApplication()) app->setDelegate(nullptr);
    if (server_) server_->stop();
    if (loopback_) loopback_->stop();
}

void MeTest::startHost(const devhost::Json& seed) {
    devhost::ServerOptions options;
    options.seed = seed;
    options.controls = true;
    std::string error;
    server_ = devhost::Server::start(options, &error);
    // A failed ASSERT leaves only startHost. When it is called from SetUp, the fatal failure also
    // keeps gtest from running the test body.
    ASSERT_TRUE(server_) << error;
    ::setenv(RXTransportSettings::kRandomEnv, "a0123456789", 1);
    // apiHost() needs the port, which is read from the running server, so this cannot move above
    // the start.
    JTCache::sharedCache()->setObject(apiHost(), JTCacheKeys::kConfigAppHost);
    std::string token;
    server_->withState(
        [&](devhost::State& st) { token = st.createSession(kDaveId, std::nullopt).token; });
    RXLogonSingleton::shared()->setToken(token);
    RXLogonSingleton::shared()->setZv_id(std::string(kDaveNumber));
}

void MeTest::startLoopback() {
    loopback_ = std::make_unique<platform::testing::HttpFixture>();
    loopback_->route("/api/file/v2/get",
                     platform::testing::HttpReply{.status = 404, .body = "none"});
    ASSERT_TRUE(loopback_->start());
    JTCache::sharedCache()->setObject(apiHost(), JTCacheKeys::kConfigAppHost);
    RXLogonSingleton::shared()->setToken(std::string("loopback-token"));
    RXLogonSingleton::shared()->setZv_id(std::string(kDaveNumber));
}

std::string MeTest::apiHost() const {
    if (server_) return "http://127.0.0.1:" + std::to_string(server_->port());
    return loopback_ ? loopback_->url("") : std::string();
}

void MeTest::startWindow(const platform::ScreenPreset& screen) {
    platform::testing::setScreen(screen);
    UIApplication::sharedApplication();
    window = alloc<UIWindow>();
    window->init();
    window->makeKeyAndVisible();
    home = alloc<UIViewController>();
    home->init();
    home->setTitle("首页");
    nav = alloc<UINavigationController>();
    nav->initWithRootViewController(home);
    // The app's opaque bar: screens start below it.
    zv::styleNavigationBar(nav);
    window->setRootViewController(nav);
    finger = std::make_unique<platform::Automation>(
        window, [](double s) { platform::testing::advance(s); });
    settle();
}

void MeTest::push(const Ref<UIViewController>& screen) {
    nav->pushViewController(screen, true);
    settle();
}

// Layout comes after the time has moved, so frames read next are current. The null check lets this
// run before startWindow.
void MeTest::settle(double seconds) {
    platform::testing::advance(seconds);
    if (window) window->layoutIfNeeded();
}

bool MeTest::waitUntil(const std::function<bool()>& pred, double seconds) {
    return platform::testing::waitFor(pred, seconds);
}

void MeTest::tap(const Ref<UIView>& view) {
    ASSERT_TRUE(view);
    finger->tap(automation::centreInWindow(view));
    settle(0.5);
}

// False means nothing with that text was found and no touch was sent. True says a touch was sent,
// not that anything answered it.
bool MeTest::tapText(const std::string& text) {
    automation::Query q;
    q.text = text;
    auto v = automation::find(q);
    if (!v) return false;
    tap(v);
    return true;
}

bool MeTest::shows(const std::string& text) const {
    std::function<bool(const Ref<UIView>&)> walk = [&](const Ref<UIView>& v) {
        // A hidden or clear view takes its whole branch with it, so a label inside a hidden parent
        // does not count.
        if (v->isHidden() || v->alpha() <= 0) return false;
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
    // Text not found in a plain label gets a second chance here, and the answer then follows the
    // query's own rules, not those of the walk.
    automation::Query q;
    q.text = text;
    return automation::find(q) != nullptr;
}

void MeTest::screenshot(const std::string& file) {
    ASSERT_TRUE(window);
    window->layoutIfNeeded();
    EXPECT_TRUE(window->snapshotPNG(rendertest::outputPath(file))) << file;
}

std::vector<devhost::LogEntry> MeTest::hostLog(const std::string& path) const {
    std::vector<devhost::LogEntry> out;
    server_->withState([&](devhost::State& st) {
        // The query string is cut off before comparing: "/a?x=1" counts as "/a". Without a '?'
        // find gives npos and the whole target is kept.
        for (const auto& e : st.requests)
            if (e.target.substr(0, e.target.find('?')) == path) out.push_back(e);
    });
    return out;
}

void MeTest::fault(const std::string& path, devhost::Json action, int count) {
    devhost::FaultRule rule;
    rule.method = "POST";
    rule.path = path;
    rule.remaining = count;
    rule.action = std::move(action);
    server_->withState([&](devhost::State& st) { st.faults.push_back(rule); });
}

void MeTest::clearLog() {
    server_->withState([](devhost::State& st) { st.requests.clear(); });
}

void MeTest::clearFaults() {
    server_->withState([](devhost::State& st) { st.faults.clear(); });
}

std::vector<platform::testing::HttpRecordedRequest> MeTest::loopbackRequests(
    const std::string& path) const {
    std::vector<platform::testing::HttpRecordedRequest> out;
    for (auto& r : loopback_->requests())
        if (r.path() == path) out.push_back(r);
    return out;
}

std::vector<devhost::Json> MeTest::loopbackBodies(const std::string& path) const {
    std::vector<devhost::Json> out;
    for (auto& r : loopbackRequests(path)) {
        // Parsing does not throw: a body that is not JSON becomes a discarded value and still
        // takes its place, so entries line up with the requests.
        auto body = devhost::Json::parse(r.body, nullptr, false);
        out.push_back(body.is_object() && body.contains("d") ? body["d"] : body);
    }
    return out;
}

void MeTest::reply(const std::string& path, devhost::Json body, int status) {
    loopback_->route(path,
                     platform::testing::HttpReply{.status = status,
                                                  .headers = {{"Content-Type", "application/json"}},
                                                  .body = body.dump()});
}

}  // namespace metest
