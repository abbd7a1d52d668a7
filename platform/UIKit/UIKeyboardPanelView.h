#pragma once
// What the standard keyboard looks like in pictures: a grey panel with rows
// of rounded keys, so a person reading a screenshot sees that the keyboard
// is up and how much of the screen it takes. It has no keys to press;
// typing goes to the first responder directly.
#include "UIKit/UIView.h"

class UIKeyboardPanelView : public UIView {
    PF_CLASS(UIKeyboardPanelView, UIView, PF_RESPONDS(kUIViewDrawRectSelector))
  public:
    UIKeyboardPanelView() = default;
    void initWithFrame(CGRect frame) override;
    void drawRect(CGRect rect) override;
};
