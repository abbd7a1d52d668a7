/*
 * Holds the application object in a slot of the current Runtime and manages its windows, status
 * bar, URL requests and lifecycle. The slot's mutex guards the application pointer and the list of
 * opened URLs; the setters rely on the main-thread check instead. Creating the slot's state also
 * registers the hook that lays out the windows after run-loop turns. Lifecycle changes go through
 * moveToState one neighbouring state at a time, telling the delegate first and then posting the
 * notification.
 */
#include "UIKit/UIApplication.h"

#include <algorithm>
#include <atomic>
#include <mutex>

#include "Core/MainThreadChecker.h"
#include "Core/Runtime.h"
#include "Dispatch/Dispatch.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/RunLoop/MainLoop.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIWindow.h"

// The bare return fits functions that return nothing, so the openURL that answers a bool writes
// its check out.
#define PF_APP_MUTATOR(op) \
    if (PF_REQUIRE_MAIN(op)) return

namespace {

struct ApplicationState {
    std::mutex mutex;
    Ref<UIApplication> app;
    std::vector<std::string> openedURLs;

    ApplicationState() {
        // After every run-loop turn the windows are laid out.
        platform::detail::MainLoop::instance().setCommitHook("UIKit.layout", [] {
            // Looks up the existing application, because sharedApplication would create one just
            // to lay out nothing.
            if (auto app = UIApplication::existingApplication()) app->layoutWindows();
        });
    }
    ~ApplicationState() {
        Ref<UIApplication> old;
        {
            std::lock_guard lock(mutex);
            // Code run by dying windows may ask for the application, which takes this same mutex.
            // Destroying them under the lock could then deadlock.
            old = std::move(app);
        }
        // Windows and views die here, outside the lock.
        old.reset();
    }
};

ApplicationState& sharedApplicationState() {
    return platform::Runtime::current().slot<ApplicationState>();
}

}  // namespace

UIApplication::~UIApplication() = default;

Ref<UIApplication> UIApplication::sharedApplication() {
    auto& s = sharedApplicationState();
    std::lock_guard lock(s.mutex);
    // Test and creation share one lock, so two threads cannot each make an application. The
    // constructor must not ask for the shared application, since the mutex is not recursive.
    if (!s.app) s.app = alloc<UIApplication>();
    return s.app;
}

// Null until sharedApplication has been called for the first time.
Ref<UIApplication> UIApplication::existingApplication() {
    auto& s = sharedApplicationState();
    std::lock_guard lock(s.mutex);
    return s.app;
}

void UIApplication::setDelegate(Ref<UIApplicationDelegate> delegate) {
    PF_APP_MUTATOR("UIApplication.setDelegate");
    delegate_ = std::move(delegate);
}

void UIApplication::addWindow(const Ref<UIWindow>& window) {
    PF_APP_MUTATOR("UIApplication.addWindow");
    // A window listed twice would be laid out twice in each pass.
    if (!window || std::find(windows_.begin(), windows_.end(), window) != windows_.end()) return;
    windows_.push_back(window);
}

void UIApplication::setKeyWindow(const Ref<UIWindow>& window) {
    PF_APP_MUTATOR("UIApplication.setKeyWindow");
    // Null clears the key window. The window is not added to windows_ here; that is addWindow's
    // job.
    keyWindow_ = window;
}

CGRect UIApplication::statusBarFrame() const {
    // A hidden bar has an empty frame, so code that reads its height gets 0.
    if (statusBarHidden_) return CGRectZero;
    const auto& p = platform::currentScreenPreset();
    return CGRectMake(0, 0, p.width, p.statusBarHeight);
}

void UIApplication::setStatusBarStyle(UIStatusBarStyle style, bool animated) {
    PF_APP_MUTATOR("UIApplication.setStatusBarStyle");
    statusBarStyle_ = style;
}

void UIApplication::setStatusBarHidden(bool hidden) {
    PF_APP_MUTATOR("UIApplication.setStatusBarHidden");
    statusBarHidden_ = hidden;
}

void UIApplication::setApplicationIconBadgeNumber(int64_t number) {
    PF_APP_MUTATOR("UIApplication.setApplicationIconBadgeNumber");
    badgeNumber_ = number;
}

// Web links are accepted by scheme, but the settings link only when the whole string matches.
bool UIApplication::canOpenURL(const NSURL& url) const {
    const std::string& scheme = url.scheme();
    return scheme == "http" || scheme == "https" ||
           url.absoluteString() == UIApplicationOpenSettingsURLString;
}

void UIApplication::openURL(const NSURL& url, const JsonValue& options,
                            std::function<void(bool success)> completion) {
    PF_APP_MUTATOR("UIApplication.openURL");
    const bool ok = canOpenURL(url);
    {
        auto& s = sharedApplicationState();
        std::lock_guard lock(s.mutex);
        // Noted even when canOpenURL says no, so the list tells what was asked for, not what
        // succeeded.
        s.openedURLs.push_back(url.absoluteString());
    }
    if (completion) {
        // Queued even though the answer is already known, so the completion never runs inside the
        // caller's own openURL call.
        dispatch_async(dispatch_get_main_queue(),
                       [completion = std::move(completion), ok] { completion(ok); });
    }
}

bool UIApplication::openURL(const NSURL& url) {
    if (PF_REQUIRE_MAIN("UIApplication.openURL")) return false;
    openURL(url, JsonValue::object(), nullptr);
    return canOpenURL(url);
}

void UIApplication::layoutWindows() {
    PF_APP_MUTATOR("UIApplication.layoutWindows");
    // A copy: layout code may make windows.
    const auto windows = windows_;
    for (const auto& w : windows) w->layoutIfNeeded();
}

void UIApplication::post(const char* name) {
    NSNotificationCenter::defaultCenter()->postNotificationName(
        name, NotificationObject(std::static_pointer_cast<NSObject>(shared_from_this())));
}

// Walks to the target through Inactive: Active to Background posts will-resign-active, then
// did-enter-background; the way back posts will-enter-foreground, then did-become-active. If the
// target is already the state, nothing is sent.
void UIApplication::moveToState(UIApplicationState target) {
    // Keeps the application alive should a callback drop the last other reference; the delegate is
    // held in the same way for each step.
    const Ref<UIApplication> keep = std::static_pointer_cast<UIApplication>(shared_from_this());
    while (state_ != target) {
        const Ref<UIApplicationDelegate> d = delegate_;
        switch (state_) {
            case UIApplicationState::Active:
                // Still active while it is told it will resign.
                if (d) d->applicationWillResignActive(*this);
                post(UIApplicationWillResignActiveNotification);
                state_ = UIApplicationState::Inactive;
                break;
            case UIApplicationState::Inactive:
                if (target == UIApplicationState::Background) {
                    // The "did" steps change the state before anyone is told, the reverse of the
                    // "will" steps, so a callback that reads the state finds the new one.
                    state_ = UIApplicationState::Background;
                    if (d) d->applicationDidEnterBackground(*this);
                    post(UIApplicationDidEnterBackgroundNotification);
                } else {
                    // The loop ends when the target is Inactive, so only Active is left here.
                    state_ = UIApplicationState::Active;
                    if (d) d->applicationDidBecomeActive(*this);
                    post(UIApplicationDidBecomeActiveNotification);
                }
                break;
            case UIApplicationState::Background:
                // Still in the background while it is told it will leave it.
                if (d) d->applicationWillEnterForeground(*this);
                post(UIApplicationWillEnterForegroundNotification);
                state_ = UIApplicationState::Inactive;
                break;
        }
    }
}

namespace platform::detail {
namespace {
// Constant-initialised, so a renderer installing itself during static
// initialisation cannot run before it.
std::atomic<ApplicationSnapshotHook> gApplicationSnapshotHook{nullptr};
}  // namespace

// Null takes the hook away again, and snapshotPNG then fails with a log line.
void setApplicationSnapshotHook(ApplicationSnapshotHook hook) {
    gApplicationSnapshotHook.store(hook);
}
ApplicationSnapshotHook applicationSnapshotHook() {
    return gApplicationSnapshotHook.load();
}
}  // namespace platform::detail

bool UIApplication::snapshotPNG(const std::string& path, const UISnapshotOptions& options) {
    // Read once into a local, so a change between the test and the call cannot leave a null to
    // call.
    const auto hook = platform::detail::applicationSnapshotHook();
    if (!hook) {
        NSLog("UIApplication.snapshotPNG: the renderer is not installed; nothing written");
        return false;
    }
    return hook(path, options);
}

namespace platform::testing {

void setApplicationState(UIApplicationState state) {
    if (PF_REQUIRE_MAIN("UIApplication.setApplicationState")) return;
    // Creates the application if there is none yet, so a test can start from here.
    UIApplication::sharedApplication()->moveToState(state);
}

std::vector<std::string> openedURLs() {
    auto& s = sharedApplicationState();
    std::lock_guard lock(s.mutex);
    // Copied while the lock is held, so later openURL calls do not change the list a caller has.
    return s.openedURLs;
}

}  // namespace platform::testing
