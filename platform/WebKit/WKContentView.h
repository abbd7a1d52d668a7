#pragma once
// The surface a WKWebView shows its page on, inside its scroll view. It is
// where touches on the page land: it hands them to its web view, which
// turns them into the page's input, and it tells the scroll view's own pan
// whether a drag is the scroll view's (a pull down while the page shows its
// top, so a refresh header above still works) or the page's.
#include <vector>

#include "UIKit/UIView.h"

class WKWebView;

class WKContentView : public UIView {
    PF_CLASS(WKContentView, UIView)
  public:
    WKContentView() = default;
    void setWebView(Weak<WKWebView> webView) { webView_ = std::move(webView); }

    void touchesBegan(const std::vector<Ref<UITouch>>& touches, UIEvent* event) override;
    void touchesMoved(const std::vector<Ref<UITouch>>& touches, UIEvent* event) override;
    void touchesEnded(const std::vector<Ref<UITouch>>& touches, UIEvent* event) override;
    void touchesCancelled(const std::vector<Ref<UITouch>>& touches, UIEvent* event) override;
    bool gestureRecognizerShouldBegin(UIGestureRecognizer& recognizer) override;

  private:
    Weak<WKWebView> webView_;
};
