/*
 * Joins a page engine to the view tree, the delegates and the user's touches and keys. Loading and
 * input calls go down to the engine, which reports back through EngineClient; the client updates
 * the view's fields first and then calls the delegates. Navigation ids tie the two directions
 * together: one id maps to one handle until the navigation ends. Frames come back as images for
 * the content view's layer. initWithFrame must run before layout, since it builds the scroll view,
 * content view, client and engine.
 */
#include "WebKit/WKWebView.h"

#include <algorithm>
#include <cmath>

#include "Core/MainThreadChecker.h"
#include "CoreGraphics/CGImage.h"
#include "QuartzCore/CALayer.h"
#include "UIKit/UIGestureRecognizer.h"
#include "UIKit/UIKitDefaults.h"
#include "UIKit/UIPanGestureRecognizer.h"
#include "UIKit/UIScreen.h"
#include "WebKit/WKCompletion.h"
#include "WebKit/WKContentView.h"

using platform::webkit::callOnce;

// Turns engine events into the web view's state and delegate calls. Each
// call holds the view alive: a delegate may drop its last reference to the
// view from inside a callback.
class WKWebView::EngineClient : public platform::webkit::WebEngineClient {
  public:
    explicit EngineClient(WKWebView& view) : view_(view) {}

    Ref<WKWebView> self() const {
        return std::static_pointer_cast<WKWebView>(view_.shared_from_this());
    }

    void decideNavigationAction(const WKNavigationAction& action,
                                std::function<void(WKNavigationActionPolicy)> decide) override {
        auto view = self();
        // The wrapped callback is given Allow, the same answer used below when there is no
        // delegate.
        auto handler =
            callOnce<WKNavigationActionPolicy>(std::move(decide), "decidePolicyForNavigationAction",
                                               std::make_tuple(WKNavigationActionPolicy::Allow));
        if (auto delegate = view->navigationDelegate())
            delegate->decidePolicyForNavigationAction(*view, action, handler);
        else
            handler(WKNavigationActionPolicy::Allow);
    }

    void decideNavigationResponse(const WKNavigationResponse& response,
                                  std::function<void(WKNavigationResponsePolicy)> decide) override {
        auto view = self();
        auto handler = callOnce<WKNavigationResponsePolicy>(
            std::move(decide), "decidePolicyForNavigationResponse",
            std::make_tuple(WKNavigationResponsePolicy::Allow));
        if (auto delegate = view->navigationDelegate())
            delegate->decidePolicyForNavigationResponse(*view, response, handler);
        else
            handler(WKNavigationResponsePolicy::Allow);
    }

    void didStartProvisional(uint64_t id, const NSURL& url) override {
        auto view = self();
        // Only url_ moves to the new address. committedURL_ keeps the old one until didCommit, so
        // that a failed start can be undone.
        view->url_ = url;
        view->loading_ = true;
        // A newer start takes over the loading state. If navigation 1 starts and then 2, a late
        // end of 1 no longer matches and leaves loading_ true.
        view->loadingNavigation_ = id;
        auto navigation = view->navigationFor(id);
        if (auto delegate = view->navigationDelegate())
            delegate->didStartProvisionalNavigation(*view, navigation);
    }

    void didReceiveServerRedirect(uint64_t id, const NSURL& url) override {
        auto view = self();
        view->url_ = url;
        if (auto delegate = view->navigationDelegate())
            delegate->didReceiveServerRedirectForProvisionalNavigation(*view,
                                                                       view->navigationFor(id));
    }

    void didCommit(uint64_t id, const NSURL& url) override {
        auto view = self();
        view->url_ = url;
        // From here on a failure no longer changes the address, because this page is now the one
        // shown.
        view->committedURL_ = url;
        if (auto delegate = view->navigationDelegate())
            delegate->didCommitNavigation(*view, view->navigationFor(id));
    }

    void didFinish(uint64_t id) override {
        auto view = self();
        // The handle is fetched before forgetNavigation. Asking afterwards would make a second
        // object for the same id, and the delegate would get a handle that the caller of
        // loadRequest never saw.
        auto navigation = view->navigationFor(id);
        // Loading ends before the delegate hears of it, so isLoading() is already false inside the
        // callback and a load started there is not undone afterwards.
        endLoading(*view, id);
        view->forgetNavigation(id);
        if (auto delegate = view->navigationDelegate())
            delegate->didFinishNavigation(*view, navigation);
    }

    void didFailProvisional(uint64_t id, const NSError& error) override {
        auto view = self();
        auto navigation = view->navigationFor(id);
        // The address goes back to what is shown.
        if (view->loadingNavigation_ == id) view->url_ = view->committedURL_;
        endLoading(*view, id);
        view->forgetNavigation(id);
        if (auto delegate = view->navigationDelegate())
            delegate->didFailProvisionalNavigation(*view, navigation, error);
    }

    void didFail(uint64_t id, const NSError& error) override {
        auto view = self();
        auto navigation = view->navigationFor(id);
        // Unlike didFailProvisional, url_ is left alone here.
        endLoading(*view, id);
        view->forgetNavigation(id);
        if (auto delegate = view->navigationDelegate())
            delegate->didFailNavigation(*view, navigation, error);
    }

    void titleChanged(const std::string& title) override { view_.title_ = title; }
    void progressChanged(double progress) override {
        // Readers can rely on the range 0 to 1: a report of 1.2 is stored as 1.
        view_.progress_ = std::clamp(progress, 0.0, 1.0);
    }
    // Nothing to store: canGoBack and canGoForward ask the engine at each call.
    void historyChanged() override {}

    void didReceiveScriptMessage(const std::string& name, JsonValue body,
                                 const WKFrameInfo& frame) override {
        auto view = self();
        auto content = view->configuration_->userContentController();
        // This is a strong reference of its own, so a handler may unregister itself while it
        // handles the message.
        auto handler = content->handlerForName(name);
        if (!handler) return;  // the page sees no such handler
        // The message refers to the view weakly, so a handler that stores messages does not keep
        // the view alive.
        auto message = alloc<WKScriptMessage>(name, std::move(body), frame, weakFrom(view.get()));
        handler->didReceiveScriptMessage(*content, message);
    }

    void requestNewWindow(const WKNavigationAction& action) override {
        auto view = self();
        auto delegate = view->UIDelegate();
        if (!delegate) return;
        auto created = delegate->createWebViewWithConfiguration(*view, view->configuration_, action,
                                                                WKWindowFeatures{});
        // The delegate may return null to refuse the window, or this same view; neither gets the
        // load. Only a different view is sent the request.
        if (created && created != view) created->loadRequest(action.request);
    }

    void runAlert(const std::string& message, const WKFrameInfo& frame,
                  std::function<void()> done) override {
        auto view = self();
        auto handler = callOnce<>(std::move(done), "runJavaScriptAlertPanel", std::tuple<>());
        if (auto delegate = view->UIDelegate())
            delegate->runJavaScriptAlertPanelWithMessage(*view, message, frame, handler);
        else
            handler();
    }

    void runConfirm(const std::string& message, const WKFrameInfo& frame,
                    std::function<void(bool)> done) override {
        auto view = self();
        auto handler =
            callOnce<bool>(std::move(done), "runJavaScriptConfirmPanel", std::make_tuple(false));
        // No delegate counts as declining: the page gets false.
        if (auto delegate = view->UIDelegate())
            delegate->runJavaScriptConfirmPanelWithMessage(*view, message, frame, handler);
        else
            handler(false);
    }

    void runPrompt(const std::string& prompt, const std::string& defaultText,
                   const WKFrameInfo& frame,
                   std::function<void(std::optional<std::string>)> done) override {
        auto view = self();
        auto handler =
            callOnce<std::optional<std::string>>(std::move(done), "runJavaScriptTextInputPanel",
                                                 std::make_tuple(std::optional<std::string>()));
        // No delegate gives nullopt, which stays distinct from an empty string that the user
        // confirmed.
        if (auto delegate = view->UIDelegate())
            delegate->runJavaScriptTextInputPanelWithPrompt(*view, prompt, defaultText, frame,
                                                            handler);
        else
            handler(std::nullopt);
    }

    void frameAvailable() override { view_.showLatestFrame(); }

    void editingChanged(bool editing) override {
        auto view = self();
        // Set before the responder calls, because canBecomeFirstResponder answers editing_ and
        // would refuse while it is still false.
        view->editing_ = editing;
        if (editing) {
            view->becomeFirstResponder();
        } else if (view->isFirstResponder()) {
            // Marks the resignation as coming from the page, so didResignFirstResponder does not
            // send a blur back to a field that has already lost the focus.
            view->resigningForPage_ = true;
            view->resignFirstResponder();
            view->resigningForPage_ = false;
        }
    }

  private:
    static void endLoading(WKWebView& view, uint64_t id) {
        // Ignores the end of a navigation that a newer one has replaced.
        if (view.loadingNavigation_ != id) return;
        view.loading_ = false;
        view.loadingNavigation_ = 0;
    }

    WKWebView& view_;
};

WKWebView::WKWebView() = default;

WKWebView::~WKWebView() {
    // Observer tokens start at 1, so 0 means that initWithFrame never registered one; a view that
    // was never initialized has no configuration either.
    if (configuration_ && contentObserver_)
        configuration_->userContentController()->removeChangeObserver(contentObserver_);
    // The engine first: it may still report to the client while it ends.
    engine_.reset();
}

void WKWebView::initWithFrame(CGRect frame) {
    // Each view made this way gets a fresh configuration, so it shares no handlers or user scripts
    // with other views.
    initWithFrame(frame, alloc<WKWebViewConfiguration>());
}

void WKWebView::initWithFrame(CGRect frame, Ref<WKWebViewConfiguration> configuration) {
    UIView::initWithFrame(frame);
    // A null configuration is replaced here, so the code below can use configuration_ without a
    // check.
    configuration_ = configuration ? std::move(configuration) : alloc<WKWebViewConfiguration>();

    scrollView_ = alloc<UIScrollView>();
    scrollView_->initWithFrame(bounds());
    scrollView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth |
                                     UIViewAutoresizingFlexibleHeight);
    addSubview(scrollView_);
    // Pulled down at the page's top, the view bounces like any scroll view.
    scrollView_->setAlwaysBounceVertical(true);
    contentView_ = alloc<WKContentView>();
    contentView_->initWithFrame(CGRect{{0, 0}, bounds().size});
    // Weak, because this view owns the content view and a strong link back would keep both alive.
    contentView_->setWebView(weakFrom(this));
    // Top left gravity draws the frame at its own size instead of stretching it. That size follows
    // from the contentsScale set in showLatestFrame.
    contentView_->layer()->setContentsGravity(kCAGravityTopLeft);
    scrollView_->addSubview(contentView_);

    // The client comes first because the engine is handed a reference to it and may report through
    // it as long as the engine lives.
    client_ = std::make_unique<EngineClient>(*this);
    auto content = configuration_->userContentController();
    engine_ =
        platform::webkit::makeEngine(platform::webkit::defaultEngineKind(), *client_, content);
    contentObserver_ = content->addChangeObserver([this] {
        if (engine_) engine_->userContentChanged();
    });
    // Sizes are whole points, rounded to the nearest: a width of 320.5 becomes 321. The screen
    // scale goes along separately.
    engine_->setViewSize(int(std::lround(frame.size.width)), int(std::lround(frame.size.height)),
                         UIScreen::mainScreen()->scale());
}

Ref<WKNavigation> WKWebView::navigationFor(uint64_t id) {
    // Id 0 stands for no navigation, which is how the loading calls come to return null.
    if (id == 0) return nullptr;
    // Finds or makes the handle. If the engine reports a start for id 5 before loadRequest has
    // returned, the report makes the handle and loadRequest then returns that same object.
    auto& navigation = navigations_[id];
    if (!navigation) navigation = alloc<WKNavigation>(id);
    return navigation;
}

Ref<WKNavigation> WKWebView::existingNavigation(uint64_t id) const {
    auto it = navigations_.find(id);
    return it == navigations_.end() ? nullptr : it->second;
}

void WKWebView::forgetNavigation(uint64_t id) {
    // Drops only the view's own reference; a caller that kept the handle can go on comparing it.
    navigations_.erase(id);
}

Ref<WKNavigation> WKWebView::loadRequest(const NSURLRequest& request) {
    // Null means the call came off the main thread, came before initWithFrame, or started nothing
    // in the engine.
    if (PF_REQUIRE_MAIN("WKWebView::loadRequest") || !engine_) return nullptr;
    return navigationFor(engine_->loadRequest(request));
}

Ref<WKNavigation> WKWebView::loadHTMLString(const std::string& html,
                                            const std::optional<NSURL>& baseURL) {
    if (PF_REQUIRE_MAIN("WKWebView::loadHTMLString") || !engine_) return nullptr;
    return navigationFor(engine_->loadHTMLString(html, baseURL));
}

Ref<WKNavigation> WKWebView::loadFileURL(const NSURL& url, const NSURL& readAccessURL) {
    if (PF_REQUIRE_MAIN("WKWebView::loadFileURL") || !engine_) return nullptr;
    return navigationFor(engine_->loadFileURL(url, readAccessURL));
}

Ref<WKNavigation> WKWebView::reload() {
    if (PF_REQUIRE_MAIN("WKWebView::reload") || !engine_) return nullptr;
    return navigationFor(engine_->reload());
}

void WKWebView::stopLoading() {
    if (PF_REQUIRE_MAIN("WKWebView::stopLoading") || !engine_) return;
    engine_->stopLoading();
}

Ref<WKNavigation> WKWebView::goBack() {
    if (PF_REQUIRE_MAIN("WKWebView::goBack") || !engine_) return nullptr;
    return navigationFor(engine_->goBack());
}

Ref<WKNavigation> WKWebView::goForward() {
    if (PF_REQUIRE_MAIN("WKWebView::goForward") || !engine_) return nullptr;
    return navigationFor(engine_->goForward());
}

bool WKWebView::canGoBack() const {
    return engine_ && engine_->canGoBack();
}

bool WKWebView::canGoForward() const {
    return engine_ && engine_->canGoForward();
}

void WKWebView::evaluateJavaScript(const std::string& source,
                                   platform::webkit::JavaScriptCompletion completion) {
    if (PF_REQUIRE_MAIN("WKWebView::evaluateJavaScript") || !engine_) return;
    engine_->evaluateJavaScript(source, std::move(completion));
}

void WKWebView::layoutSubviews() {
    UIView::layoutSubviews();
    const CGSize size = bounds().size;
    scrollView_->setFrame(bounds());
    // The content view is only as large as the visible area, not as the whole page. The page
    // scrolls inside the engine, which draws just what fits this size.
    contentView_->setFrame(CGRect{{0, 0}, size});
    if (engine_)
        engine_->setViewSize(int(std::lround(size.width)), int(std::lround(size.height)),
                             UIScreen::mainScreen()->scale());
}

void WKWebView::showLatestFrame() {
    if (!engine_) return;
    auto frame = engine_->latestFrame();
    // The frame is drawn at the screen's scale: its pixels per point.
    const CGFloat width = bounds().size.width;
    if (frame && width > 0)
        contentView_->layer()->setContentsScale(CGFloat(frame->width()) / width);
    // Comes last because the move empties frame, whose width is read above. A null frame clears
    // what was shown.
    contentView_->layer()->setContents(std::move(frame));
}

// ---- Input ----

void WKWebView::pageTouch(UITouchPhase phase, const Ref<UITouch>& touch) {
    using platform::webkit::PointerPhase;
    if (!engine_ || !touch) return;
    const CGPoint p = touch->locationInView(contentView_);
    if (phase == UITouchPhase::Began) {
        // One finger drives the page; others are ignored until it lifts.
        if (gesture_ != Gesture::None) return;
        gesture_ = Gesture::Undecided;
        // Kept only to tell fingers apart; the pointer is compared and never followed.
        finger_ = touch.get();
        fingerStart_ = fingerLast_ = p;
        // Window coordinates are kept as well, because the content view itself moves when the
        // scroll view bounces. scrollViewMayTakeDrag measures from this point.
        fingerStartWindow_ = touch->locationInView(nullptr);
        return;
    }
    if (touch.get() != finger_ || gesture_ == Gesture::None) return;
    if (phase == UITouchPhase::Moved) {
        if (gesture_ == Gesture::Undecided) {
            const CGFloat dx = p.x - fingerStart_.x, dy = p.y - fingerStart_.y;
            // The straight distance counts: 3 across and 4 down make 5 points. Shorter moves stay
            // undecided, so a slightly shaky tap is still a tap.
            if (std::hypot(dx, dy) < platform::uikit::kPanRecognitionDistance) return;
            // Mostly up or down scrolls, as on a phone; anything else drags
            // what is under the finger (a slider's knob).
            if (std::fabs(dy) > std::fabs(dx)) {
                gesture_ = Gesture::Scroll;
            } else {
                gesture_ = Gesture::Pointer;
                // The press goes where the finger first landed, not where it is now, so the thing
                // first touched is what gets dragged. The same event then goes on to send the move
                // to p below.
                engine_->pointer(PointerPhase::Down, fingerStart_);
            }
        }
        if (gesture_ == Gesture::Scroll)
            // The content follows the finger: moving up shows what is below.
            engine_->scroll(fingerStart_, CGPointMake(fingerLast_.x - p.x, fingerLast_.y - p.y));
        else
            engine_->pointer(PointerPhase::Move, p);
        fingerLast_ = p;
        return;
    }
    const bool ended = phase == UITouchPhase::Ended;
    // Still undecided when it lifts means a tap, sent as a press and release at one point. A
    // cancelled touch that was undecided sends nothing.
    if (gesture_ == Gesture::Undecided && ended) {
        engine_->pointer(PointerPhase::Down, p);
        engine_->pointer(PointerPhase::Up, p);
    } else if (gesture_ == Gesture::Pointer) {
        // A cancelled drag is released too, or the page would think the button still held. It uses
        // the last point that the page was told about.
        engine_->pointer(PointerPhase::Up, ended ? p : fingerLast_);
    }
    // Runs for scrolls as well, which need no closing event. Until this reset, new fingers are
    // turned away.
    gesture_ = Gesture::None;
    finger_ = nullptr;
}

bool WKWebView::scrollViewMayTakeDrag(UIGestureRecognizer& recognizer) const {
    // Only the scroll view's own pan is judged here; other recognizers may begin freely.
    if (&recognizer != static_cast<UIGestureRecognizer*>(scrollView_->panGestureRecognizer().get()))
        return true;
    // Content a screen made taller than the view scrolls as in any scroll view.
    if (scrollView_->contentSize().height > scrollView_->bounds().size.height) return true;
    // False leaves the drag to the page. Without a touch there is no position to judge a direction
    // from.
    if (!scrollView_->bounces() || recognizer.numberOfTouches() == 0) return false;
    const CGPoint now = recognizer.locationInView(nullptr);
    const CGFloat dx = now.x - fingerStartWindow_.x, dy = now.y - fingerStartWindow_.y;
    // Equal distances count as sideways, matching the choice in pageTouch. From (100, 100) to
    // (104, 130), dx is 4 and dy is 30, so the test goes on.
    if (std::fabs(dy) <= std::fabs(dx)) return false;
    // Already pulled (a header shows, or the view is on its way back): the
    // scroll view goes on following the finger either way.
    if (scrollView_->contentOffset().y < 0) return true;
    // A positive dy is a downward pull. It goes to the scroll view only when the page has nothing
    // further up to show; otherwise the page scrolls.
    return dy > 0 && engine_ && engine_->pageAtTop();
}

void WKWebView::insertText(const std::string& text) {
    if (!engine_) return;
    // Only a lone newline is the Return key; longer text that contains one, such as "a\n", is
    // typed as it stands.
    if (text == "\n")
        engine_->pressKey(platform::webkit::PageKey::Return);
    else
        engine_->typeText(text);
}

void WKWebView::deleteBackward() {
    if (engine_) engine_->pressKey(platform::webkit::PageKey::Backspace);
}

void WKWebView::didResignFirstResponder() {
    UIView::didResignFirstResponder();
    // Acts only when something outside the page took the focus. editing_ is left as it is, for
    // editingChanged to update when the engine reports.
    if (resigningForPage_ || !editing_ || !engine_) return;
    // The script checks first because the active element can be null or lack a blur method.
    engine_->evaluateJavaScript(
        "if (document.activeElement && document.activeElement.blur) "
        "document.activeElement.blur();",
        {});
}

// ---- WKContentView ----

void WKContentView::touchesBegan(const std::vector<Ref<UITouch>>& touches, UIEvent*) {
    // The lock keeps the web view alive for the whole loop, even if a touch leads to a callback
    // that drops it. Touches go one by one, so the first accepted becomes the driving finger.
    if (auto web = webView_.lock())
        for (const auto& t : touches) web->pageTouch(UITouchPhase::Began, t);
}

void WKContentView::touchesMoved(const std::vector<Ref<UITouch>>& touches, UIEvent*) {
    if (auto web = webView_.lock())
        for (const auto& t : touches) web->pageTouch(UITouchPhase::Moved, t);
}

void WKContentView::touchesEnded(const std::vector<Ref<UITouch>>& touches, UIEvent*) {
    if (auto web = webView_.lock())
        for (const auto& t : touches) web->pageTouch(UITouchPhase::Ended, t);
}

void WKContentView::touchesCancelled(const std::vector<Ref<UITouch>>& touches, UIEvent*) {
    // Passed on so that pageTouch can release a held pointer and accept a new finger.
    if (auto web = webView_.lock())
        for (const auto& t : touches) web->pageTouch(UITouchPhase::Cancelled, t);
}

bool WKContentView::gestureRecognizerShouldBegin(UIGestureRecognizer& recognizer) {
    auto web = webView_.lock();
    // With the web view gone there is no page to protect, so the recognizer may begin.
    return !web || web->scrollViewMayTakeDrag(recognizer);
}
