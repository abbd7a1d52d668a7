#pragma once
// The engine behind a WKWebView. The web view keeps the state callers read
// (URL, title, loading, progress, navigation handles) and talks to its
// delegates; an engine loads, runs scripts and reports what happened
// through its client. Every call, both ways, on the main thread.
//
// Two engines: the deterministic one of the tests (FakeWebEngine) and the
// real one (WpeWebEngine on WPE WebKit). Which one new web views get is a
// setting of the runtime, the deterministic one by default.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Core/Json.h"
#include "CoreGraphics/CGGeometry.h"
#include "Core/NSObject.h"
#include "Foundation/NSError.h"
#include "Foundation/NSURL.h"
#include "Foundation/NSURLRequest.h"
#include "WebKit/WKFrameInfo.h"
#include "WebKit/WKNavigationAction.h"

class CGImage;
class WKUserContentController;

namespace platform::webkit {

// What an engine tells its web view. Navigation ids are the engine's own,
// one per load; the web view maps them to WKNavigation handles.
class WebEngineClient {
  public:
    virtual ~WebEngineClient() = default;

    // Policy questions; each `decide` must be called exactly once.
    virtual void decideNavigationAction(const WKNavigationAction& action,
                                        std::function<void(WKNavigationActionPolicy)> decide) = 0;
    virtual void decideNavigationResponse(
        const WKNavigationResponse& response,
        std::function<void(WKNavigationResponsePolicy)> decide) = 0;

    virtual void didStartProvisional(uint64_t navigation, const NSURL& url) = 0;
    virtual void didReceiveServerRedirect(uint64_t navigation, const NSURL& url) = 0;
    virtual void didCommit(uint64_t navigation, const NSURL& url) = 0;
    virtual void didFinish(uint64_t navigation) = 0;
    virtual void didFailProvisional(uint64_t navigation, const NSError& error) = 0;
    virtual void didFail(uint64_t navigation, const NSError& error) = 0;

    virtual void titleChanged(const std::string& title) = 0;
    virtual void progressChanged(double progress) = 0;
    virtual void historyChanged() = 0;

    virtual void didReceiveScriptMessage(const std::string& name, JsonValue body,
                                         const WKFrameInfo& frame) = 0;
    // A page asked for a new window (`target=_blank`, `window.open`).
    virtual void requestNewWindow(const WKNavigationAction& action) = 0;

    virtual void runAlert(const std::string& message, const WKFrameInfo& frame,
                          std::function<void()> done) = 0;
    virtual void runConfirm(const std::string& message, const WKFrameInfo& frame,
                            std::function<void(bool)> done) = 0;
    virtual void runPrompt(const std::string& prompt, const std::string& defaultText,
                           const WKFrameInfo& frame,
                           std::function<void(std::optional<std::string>)> done) = 0;

    // A newer picture of the page is available (engine->latestFrame()).
    virtual void frameAvailable() = 0;

    // The page's focus moved into (true) or out of (false) a field that
    // takes typed text.
    virtual void editingChanged(bool editing) {}
};

using JavaScriptCompletion = std::function<void(const JsonValue& result, const NSError* error)>;

// What a person's finger or mouse does on the page; points are the view's,
// from its top-left corner.
enum class PointerPhase { Down, Move, Up };
// Keys that type no text.
enum class PageKey { Backspace, Return };

class WebEngine {
  public:
    virtual ~WebEngine() = default;

    // Each starts a navigation (a new load interrupts one in flight with
    // NSURLErrorCancelled) and answers its id; 0 when nothing starts.
    virtual uint64_t loadRequest(const NSURLRequest& request) = 0;
    virtual uint64_t loadHTMLString(const std::string& html,
                                    const std::optional<NSURL>& baseURL) = 0;
    virtual uint64_t loadFileURL(const NSURL& url, const NSURL& readAccessURL) = 0;
    virtual uint64_t reload() = 0;
    virtual void stopLoading() = 0;
    virtual uint64_t goBack() = 0;
    virtual uint64_t goForward() = 0;
    virtual bool canGoBack() const = 0;
    virtual bool canGoForward() const = 0;

    // Runs against the committed document, in call order; `completion`
    // (may be empty) on the main thread.
    virtual void evaluateJavaScript(const std::string& source, JavaScriptCompletion completion) = 0;

    // The content controller's handlers or user scripts changed.
    virtual void userContentChanged() {}
    // The view's size in points and the screen's pixels per point.
    virtual void setViewSize(int width, int height, double scale) {}
    // The latest picture of the page (premultiplied ARGB); null when the
    // engine draws nothing.
    virtual Ref<const CGImage> latestFrame() const { return nullptr; }

    // ---- Input (an engine that runs no page ignores it) ----
    // The primary button: down at a point, moves while held, up.
    virtual void pointer(PointerPhase phase, CGPoint point) {}
    // Scrolls what lies under `point` by `delta` points (positive: shows
    // what is further right and further down), as a wheel or a touchpad.
    virtual void scroll(CGPoint point, CGPoint delta) {}
    // Typed text and keys, to the page's focused element.
    virtual void typeText(const std::string& utf8) {}
    virtual void pressKey(PageKey key) {}
    // Whether the page shows its top: a pull down then goes to what holds
    // the view rather than to the page.
    virtual bool pageAtTop() const { return true; }
};

enum class WebEngineKind { Fake, Wpe };

// The engine new web views get in this runtime.
WebEngineKind defaultEngineKind();
void setDefaultEngineKind(WebEngineKind kind);

std::unique_ptr<WebEngine> makeEngine(WebEngineKind kind, WebEngineClient& client,
                                      Ref<WKUserContentController> content);

}  // namespace platform::webkit
