#include "modules/me/Applets/ZVWebViewVc.h"

#include "Component/HUD/RXHUD.h"
#include "Foundation/NSURL.h"
#include "Foundation/NSURLRequest.h"
#include "Kits/Logging/LogFacade.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UITabBar.h"
#include "UIKit/UITabBarController.h"
#include "WebKit/WKWebView.h"
#include "modules/me/Views/ZVMeViewsCommon.h"
#include "ui/ZVShowBoxView/ZVShowBoxView.h"

namespace {
// The code of a load that a newer load or a reload interrupted.
constexpr int64_t kCancelledCode = -999;
}  // namespace

Ref<ZVWebViewVc> ZVWebViewVc::pushFromVC(const Ref<UIViewController>& from,
                                         const std::string& address) {
    auto screen = alloc<ZVWebViewVc>();
    screen->init();
    screen->setUrlString(address);
    if (from && from->navigationController())
        from->navigationController()->pushViewController(screen, true);
    return screen;
}

void ZVWebViewVc::viewDidLoad() {
    ZVBasicVc::viewDidLoad();
    webView_ = alloc<WKWebView>();
    webView_->initWithFrame(view()->bounds());
    // The page follows the view: it is placed under the bar only after
    // loading, and a page kept at the loading size would run on below the
    // window's bottom edge.
    webView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth |
                                  UIViewAutoresizingFlexibleHeight);
    if (auto url = NSURL::URLWithString(urlString_))
        webView_->loadRequest(NSURLRequest::requestWithURL(*url));
    else
        LOG_WARNING("web page: the address does not parse");
    webView_->setNavigationDelegate(
        Weak<WKNavigationDelegate>(std::static_pointer_cast<ZVWebViewVc>(shared_from_this())));
    webView_->setAllowsBackForwardNavigationGestures(true);
    view()->addSubview(webView_);
    loading_ = RXHUD::showLoadingHUDOn(view());
    // An address that does not parse never starts a load: say so at once.
    if (!NSURL::URLWithString(urlString_))
        didFailProvisionalNavigation(*webView_, nullptr,
                                     NSError::make("NSURLErrorDomain", -1000, "bad URL"));
}

void ZVWebViewVc::viewWillAppear(bool animated) {
    ZVBasicVc::viewWillAppear(animated);
    if (const auto tabs = tabBarController()) tabs->tabBar()->setHidden(true);
}

void ZVWebViewVc::hideLoading() {
    const auto hud = loading_.lock();
    loading_.reset();
    // A message that has taken the spinner's place ends on its own time,
    // not with the load.
    if (!hud || hud->superview() != view() || hud->mode() == ProgressOverlayMode::Text) return;
    hud->setRemoveFromSuperViewOnHide(true);
    hud->hide(true);
}

void ZVWebViewVc::didFinishNavigation(WKWebView&, const Ref<WKNavigation>&) {
    hideLoading();
}

void ZVWebViewVc::didFailProvisionalNavigation(WKWebView&, const Ref<WKNavigation>&,
                                               const NSError& error) {
    hideLoading();
    // A load that a newer one interrupted has not failed.
    if (error.code == kCancelledCode) return;
    auto box = alloc<ZVShowBoxView>();
    box->initWithTitle(std::optional<std::string>(kFailedTitle),
                       std::optional<std::string>(kFailedButton));
    const Weak<ZVWebViewVc> weakSelf = std::static_pointer_cast<ZVWebViewVc>(shared_from_this());
    box->setBlock([weakSelf](const std::string&) {
        auto self = weakSelf.lock();
        if (!self) return;
        if (auto nav = self->navigationController()) nav->popViewControllerAnimated(true);
    });
    zvme::addToFirstWindow(box);
}
