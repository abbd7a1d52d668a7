#pragma once
// Fixture of the Me screens: a key window at 375 × 667 (or another screen)
// whose root is a navigation controller over a plain home screen, a finger
// on the virtual clock, and an API host that is either the local service
// host with a small seed (signed in as Dave) or a loopback server with
// scripted replies (for calls the service host does not answer yet).
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Automation/Automation.h"
#include "Testing/Http/HttpFixture.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIWindow.h"
#include "devhost/Server.h"
#include "platform/Render/RenderTestSupport.h"

namespace metest {

inline constexpr const char* kDaveId = "10000004";
inline constexpr const char* kDaveNumber = "M000000004";
inline constexpr const char* kAccountGet = "/api/srvc/v1/accountGet";
inline constexpr const char* kAccountUpdate = "/api/srvc/v1/accountUpdate";
inline constexpr const char* kConfig = "/api/app/v1/config";

devhost::Json smallSeed();

class MeTest : public rendertest::RenderTest {
  protected:
    ~MeTest() override;
    void TearDown() override;

    // The local service host with `seed`, signed in as Dave.
    void startHost(const devhost::Json& seed = smallSeed());
    // A loopback server with scripted replies as the API host, with a token.
    void startLoopback();
    // The window and its navigation controller; call after the host.
    void startWindow(const platform::ScreenPreset& screen = platform::Screen375x667);
    void push(const Ref<UIViewController>& screen);

    void settle(double seconds = 1);
    bool waitUntil(const std::function<bool()>& pred, double seconds = 10);
    void tap(const Ref<UIView>& view);
    bool tapText(const std::string& text);
    // A visible label, button or text view in any window shows `text`.
    bool shows(const std::string& text) const;
    void screenshot(const std::string& file);
    std::string apiHost() const;

    // The service host's request log for a path.
    std::vector<devhost::LogEntry> hostLog(const std::string& path) const;
    void fault(const std::string& path, devhost::Json action, int count = 1);
    void clearFaults();
    // Forgets the service host's request log.
    void clearLog();
    // The loopback server's requests for a path, and their "d" bodies.
    std::vector<platform::testing::HttpRecordedRequest> loopbackRequests(
        const std::string& path) const;
    std::vector<devhost::Json> loopbackBodies(const std::string& path) const;
    // Scripted envelope reply for a path on the loopback server.
    void reply(const std::string& path, devhost::Json body, int status = 200);

    std::unique_ptr<devhost::Server> server_;
    std::unique_ptr<platform::testing::HttpFixture> loopback_;
    Ref<UIWindow> window;
    Ref<UIViewController> home;
    Ref<UINavigationController> nav;
    std::unique_ptr<platform::Automation> finger;
};

}  // namespace metest
