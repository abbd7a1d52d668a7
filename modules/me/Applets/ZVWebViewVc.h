#pragma once
// A plain web page under the normal navigation bar: one address, loaded
// once when the view loads, with the progress overlay until the first page
// has finished. When the address cannot be loaded a prompt box over the
// window takes the user back. It hands the page nothing and listens to
// nothing: no script panels show, and swipes walk the page's own history.
#include <string>

#include "WebKit/WKNavigationDelegate.h"
#include "app/Base/ZVBasicVc.h"

class ProgressOverlay;
class WKWebView;

class ZVWebViewVc : public ZVBasicVc, public WKNavigationDelegate {
    PF_CLASS(ZVWebViewVc, ZVBasicVc)
  public:
    static constexpr const char* kFailedTitle = "网页数据加载有误";
    static constexpr const char* kFailedButton = "确认";

    // Makes the screen for `address` and pushes it, animated, on `from`'s
    // navigation controller.
    static Ref<ZVWebViewVc> pushFromVC(const Ref<UIViewController>& from,
                                       const std::string& address);

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    const std::string& urlString() const { return urlString_; }
    void setUrlString(std::string address) { urlString_ = std::move(address); }
    const Ref<WKWebView>& webView() const { return webView_; }

    // WKNavigationDelegate.
    void didFinishNavigation(WKWebView& webView, const Ref<WKNavigation>& navigation) override;
    void didFailProvisionalNavigation(WKWebView& webView, const Ref<WKNavigation>& navigation,
                                      const NSError& error) override;

  private:
    void hideLoading();

    std::string urlString_;
    Ref<WKWebView> webView_;
    // The spinner of the first load: the only overlay a load's end hides.
    Weak<ProgressOverlay> loading_;
};
