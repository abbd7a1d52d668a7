/*
 * Runs the partner page from first load to exit. viewDidLoad builds the web view through webView()
 * and starts the load; the navigation callbacks then drive the spinner, the storage scripts and
 * the pull-to-refresh header. Messages from the site arrive at didReceiveScriptMessage, which
 * checks their origin and passes them to a block set by the owner before the page pops itself.
 * Script panels pass the same origin check, and a shared run-once wrapper settles their
 * completion. The web view, spinner and refresh header are shared state, and a load can end before
 * the header exists.
 */
#include "modules/me/Applets/ZVAppletsWebVc.h"

#include <cstdio>
#include <memory>

#include "Component/HUD/RXHUD.h"
#include "Foundation/NSURL.h"
#include "Foundation/NSURLRequest.h"
#include "Kits/Logging/LogFacade.h"
#include "Kits/Refresh/RefreshHeader.h"
#include "UIKit/UIAlertController.h"
#include "UIKit/UIKeyboard.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UITabBar.h"
#include "UIKit/UITabBarController.h"
#include "UIKit/UITextField.h"
#include "WebKit/WKWebView.h"
#include "WebKit/WKWebViewConfiguration.h"
#include "app/Base/ZVReplies.h"
#include "modules/me/Applets/ZVAppletSettings.h"
#include "ui/FloatingWindow/XWFloatingWindowView.h"

namespace {

// Runs the wrapped completion exactly once: with the user's answer, or with
// the default when the panel cannot show or goes without an answer.
template <class... A>
class Once {
  public:
    using Fn = std::function<void(A...)>;
    // The function and its fallback go into one shared state, so copies of this object captured by
    // different buttons count as a single answer.
    Once(Fn fn, std::function<void()> fallback)
        : state_(std::make_shared<State>(State{std::move(fn), std::move(fallback)})) {}
    void operator()(A... args) const {
        if (auto fn = take()) fn(args...);
    }
    // Gives the default answer, but only if no answer was taken before; after a tap has called the
    // operator this does nothing.
    void fallback() const {
        if (take()) state_->fallback();
    }

  private:
    struct State {
        Fn fn;
        std::function<void()> fallback;
        bool done = false;
    };
    // Marks the state done before handing out the function, so a completion that calls back in
    // here finds it spent. For a confirm, once(true) gets the function and any later once(false)
    // gets null and is dropped.
    Fn take() const {
        if (state_->done) return nullptr;
        state_->done = true;
        return state_->fn;
    }
    std::shared_ptr<State> state_;
};

}  // namespace

ZVAppletsWebVc::~ZVAppletsWebVc() = default;

// Needs the page to be owned by a shared pointer already, because it calls shared_from_this; it
// therefore cannot be used from a constructor. Later calls return the same view, so the handlers
// and the keyboard observer are registered once.
const Ref<WKWebView>& ZVAppletsWebVc::webView() {
    if (webView_) return webView_;
    const auto self = std::static_pointer_cast<ZVAppletsWebVc>(shared_from_this());
    auto configuration = alloc<WKWebViewConfiguration>();
    auto content = alloc<WKUserContentController>();
    auto forwarder = std::make_shared<WKWeakScriptMessageHandler<ZVAppletsWebVc>>(self);
    for (const char* name : {kShareSlip, kShareReport, kShareRecord, kTokenMiss})
        content->addScriptMessageHandler(forwarder, name);
    // Everything goes into the configuration before the web view is made from it: WebKit copies
    // the configuration at creation, so a handler added to a different content controller
    // afterwards would not be heard.
    configuration->setUserContentController(content);
    // None means no kind of media waits for a tap, so the site's audio and video may start by
    // themselves.
    configuration->setMediaTypesRequiringUserActionForPlayback(WKAudiovisualMediaTypeNone);
    configuration->setAllowsInlineMediaPlayback(true);
    configuration->setAllowsAirPlayForMediaPlayback(true);
    webView_ = alloc<WKWebView>();
    webView_->initWithFrame(CGRectZero, configuration);
    webView_->setNavigationDelegate(
        Weak<WKNavigationDelegate>(std::static_pointer_cast<WKNavigationDelegate>(self)));
    webView_->setUIDelegate(Weak<WKUIDelegate>(std::static_pointer_cast<WKUIDelegate>(self)));
    // Not opaque and with a clear background, the web view lets the page's own view show through
    // where the document paints nothing.
    webView_->setOpaque(false);
    webView_->setBackgroundColor(UIColor::clearColor());
    webView_->scrollView()->setShowsVerticalScrollIndicator(true);
    webView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth |
                                  UIViewAutoresizingFlexibleHeight);
    webView_->setAllowsBackForwardNavigationGestures(false);

    // The notification centre keeps the closure, so it holds the page weakly; a strong pointer
    // would keep the page alive for as long as the observer is registered.
    const Weak<ZVAppletsWebVc> weakSelf = self;
    keyboardObserver_ = NSNotificationCenter::defaultCenter()->addObserverForName(
        UIKeyboardWillHideNotification, nullptr, nullptr, [weakSelf](const auto&) {
            if (auto page = weakSelf.lock()) page->keyBoardDidHide();
        });
    return webView_;
}

void ZVAppletsWebVc::viewDidLoad() {
    ZVBasicVc::viewDidLoad();
    const auto& web = webView();
    view()->addSubview(web);
    // The system must not add insets of its own, because viewWillAppear already leaves the room
    // above and below the web view through its frame.
    web->scrollView()->setContentInsetAdjustmentBehavior(
        UIScrollViewContentInsetAdjustmentBehavior::Never);
    loadWebView();
    const Weak<ZVAppletsWebVc> weakSelf =
        std::static_pointer_cast<ZVAppletsWebVc>(shared_from_this());
    // The page owns the header and the header owns this action, so a strong pointer here would
    // form a cycle and neither would be freed.
    refresh_ = RefreshHeader::headerWithAction([weakSelf] {
        if (auto page = weakSelf.lock()) page->webView()->reload();
    });
    refresh_->attach(web->scrollView());
}

// An address that does not parse starts no navigation, so no spinner or error toast follows, just
// the log line. mainUrl_ keeps the address even then.
void ZVAppletsWebVc::loadWebView() {
    mainUrl_ = zvapplet::appletPageAddress();
    auto url = NSURL::URLWithString(mainUrl_);
    if (!url) {
        LOG_WARNING("applet page address does not parse");
        return;
    }
    webView()->loadRequest(NSURLRequest::requestWithURL(*url));
}

void ZVAppletsWebVc::viewWillAppear(bool animated) {
    ZVBasicVc::viewWillAppear(animated);
    if (const auto tabs = tabBarController()) tabs->tabBar()->setHidden(true);
    if (const auto nav = navigationController()) {
        nav->setNavigationBarHidden(true, false);
        // Remembered weakly for viewWillDisappear, when the page may no longer be able to reach
        // its navigation controller.
        shownIn_ = nav;
    }
    const CGSize screen = UIScreen::mainScreen()->bounds().size;
    // The split is at 812 points of screen height. At 812 the web view starts at 32 and is 812 -
    // 32 - 103 = 677 high; at 667 it starts at 0 and is 667 - 64 = 603 high.
    const bool tall = screen.height >= 812;
    const CGFloat top = tall ? 32 : 0;
    const CGFloat bottom = tall ? 103 : 64;
    webView()->setFrame(CGRectMake(0, top, screen.width, screen.height - top - bottom));
    // These two calls have their counterparts in viewWillDisappear, which sets the same flag back
    // to true; change them as a pair.
    XWFloatingWindowView::showWithViewController(
        std::static_pointer_cast<UIViewController>(shared_from_this()));
    XWFloatingWindowView::notAllowedToHide(false);
}

void ZVAppletsWebVc::viewWillDisappear(bool animated) {
    ZVBasicVc::viewWillDisappear(animated);
    // A pop has taken the page off the stack already: the bar to show again
    // is the one of the controller the page appeared in.
    auto nav = navigationController();
    if (!nav) nav = shownIn_.lock();
    if (nav) nav->setNavigationBarHidden(false, false);
    XWFloatingWindowView::showxw_floatingWindowView();
    XWFloatingWindowView::notAllowedToHide(true);
}

// The token becomes part of script text, so it goes through jsStringLiteral, which also has to
// supply the quotes: none are added around it here. The referrer below is a fixed word and gets
// plain quotes.
std::string ZVAppletsWebVc::tokenScript(const std::string& token) {
    return "localStorage.setItem('access_token', " + zvapplet::jsStringLiteral(token) + ");";
}

std::string ZVAppletsWebVc::referrerScript() {
    return std::string("localStorage.setItem('referrer','") + kReferrer + "');";
}

// All three conditions must hold: a frame embedded in the page is refused even when its origin
// matches, and without a configured origin every frame is refused.
bool ZVAppletsWebVc::trusted(const WKFrameInfo& frame) {
    const auto origin = zvapplet::appletOrigin();
    return frame.isMainFrame && origin && frame.securityOrigin == *origin;
}

// Looks at the document now in the web view, not at the address that was asked for, so a redirect
// to another site counts as foreign. Before anything is loaded there is no URL and the answer is
// false.
bool ZVAppletsWebVc::showsAppletDocument() const {
    const auto origin = zvapplet::appletOrigin();
    return webView_ && webView_->URL() && origin &&
           WKSecurityOrigin::forURL(*webView_->URL()) == *origin;
}

void ZVAppletsWebVc::addlocalStorage() {
    const auto& web = webView();
    if (showsAppletDocument()) {
        web->evaluateJavaScript(tokenScript(webToken_));
        web->evaluateJavaScript(referrerScript());
    } else {
        LOG_INFO("applet page: a document of another origin gets no token");
    }
    // Despite its name, first_ is false until one load has finished. It is set before the reload,
    // so the sequence is: first finish writes and reloads, second finish writes again and stops.
    // Setting it any later could let the page reload without end. The reload also happens when the
    // scripts were withheld.
    if (!first_) {
        first_ = true;
        web->reload();
    }
}

std::optional<JsonValue> ZVAppletsWebVc::shareObject(const JsonValue& body) {
    if (!body.is_string()) return std::nullopt;
    const auto& text = body.get_ref<const std::string&>();
    // The size is checked before parsing, so an oversized text costs no parse. 65536 bytes still
    // pass, 65537 do not.
    if (text.size() > kMaxShareBytes) return std::nullopt;
    // The last argument turns parse exceptions off; malformed text comes back as a discarded
    // value. A body of {"a":1} is accepted, while [1] parses but is refused for not being an
    // object.
    JsonValue parsed = JsonValue::parse(text, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) return std::nullopt;
    return parsed;
}

void ZVAppletsWebVc::didReceiveScriptMessage(const Ref<WKScriptMessage>& message) {
    if (!message) return;
    // The sender is checked before the name picks an action or the body is parsed, so a foreign
    // frame can neither start a share nor close the page.
    if (!trusted(message->frameInfo())) {
        LOG_INFO("applet page: ignored the message %s from another origin or frame",
                 message->name().c_str());
        return;
    }
    const std::string& name = message->name();
    // The three share messages take the same path, and the block is not told which of them came. A
    // name that matches none of the four is dropped silently.
    if (name == kShareSlip || name == kShareReport || name == kShareRecord) {
        auto object = shareObject(message->body());
        LOG_INFO("分享数来的数据为 ： %s", object ? "an object" : "(null)");
        shareWebDataWiht(object);
    } else if (name == kTokenMiss) {
        appTokenLogoutMiss();
    }
}

// An unusable share shows a toast and leaves the page open so the user can try again. A good one
// reaches the block first and then closes the page, even if no block is set.
void ZVAppletsWebVc::shareWebDataWiht(const std::optional<JsonValue>& object) {
    if (!object) {
        zv::toast(kBadShareText, view());
        return;
    }
    if (bolock_) bolock_(*object);
    popPage();
}

std::string ZVAppletsWebVc::encodeString(const std::string& text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    // Reading the bytes as unsigned matters: a signed byte above 0x7F would give a negative index
    // into kHex. A space becomes %20, and the two UTF-8 bytes C3 A9 become %C3%A9, which is why
    // three output characters per byte are reserved.
    for (const unsigned char c : text) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~';
        if (plain) {
            out += char(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0x0f];
        }
    }
    return out;
}

void ZVAppletsWebVc::KBiosJsInformation(const JsonValue& information) {
    if (information.is_object()) LOG_INFO("%s", "要分享了哦😯");
}

// Leaves webToken_ as it is: a page that is kept and shown again goes on writing the old token
// until its owner calls setWebToken.
void ZVAppletsWebVc::appTokenLogoutMiss() {
    if (tokenBolock_) tokenBolock_("");
    popPage();
}

// Pops only while this page is on top. A second message arriving after the pop has begun, or while
// another screen covers the page, would otherwise remove the wrong screen.
void ZVAppletsWebVc::popPage() {
    auto nav = navigationController();
    if (nav && nav->topViewController().get() == this) nav->popViewControllerAnimated(true);
}

void ZVAppletsWebVc::showLoading() {
    loading_ = RXHUD::showLoadingHUDOn(view());
}

void ZVAppletsWebVc::hideLoading() {
    // The strong pointer is taken before the weak one is cleared, so the overlay can still be
    // examined below while the page already counts as having no spinner.
    const auto hud = loading_.lock();
    loading_.reset();
    // A message ("数据有误~" during the reload after the first load, say)
    // replaces the spinner, or is taken over by a load that starts while it
    // shows; either way it ends on its own time, not with the load.
    if (!hud || hud->superview() != view() || hud->mode() == ProgressOverlayMode::Text) return;
    hud->setRemoveFromSuperViewOnHide(true);
    hud->hide(true);
}

void ZVAppletsWebVc::keyBoardDidHide() {
    // Puts the content back at the top, in case it was scrolled to make room for the keyboard.
    if (webView_) webView_->scrollView()->setContentOffset(CGPointMake(0, 0));
}

void ZVAppletsWebVc::didStartProvisionalNavigation(WKWebView&, const Ref<WKNavigation>&) {
    LOG_DEBUG("applet page: load started");
    showLoading();
}

void ZVAppletsWebVc::didCommitNavigation(WKWebView&, const Ref<WKNavigation>&) {
    LOG_DEBUG("applet page: load committed");
}

void ZVAppletsWebVc::didFinishNavigation(WKWebView&, const Ref<WKNavigation>&) {
    LOG_DEBUG("applet page: load finished");
    // The spinner goes first, because addlocalStorage may start the reload, whose own spinner must
    // not be the one hidden here.
    hideLoading();
    addlocalStorage();
    if (refresh_) refresh_->endRefreshing();
    webView()->scrollView()->setContentInsetAdjustmentBehavior(
        UIScrollViewContentInsetAdjustmentBehavior::Never);
}

void ZVAppletsWebVc::didFailProvisionalNavigation(WKWebView&, const Ref<WKNavigation>&,
                                                  const NSError& error) {
    LOG_INFO("applet page: error: (%ld) %s", long(error.code), error.localizedDescription.c_str());
    // Spinner and refresh header are settled before the error code is looked at, so an interrupted
    // load clears them too and merely skips the toast.
    hideLoading();
    if (refresh_) refresh_->endRefreshing();
    // A load that a reload or a newer load interrupted has not failed.
    if (error.code == kCancelledCode) return;
    // Large enough for any code: the fixed text takes 32 bytes in UTF-8 and a 64-bit number at
    // most 20 characters, which with the ending zero makes 53.
    char text[96];
    std::snprintf(text, sizeof text, kLoadFailedFormat, long(error.code));
    zv::toast(text, view());
}

Ref<WKWebView> ZVAppletsWebVc::createWebViewWithConfiguration(WKWebView& webView,
                                                              const Ref<WKWebViewConfiguration>&,
                                                              const WKNavigationAction& action,
                                                              const WKWindowFeatures&) {
    // A new window opens in this same view, keeping the page's history.
    if (!action.targetFrame) webView.loadRequest(action.request);
    // Null tells WebKit that no new web view was made for the request.
    return nullptr;
}

// Returns whether the panel was put up. On false the caller has to run the fallback, because the
// site's script stays suspended until its completion is called.
bool ZVAppletsWebVc::presentPanel(const Ref<UIViewController>& alert) {
    // A page that is not on screen, or already shows a panel, shows none.
    if (!isViewLoaded() || !view()->window() || presentedViewController()) return false;
    if (auto nav = navigationController(); nav && nav->presentedViewController()) return false;
    presentViewController(alert, true);
    return true;
}

void ZVAppletsWebVc::runJavaScriptAlertPanelWithMessage(WKWebView&, const std::string& message,
                                                        const WKFrameInfo& frame,
                                                        std::function<void()> completion) {
    // An alert has just one outcome, so answer and fallback both call the plain completion. The
    // button captures a copy of the wrapper, since the tap comes after this method has returned.
    Once<> once(completion, [completion] { completion(); });
    if (!trusted(frame)) {
        LOG_INFO("applet page: no alert for another origin");
        once.fallback();
        return;
    }
    auto alert = UIAlertController::alertControllerWithTitle(kAlertTitle, message,
                                                             UIAlertControllerStyle::Alert);
    alert->addAction(UIAlertAction::actionWithTitle("OK", UIAlertActionStyle::Default,
                                                    [once](const Ref<UIAlertAction>&) { once(); }));
    if (!presentPanel(alert)) once.fallback();
}

void ZVAppletsWebVc::runJavaScriptConfirmPanelWithMessage(WKWebView&, const std::string& message,
                                                          const WKFrameInfo& frame,
                                                          std::function<void(bool)> completion) {
    // The fallback answers false, the same as Cancel, so a panel that could not be shown never
    // counts as consent.
    Once<bool> once(completion, [completion] { completion(false); });
    if (!trusted(frame)) {
        LOG_INFO("applet page: no confirm for another origin");
        once.fallback();
        return;
    }
    auto alert =
        UIAlertController::alertControllerWithTitle("", message, UIAlertControllerStyle::Alert);
    alert->addAction(UIAlertAction::actionWithTitle(
        "Cancel", UIAlertActionStyle::Cancel, [once](const Ref<UIAlertAction>&) { once(false); }));
    alert->addAction(UIAlertAction::actionWithTitle(
        "OK", UIAlertActionStyle::Default, [once](const Ref<UIAlertAction>&) { once(true); }));
    if (!presentPanel(alert)) once.fallback();
}

void ZVAppletsWebVc::runJavaScriptTextInputPanelWithPrompt(
    WKWebView&, const std::string& prompt, const std::string& defaultText, const WKFrameInfo& frame,
    std::function<void(std::optional<std::string>)> completion) {
    // The fallback gives no value, which the script sees as null, as if the prompt had been
    // cancelled; OK on an empty field gives an empty string instead.
    Once<std::optional<std::string>> once(completion, [completion] { completion(std::nullopt); });
    if (!trusted(frame)) {
        LOG_INFO("applet page: no prompt for another origin");
        once.fallback();
        return;
    }
    auto alert =
        UIAlertController::alertControllerWithTitle(prompt, "", UIAlertControllerStyle::Alert);
    alert->addTextFieldWithConfigurationHandler(
        [defaultText](const Ref<UITextField>& field) { field->setText(defaultText); });
    // The alert owns its actions and they own this handler, so the handler holds the alert weakly
    // to avoid a cycle.
    const Weak<UIAlertController> weakAlert = alert;
    alert->addAction(UIAlertAction::actionWithTitle("OK", UIAlertActionStyle::Default,
                                                    [once, weakAlert](const Ref<UIAlertAction>&) {
                                                        auto a = weakAlert.lock();
                                                        std::string text;
                                                        if (a && !a->textFields().empty())
                                                            text = a->textFields().front()->text();
                                                        once(text);
                                                    }));
    if (!presentPanel(alert)) once.fallback();
}
