#pragma once
// A message a page posted with window.webkit.messageHandlers.<name>
// .postMessage(body): the body as a JSON value (string, number, bool, null,
// array or object), where it came from and which web view carried it.
#include <string>

#include "Core/Json.h"
#include "Core/NSObject.h"
#include "WebKit/WKFrameInfo.h"

class WKWebView;

class WKScriptMessage : public NSObject {
    PF_CLASS(WKScriptMessage, NSObject)
  public:
    WKScriptMessage() = default;
    WKScriptMessage(std::string name, JsonValue body, WKFrameInfo frameInfo,
                    Weak<WKWebView> webView)
        : name_(std::move(name)),
          body_(std::move(body)),
          frameInfo_(std::move(frameInfo)),
          webView_(std::move(webView)) {}

    const std::string& name() const { return name_; }
    const JsonValue& body() const { return body_; }
    const WKFrameInfo& frameInfo() const { return frameInfo_; }
    Ref<WKWebView> webView() const { return webView_.lock(); }

  private:
    std::string name_;
    JsonValue body_;
    WKFrameInfo frameInfo_;
    Weak<WKWebView> webView_;
};
