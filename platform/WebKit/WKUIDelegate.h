#pragma once
// The UI delegate: new windows and the page's script panels. Every method
// is optional; the defaults open no window and complete each panel at once
// with the default answer (alert done, confirm NO, prompt nil), which is
// also what happens when a web view has no UI delegate. Each completion
// must be called exactly once.
#include <functional>
#include <optional>
#include <string>

#include "Core/NSObject.h"
#include "WebKit/WKFrameInfo.h"
#include "WebKit/WKNavigationAction.h"

class WKWebView;
class WKWebViewConfiguration;

struct WKWindowFeatures {
    std::optional<double> x, y, width, height;
};

class WKUIDelegate {
  public:
    virtual ~WKUIDelegate() = default;

    // Asked for `target=_blank` links and window.open (the action's
    // targetFrame is empty). A web view returned is the new window's; nil
    // opens none (the delegate may load the request itself).
    virtual Ref<WKWebView> createWebViewWithConfiguration(
        WKWebView& webView, const Ref<WKWebViewConfiguration>& configuration,
        const WKNavigationAction& navigationAction, const WKWindowFeatures& windowFeatures) {
        return nullptr;
    }

    virtual void runJavaScriptAlertPanelWithMessage(WKWebView& webView, const std::string& message,
                                                    const WKFrameInfo& frame,
                                                    std::function<void()> completionHandler) {
        completionHandler();
    }
    virtual void runJavaScriptConfirmPanelWithMessage(WKWebView& webView,
                                                      const std::string& message,
                                                      const WKFrameInfo& frame,
                                                      std::function<void(bool)> completionHandler) {
        completionHandler(false);
    }
    virtual void runJavaScriptTextInputPanelWithPrompt(
        WKWebView& webView, const std::string& prompt, const std::string& defaultText,
        const WKFrameInfo& frame,
        std::function<void(std::optional<std::string>)> completionHandler) {
        completionHandler(std::nullopt);
    }
};
