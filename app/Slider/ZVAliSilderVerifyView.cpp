/*
 * Builds a web view on first use, feeds it a bundled page and turns the page's script calls into
 * native results. Setup runs from init through configUI to webView, which needs this view to be
 * owned by a shared pointer already. A load records the page's path in pagePath_, and the
 * navigation policy compares requested files with it. Script messages end in getSlideData, which
 * calls the block. Script dialogs go through presentPanel, which asks panelHost for a screen,
 * while a Once guards the answer given back to the page.
 */
#include "app/Slider/ZVAliSilderVerifyView.h"

#include "Foundation/NSBundle.h"
#include "Foundation/NSURL.h"
#include "Foundation/NSURLRequest.h"
#include "Kits/Logging/LogFacade.h"
#include "UIKit/NSLayoutConstraint.h"
#include "UIKit/UIAlertController.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UIScrollView.h"
#include "UIKit/UITabBarController.h"
#include "UIKit/UITextField.h"
#include "UIKit/UIWindow.h"
#include "Vessa/Dispatch/Dispatch.h"
#include "WebKit/WKWebView.h"
#include "WebKit/WKWebViewConfiguration.h"
#include "app/TabBar/ZVTabBarController.h"
#include "ui/Category/UIViewTree.h"

#include <fstream>
#include <memory>
#include <sstream>

namespace {

// Runs the wrapped completion at most once, and with `fallback` when it is
// dropped without an answer (an alert dismissed by other means).
template <class... A>
class Once {
  public:
    using Fn = std::function<void(A...)>;
    Once(Fn fn, std::function<void()> fallback)
        : state_(std::make_shared<State>(State{std::move(fn), std::move(fallback)})) {}
    void operator()(A... args) const {
        if (auto fn = take()) fn(args...);
    }
    // An empty completion makes take() return an empty function, so the fallback, which calls that
    // same completion, is skipped too.
    void fallback() const {
        if (take()) state_->fallback();
    }

  private:
    struct State {
        Fn fn;
        std::function<void()> fallback;
        bool done = false;
    };
    // Marks the state done before the function runs, so a call made from inside it finds nothing
    // left. After once(true), a later once(false) gets nullptr and does nothing. The flag has no
    // lock, so the calls must not race.
    Fn take() const {
        if (state_->done) return nullptr;
        state_->done = true;
        return state_->fn;
    }
    // Shared by the copies, so the handlers of two buttons count as one answer.
    std::shared_ptr<State> state_;
};

// Walks down to the screen the user sees. A presented screen is followed first because it covers
// the container below it. For example, tabs lead to the selected navigation controller, then to
// its top screen, then to an alert shown over that. An empty container is returned itself, and
// null gives null.
Ref<UIViewController> topOf(Ref<UIViewController> vc) {
    while (vc) {
        if (auto presented = vc->presentedViewController()) {
            vc = presented;
        } else if (auto nav = std::dynamic_pointer_cast<UINavigationController>(vc);
                   nav && nav->topViewController()) {
            vc = nav->topViewController();
        } else if (auto tabs = std::dynamic_pointer_cast<UITabBarController>(vc);
                   tabs && tabs->selectedViewController()) {
            vc = tabs->selectedViewController();
        } else {
            return vc;
        }
    }
    return nullptr;
}

bool isHttpsWithHost(const NSURL& url) {
    return url.scheme() == "https" && !url.host().empty();
}

}  // namespace

ZVAliSilderVerifyView::~ZVAliSilderVerifyView() = default;

void ZVAliSilderVerifyView::init() {
    UIView::init();
    configUI();
}

void ZVAliSilderVerifyView::configUI() {
    setBackgroundColor(UIColor::clearColor());
    const auto& web = webView();
    web->scrollView()->setBackgroundColor(UIColor::clearColor());
    web->scrollView()->setBounces(false);
    web->setBackgroundColor(UIColor::clearColor());
    // Must be off, or the constraints made from the view's zero frame would conflict with the ones
    // below.
    web->setTranslatesAutoresizingMaskIntoConstraints(false);
    // Added before the constraints are activated, since they need a common ancestor.
    addSubview(web);
    const std::map<std::string, Ref<UIView>> views{{"w", web}};
    for (const char* format : {"H:|[w]|", "V:|[w]|"})
        NSLayoutConstraint::activateConstraints(
            NSLayoutConstraint::constraintsWithVisualFormat(format, 0, {}, views));
}

// A web view passed to setWebView earlier is returned as it is, without the handler and delegates
// set below. After setWebView(nullptr) the next call builds a new one.
const Ref<WKWebView>& ZVAliSilderVerifyView::webView() {
    if (webView_) return webView_;
    const auto self = std::static_pointer_cast<ZVAliSilderVerifyView>(
        std::static_pointer_cast<NSObject>(shared_from_this()));
    auto configuration = alloc<WKWebViewConfiguration>();
    auto content = alloc<WKUserContentController>();
    content->addScriptMessageHandler(
        std::make_shared<WKWeakScriptMessageHandler<ZVAliSilderVerifyView>>(self), kMessageName);
    configuration->setUserContentController(content);
    auto preferences = alloc<WKPreferences>();
    // Scripts may ask for a window without a user gesture, but createWebViewWithConfiguration
    // still answers with none.
    preferences->setJavaScriptCanOpenWindowsAutomatically(true);
    configuration->setPreferences(preferences);
    webView_ = alloc<WKWebView>();
    // The configuration has to be complete by now, as WebKit copies it when the web view is
    // created.
    webView_->initWithFrame(CGRectZero, configuration);
    webView_->setBackgroundColor(UIColor::clearColor());
    webView_->setUIDelegate(Weak<WKUIDelegate>(std::static_pointer_cast<WKUIDelegate>(self)));
    webView_->setNavigationDelegate(
        Weak<WKNavigationDelegate>(std::static_pointer_cast<WKNavigationDelegate>(self)));
    return webView_;
}

void ZVAliSilderVerifyView::loadZvHtml() {
    loadZv();
}
void ZVAliSilderVerifyView::loadAppHtml() {
    loadApp();
}

void ZVAliSilderVerifyView::loadPage(const std::string& name) {
    auto bundle = NSBundle::mainBundle();
    const std::string path = bundle ? bundle->pathForResource(name, "html") : std::string();
    if (path.empty()) {
        // Nothing to show: the login stays blocked until a later load works.
        LOG_WARNING("slider page %s is missing", name.c_str());
        return;
    }
    // Set before the load starts, because decidePolicyForNavigationAction lets a file through only
    // when its path equals this one. A missing page returns earlier and leaves the old path in
    // place.
    pagePath_ = path;
    webView()->loadRequest(NSURLRequest::requestWithURL(NSURL::fileURLWithPath(path)));
}

// Loads into the web view given by the caller, which need not be this view's own; the parameter
// hides the webView() method.
void ZVAliSilderVerifyView::loadHtmlWithHtmlName(const std::string& name,
                                                 const Ref<WKWebView>& webView) {
    auto bundle = NSBundle::mainBundle();
    const std::string path = bundle ? bundle->pathForResource(name, "html") : std::string();
    if (path.empty() || !webView) return;
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    pagePath_ = path;
    // The base URL lets relative links in the text resolve beside the page's file.
    webView->loadHTMLString(text.str(), NSURL::fileURLWithPath(path));
}

void ZVAliSilderVerifyView::getSlideData(const std::optional<JsonValue>& result) {
    if (block_) block_(result);
}

void ZVAliSilderVerifyView::didReceiveScriptMessage(const Ref<WKScriptMessage>& message) {
    // Checked before the name, so a body that is not an object reports an empty result whatever
    // the message is called. An object under another name is dropped silently.
    if (!message->body().is_object()) {
        getSlideData(std::nullopt);
        return;
    }
    if (message->name() != kMessageName) return;
    const Weak<ZVAliSilderVerifyView> weakSelf = std::static_pointer_cast<ZVAliSilderVerifyView>(
        std::static_pointer_cast<NSObject>(shared_from_this()));
    JsonValue body = message->body();
    // The body is copied and the view held weakly, so a view released before the block runs simply
    // drops the result.
    Dispatch::async([weakSelf, body] {
        if (auto self = weakSelf.lock()) self->getSlideData(body);
    });
}

Ref<UIViewController> ZVAliSilderVerifyView::panelHost() const {
    if (auto nav = ZVTabBarController::currentNav()) return topOf(nav);
    auto self = std::const_pointer_cast<ZVAliSilderVerifyView>(
        std::static_pointer_cast<const ZVAliSilderVerifyView>(
            std::static_pointer_cast<const NSObject>(shared_from_this())));
    // Outside a window the view's own screen is not visible, so the key window's root is tried
    // instead.
    if (window()) {
        if (auto own = viewController(self)) return topOf(own);
    }
    auto app = UIApplication::existingApplication();
    auto key = app ? app->keyWindow() : nullptr;
    return key ? topOf(key->rootViewController()) : nullptr;
}

bool ZVAliSilderVerifyView::presentPanel(const Ref<UIViewController>& alert) {
    auto host = panelHost();
    // A panel already showing (or a screen not on screen) cannot show
    // another one.
    if (!host || std::dynamic_pointer_cast<UIAlertController>(host) || !host->isViewLoaded() ||
        !host->view()->window())
        return false;
    host->presentViewController(alert, true);
    return true;
}

Ref<WKWebView> ZVAliSilderVerifyView::createWebViewWithConfiguration(
    WKWebView&, const Ref<WKWebViewConfiguration>&, const WKNavigationAction&,
    const WKWindowFeatures&) {
    // Returning no web view makes WebKit drop the request for a new window.
    return nullptr;
}

void ZVAliSilderVerifyView::runJavaScriptAlertPanelWithMessage(WKWebView&,
                                                               const std::string& message,
                                                               const WKFrameInfo&,
                                                               std::function<void()> completion) {
    // An alert has a single outcome, so the button and the fallback both just call the completion.
    // WebKit raises an exception if a panel's completion is released without being called.
    Once<> once(completion, [completion] { completion(); });
    auto alert =
        UIAlertController::alertControllerWithTitle("提示", message, UIAlertControllerStyle::Alert);
    alert->addAction(UIAlertAction::actionWithTitle("确认", UIAlertActionStyle::Default,
                                                    [once](const Ref<UIAlertAction>&) { once(); }));
    if (!presentPanel(alert)) once.fallback();
}

void ZVAliSilderVerifyView::runJavaScriptConfirmPanelWithMessage(
    WKWebView&, const std::string& message, const WKFrameInfo&,
    std::function<void(bool)> completion) {
    // Without a host the page's confirm() gets false, the same answer as the cancel button.
    Once<bool> once(completion, [completion] { completion(false); });
    auto alert =
        UIAlertController::alertControllerWithTitle("提示", message, UIAlertControllerStyle::Alert);
    alert->addAction(UIAlertAction::actionWithTitle(
        "取消", UIAlertActionStyle::Cancel, [once](const Ref<UIAlertAction>&) { once(false); }));
    alert->addAction(UIAlertAction::actionWithTitle(
        "确认", UIAlertActionStyle::Default, [once](const Ref<UIAlertAction>&) { once(true); }));
    if (!presentPanel(alert)) once.fallback();
}

void ZVAliSilderVerifyView::runJavaScriptTextInputPanelWithPrompt(
    WKWebView&, const std::string& prompt, const std::string& defaultText, const WKFrameInfo&,
    std::function<void(std::optional<std::string>)> completion) {
    // nullopt reaches the page as null and is given when the prompt cannot be shown; pressing the
    // button on an empty field gives an empty string instead.
    Once<std::optional<std::string>> once(completion, [completion] { completion(std::nullopt); });
    auto alert =
        UIAlertController::alertControllerWithTitle(prompt, "", UIAlertControllerStyle::Alert);
    alert->addTextFieldWithConfigurationHandler(
        [defaultText](const Ref<UITextField>& field) { field->setText(defaultText); });
    // The alert owns its action and the action owns this handler, so a strong capture would form a
    // cycle.
    const Weak<UIAlertController> weakAlert = alert;
    alert->addAction(UIAlertAction::actionWithTitle("完成", UIAlertActionStyle::Default,
                                                    [once, weakAlert](const Ref<UIAlertAction>&) {
                                                        auto a = weakAlert.lock();
                                                        std::string text;
                                                        if (a && !a->textFields().empty())
                                                            text = a->textFields().front()->text();
                                                        once(text);
                                                    }));
    if (!presentPanel(alert)) once.fallback();
}

void ZVAliSilderVerifyView::decidePolicyForNavigationAction(
    WKWebView&, const WKNavigationAction& action, WKNavigationActionDecisionHandler decision) {
    const auto& url = action.request.URL();
    // After loadZvHtml the file zv_slider.html passes, while app_slider.html is cancelled because
    // its path differs from pagePath_. Before any load the empty path matches nothing.
    const bool ownPage = url && url->isFileURL() && !pagePath_.empty() && url->path() == pagePath_;
    // Plain http and a missing URL are cancelled. The target frame is not looked at, so embedded
    // frames pass the same test.
    const bool allowed = ownPage || (url && isHttpsWithHost(*url));
    decision(allowed ? WKNavigationActionPolicy::Allow : WKNavigationActionPolicy::Cancel);
}

void ZVAliSilderVerifyView::decidePolicyForNavigationResponse(
    WKWebView&, const WKNavigationResponse&, WKNavigationResponseDecisionHandler decision) {
    // Filtering is done on the request, so responses are not examined.
    decision(WKNavigationResponsePolicy::Allow);
}
