/*
 * Stands in for an app's side of a web view: its navigation delegate, its UI delegate and its
 * script message handler. The two delegates hold the log by reference, so it must outlive them,
 * and giving both the same log interleaves their lines in call order. Policy questions and panels
 * are answered before the callback returns, unless a test sets a hook that takes over the
 * decision. The message handler writes no lines; it keeps the message objects themselves.
 */
#pragma once
// Recording delegates for web view tests: each writes what it hears to a
// shared log as short lines ("start 1", "fail-provisional 1 -999", …), so
// a test compares whole sequences.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "WebKit/WKWebView.h"

namespace webkit_test {

using Log = std::vector<std::string>;

// Each line starts with the event, followed by the navigation's identifier where the callback has
// one, so two overlapping loads can be told apart. Policy lines carry a URL or a status code
// instead.
class RecordingNavigationDelegate : public WKNavigationDelegate {
  public:
    explicit RecordingNavigationDelegate(Log& log) : log_(log) {}

    // Unset: allow at once.
    std::function<void(const WKNavigationAction&, WKNavigationActionDecisionHandler)> onAction;
    // A hook that is set receives the handler and owes it the answer; the delegate does not call
    // it as well. The hook may keep the handler and answer later, which holds the decision open.
    std::function<void(const WKNavigationResponse&, WKNavigationResponseDecisionHandler)>
        onResponse;

    void decidePolicyForNavigationAction(WKWebView&, const WKNavigationAction& action,
                                         WKNavigationActionDecisionHandler handler) override {
        // Logged before the hook runs, so this line comes ahead of whatever the decision sets off.
        // A request without a URL is written as "action -".
        log_.push_back("action " + (action.request.URL() ? action.request.URL()->absoluteString()
                                                         : std::string("-")));
        if (onAction)
            onAction(action, handler);
        else
            handler(WKNavigationActionPolicy::Allow);
    }
    void decidePolicyForNavigationResponse(WKWebView&, const WKNavigationResponse& response,
                                           WKNavigationResponseDecisionHandler handler) override {
        log_.push_back("response " + std::to_string(response.response.statusCode()));
        if (onResponse)
            onResponse(response, handler);
        else
            handler(WKNavigationResponsePolicy::Allow);
    }
    void didStartProvisionalNavigation(WKWebView&, const Ref<WKNavigation>& n) override {
        log_.push_back("start " + id(n));
    }
    void didReceiveServerRedirectForProvisionalNavigation(WKWebView&,
                                                          const Ref<WKNavigation>& n) override {
        log_.push_back("redirect " + id(n));
    }
    void didCommitNavigation(WKWebView&, const Ref<WKNavigation>& n) override {
        log_.push_back("commit " + id(n));
    }
    void didFinishNavigation(WKWebView&, const Ref<WKNavigation>& n) override {
        log_.push_back("finish " + id(n));
    }
    void didFailProvisionalNavigation(WKWebView&, const Ref<WKNavigation>& n,
                                      const NSError& e) override {
        // Both failure lines begin with "fail", so a prefix search for that word finds either
        // kind; the full first word tells a failure before the commit from one after it.
        log_.push_back("fail-provisional " + id(n) + " " + std::to_string(e.code));
    }
    void didFailNavigation(WKWebView&, const Ref<WKNavigation>& n, const NSError& e) override {
        log_.push_back("fail " + id(n) + " " + std::to_string(e.code));
    }

  private:
    static std::string id(const Ref<WKNavigation>& n) {
        // A callback may come without a navigation; it is logged as "nil" instead of being
        // dereferenced.
        return n ? std::to_string(n->identifier()) : "nil";
    }
    Log& log_;
};

// Answers panels with scripted answers and records them.
class RecordingUIDelegate : public WKUIDelegate {
  public:
    explicit RecordingUIDelegate(Log& log) : log_(log) {}
    bool confirmAnswer = true;
    // An empty optional answers the prompt without a text, which differs from answering with an
    // empty string.
    std::optional<std::string> promptAnswer = "typed";
    // Null unless a test sets it, in which case the request for a new window is recorded but no
    // view is handed back.
    Ref<WKWebView> windowToReturn;

    Ref<WKWebView> createWebViewWithConfiguration(WKWebView&, const Ref<WKWebViewConfiguration>&,
                                                  const WKNavigationAction& action,
                                                  const WKWindowFeatures&) override {
        log_.push_back("new-window " +
                       (action.request.URL() ? action.request.URL()->absoluteString() : "-") +
                       (action.targetFrame ? " target" : " no-target"));
        return windowToReturn;
    }
    void runJavaScriptAlertPanelWithMessage(WKWebView&, const std::string& message,
                                            const WKFrameInfo&,
                                            std::function<void()> done) override {
        log_.push_back("alert " + message);
        // A page's script stands still while its panel is open, so every panel method here has to
        // call `done` for the script to go on.
        done();
    }
    void runJavaScriptConfirmPanelWithMessage(WKWebView&, const std::string& message,
                                              const WKFrameInfo&,
                                              std::function<void(bool)> done) override {
        log_.push_back("confirm " + message);
        done(confirmAnswer);
    }
    void runJavaScriptTextInputPanelWithPrompt(
        WKWebView&, const std::string& prompt, const std::string& defaultText, const WKFrameInfo&,
        std::function<void(std::optional<std::string>)> done) override {
        // The brackets keep the default text apart from the question: prompt("name?", "bob") gives
        // "prompt name? [bob]".
        log_.push_back("prompt " + prompt + " [" + defaultText + "]");
        done(promptAnswer);
    }

  private:
    Log& log_;
};

class RecordingMessageHandler : public WKScriptMessageHandler {
  public:
    // In order of arrival. Holding references keeps each message's name and body readable after
    // the callback; a test that reuses the handler clears the list itself.
    std::vector<Ref<WKScriptMessage>> messages;
    void didReceiveScriptMessage(WKUserContentController&,
                                 const Ref<WKScriptMessage>& message) override {
        messages.push_back(message);
    }
};

}  // namespace webkit_test
