#pragma once
// A view that shows a web page: a UIView holding a UIScrollView whose
// content is the page. The page is run by an engine (WebEngine.h): the
// deterministic one unless the runtime chose the real one. The view keeps
// what callers read (URL, title, loading, progress) and talks to the
// navigation and UI delegates, both weak. Every call on the main thread.
//
// Touches on the page become the page's input: a tap is a press and a
// release of the primary button where the finger lifts, a drag that starts
// sideways moves with the button held, and one that starts up or down
// scrolls the page. A pull down while the page shows its top goes to the
// scroll view instead (it bounces vertically), so a refresh header added to
// it works as on any scroll view. While a field of the page has the focus
// the web view is the first responder, and typed text and keys go to it.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "Foundation/NSURL.h"
#include "Foundation/NSURLRequest.h"
#include "UIKit/UIKeyInput.h"
#include "UIKit/UIScrollView.h"
#include "UIKit/UITouch.h"
#include "UIKit/UIView.h"
#include "WebKit/WKNavigation.h"
#include "WebKit/WKNavigationDelegate.h"
#include "WebKit/WKUIDelegate.h"
#include "WebKit/WKWebViewConfiguration.h"
#include "WebKit/WebEngine.h"

class WKContentView;

class WKWebView : public UIView, public UIKeyInput {
    PF_CLASS(WKWebView, UIView)
  public:
    WKWebView();
    ~WKWebView() override;

    // With a configuration of its own.
    void initWithFrame(CGRect frame) override;
    void initWithFrame(CGRect frame, Ref<WKWebViewConfiguration> configuration);
    const Ref<WKWebViewConfiguration>& configuration() const { return configuration_; }

    // ---- Loading: each answers the navigation's handle (nil when nothing
    // starts) ----
    Ref<WKNavigation> loadRequest(const NSURLRequest& request);
    Ref<WKNavigation> loadHTMLString(const std::string& html, const std::optional<NSURL>& baseURL);
    Ref<WKNavigation> loadFileURL(const NSURL& url, const NSURL& readAccessURL);
    Ref<WKNavigation> reload();
    void stopLoading();

    // ---- History and state ----
    Ref<WKNavigation> goBack();
    Ref<WKNavigation> goForward();
    bool canGoBack() const;
    bool canGoForward() const;
    // The address being loaded or shown; empty before the first load.
    const std::optional<NSURL>& URL() const { return url_; }
    const std::string& title() const { return title_; }
    bool isLoading() const { return loading_; }
    double estimatedProgress() const { return progress_; }
    bool allowsBackForwardNavigationGestures() const { return backForwardGestures_; }
    void setAllowsBackForwardNavigationGestures(bool allows) { backForwardGestures_ = allows; }

    // Runs `source` against the committed document, after every script
    // evaluated before it; `completion` gets the result as a JSON value (null
    // for undefined) or the error, on the main thread.
    void evaluateJavaScript(const std::string& source,
                            platform::webkit::JavaScriptCompletion completion = {});

    const Ref<UIScrollView>& scrollView() const { return scrollView_; }

    Ref<WKNavigationDelegate> navigationDelegate() const { return navigationDelegate_.lock(); }
    void setNavigationDelegate(Weak<WKNavigationDelegate> delegate) {
        navigationDelegate_ = std::move(delegate);
    }
    Ref<WKUIDelegate> UIDelegate() const { return uiDelegate_.lock(); }
    void setUIDelegate(Weak<WKUIDelegate> delegate) { uiDelegate_ = std::move(delegate); }

    // The engine running this view's page (tests reach the deterministic
    // engine's controls through it). Null before init.
    platform::webkit::WebEngine* engine() const { return engine_.get(); }

    void layoutSubviews() override;

    // ---- Typing, while a field of the page has the focus ----
    bool canBecomeFirstResponder() const override { return editing_; }
    // The page's field may hold text; the keyboard's backspace stays on.
    bool hasText() const override { return true; }
    void insertText(const std::string& text) override;
    void deleteBackward() override;

  protected:
    // Something else took the keys (or the keyboard was put away): the
    // page's field loses the focus, as it would on a phone.
    void didResignFirstResponder() override;

  private:
    class EngineClient;
    friend class EngineClient;
    friend class WKContentView;

    // A finger on the page (content view coordinates come from the touch).
    void pageTouch(UITouchPhase phase, const Ref<UITouch>& touch);
    // Whether the scroll view's pan may take the drag under way.
    bool scrollViewMayTakeDrag(UIGestureRecognizer& recognizer) const;

    Ref<WKNavigation> navigationFor(uint64_t id);
    Ref<WKNavigation> existingNavigation(uint64_t id) const;
    void forgetNavigation(uint64_t id);
    void showLatestFrame();

    Ref<WKWebViewConfiguration> configuration_;
    Ref<UIScrollView> scrollView_;
    Ref<WKContentView> contentView_;
    std::unique_ptr<EngineClient> client_;
    std::unique_ptr<platform::webkit::WebEngine> engine_;
    uint64_t contentObserver_ = 0;

    Weak<WKNavigationDelegate> navigationDelegate_;
    Weak<WKUIDelegate> uiDelegate_;
    std::map<uint64_t, Ref<WKNavigation>> navigations_;

    std::optional<NSURL> url_;
    std::optional<NSURL> committedURL_;
    std::string title_;
    bool loading_ = false;
    uint64_t loadingNavigation_ = 0;
    double progress_ = 0;
    bool backForwardGestures_ = false;

    // The finger that drives the page, and what its gesture turned out to
    // be: undecided until it moves far enough, then a drag of the pointer or
    // a scroll of the page.
    enum class Gesture { None, Undecided, Pointer, Scroll };
    Gesture gesture_ = Gesture::None;
    const UITouch* finger_ = nullptr;
    CGPoint fingerStart_{};        // content view coordinates
    CGPoint fingerStartWindow_{};  // window coordinates
    CGPoint fingerLast_{};
    // A field of the page has the focus.
    bool editing_ = false;
    bool resigningForPage_ = false;
};
