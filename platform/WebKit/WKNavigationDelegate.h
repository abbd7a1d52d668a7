#pragma once
// The navigation delegate: progress and failures of each load, and the
// policies. Every method is optional; the defaults do nothing and allow.
// A decision handler must be called exactly once (a second call is an
// assertion failure; one dropped uncalled answers Allow).
#include "Core/NSObject.h"
#include "Foundation/NSError.h"
#include "WebKit/WKNavigation.h"
#include "WebKit/WKNavigationAction.h"

class WKWebView;

class WKNavigationDelegate {
  public:
    virtual ~WKNavigationDelegate() = default;

    virtual void decidePolicyForNavigationAction(
        WKWebView& webView, const WKNavigationAction& navigationAction,
        WKNavigationActionDecisionHandler decisionHandler) {
        decisionHandler(WKNavigationActionPolicy::Allow);
    }
    virtual void decidePolicyForNavigationResponse(
        WKWebView& webView, const WKNavigationResponse& navigationResponse,
        WKNavigationResponseDecisionHandler decisionHandler) {
        decisionHandler(WKNavigationResponsePolicy::Allow);
    }

    virtual void didStartProvisionalNavigation(WKWebView& webView,
                                               const Ref<WKNavigation>& navigation) {}
    virtual void didReceiveServerRedirectForProvisionalNavigation(
        WKWebView& webView, const Ref<WKNavigation>& navigation) {}
    virtual void didCommitNavigation(WKWebView& webView, const Ref<WKNavigation>& navigation) {}
    virtual void didFinishNavigation(WKWebView& webView, const Ref<WKNavigation>& navigation) {}
    virtual void didFailProvisionalNavigation(WKWebView& webView,
                                              const Ref<WKNavigation>& navigation,
                                              const NSError& error) {}
    virtual void didFailNavigation(WKWebView& webView, const Ref<WKNavigation>& navigation,
                                   const NSError& error) {}
};
