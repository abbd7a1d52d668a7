#pragma once
// A pan that only starts at an edge of its view: a touch going down more
// than kScreenEdgePanWidth points inside every chosen edge fails it at once,
// so the pans and taps of the content keep the rest of the screen.
#include "UIKit/UIPanGestureRecognizer.h"
#include "UIKit/UIViewController.h"

namespace platform::uikit {
inline constexpr CGFloat kScreenEdgePanWidth = 20;
}

class UIScreenEdgePanGestureRecognizer : public UIPanGestureRecognizer {
    PF_CLASS(UIScreenEdgePanGestureRecognizer, UIPanGestureRecognizer)
  public:
    UIScreenEdgePanGestureRecognizer() = default;

    UIRectEdge edges() const { return edges_; }
    void setEdges(UIRectEdge edges) { edges_ = edges; }

  protected:
    void touchesBegan(const std::vector<Ref<UITouch>>& touches, UIEvent* event) override;

  private:
    UIRectEdge edges_ = UIRectEdgeNone;
};
