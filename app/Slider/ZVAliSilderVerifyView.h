#pragma once
// The slider human check of the login screen: a transparent web view over
// one of the app's two local slider pages. When the user passes the slide
// the page posts "successCallback" with a dictionary; the view hands it to
// `block` one run-loop turn later. A body that is not a dictionary is
// handed on at once as nothing.
//
// The web view holds its script handler strongly, so the view registers a
// small forwarder that holds the view weakly: neither keeps the other
// alive. The web view goes only to the view's own local page and to https
// hosts, and opens no new windows. The page's panels are shown over the
// selected tab's navigation controller, else over the screen holding the
// slider (or the key window's top screen); each panel's completion runs
// exactly once, with the default answer when nothing can show it.
#include <functional>
#include <optional>
#include <string>

#include "Core/Json.h"
#include "UIKit/UIView.h"
#include "WebKit/WKNavigationDelegate.h"
#include "WebKit/WKUIDelegate.h"
#include "WebKit/WKUserContentController.h"

class WKWebView;
class UIViewController;

class ZVAliSilderVerifyView : public UIView, public WKUIDelegate, public WKNavigationDelegate {
    PF_CLASS(ZVAliSilderVerifyView, UIView)
  public:
    using Block = std::function<void(const std::optional<JsonValue>& result)>;
    static constexpr const char* kMessageName = "successCallback";
    static constexpr const char* kOwnPage = "zv_slider";
    static constexpr const char* kPartnerPage = "app_slider";

    ~ZVAliSilderVerifyView() override;
    void init() override;

    // Loads "zv_slider.html" (own-account login) or "app_slider.html"
    // (partner login) from the app's resources by a file URL.
    void loadZvHtml();
    void loadAppHtml();
    void loadZv() { loadPage(kOwnPage); }
    void loadApp() { loadPage(kPartnerPage); }
    // Loads the named resource page's text with its file path as base URL.
    void loadHtmlWithHtmlName(const std::string& name, const Ref<WKWebView>& webView);

    // Calls `block` with the result when a block is set.
    void getSlideData(const std::optional<JsonValue>& result);

    const Block& block() const { return block_; }
    void setBlock(Block block) { block_ = std::move(block); }
    // Created on first access.
    const Ref<WKWebView>& webView();
    void setWebView(Ref<WKWebView> webView) { webView_ = std::move(webView); }

    // From the forwarder.
    void didReceiveScriptMessage(const Ref<WKScriptMessage>& message);

    // WKUIDelegate.
    Ref<WKWebView> createWebViewWithConfiguration(WKWebView& webView,
                                                  const Ref<WKWebViewConfiguration>& configuration,
                                                  const WKNavigationAction& action,
                                                  const WKWindowFeatures& features) override;
    void runJavaScriptAlertPanelWithMessage(WKWebView& webView, const std::string& message,
                                            const WKFrameInfo& frame,
                                            std::function<void()> completionHandler) override;
    void runJavaScriptConfirmPanelWithMessage(WKWebView& webView, const std::string& message,
                                              const WKFrameInfo& frame,
                                              std::function<void(bool)> completionHandler) override;
    void runJavaScriptTextInputPanelWithPrompt(
        WKWebView& webView, const std::string& prompt, const std::string& defaultText,
        const WKFrameInfo& frame,
        std::function<void(std::optional<std::string>)> completionHandler) override;

    // WKNavigationDelegate.
    void decidePolicyForNavigationAction(WKWebView& webView, const WKNavigationAction& action,
                                         WKNavigationActionDecisionHandler decision) override;
    void decidePolicyForNavigationResponse(WKWebView& webView, const WKNavigationResponse& response,
                                           WKNavigationResponseDecisionHandler decision) override;

    // The file path of the page last loaded ("" before any).
    const std::string& pagePath() const { return pagePath_; }
    // Where a panel of the page is shown now; nullptr when nowhere.
    Ref<UIViewController> panelHost() const;

  private:
    void configUI();
    void loadPage(const std::string& name);
    bool presentPanel(const Ref<UIViewController>& alert);

    Block block_;
    Ref<WKWebView> webView_;
    std::string pagePath_;
};
